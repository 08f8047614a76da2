/*
 * Shows the user's SMS API credentials, a step-by-step guide for the shop plug-in and
 * documentation for each API endpoint with a PHP sample built from the user's own key and ID. The
 * constructor builds the widget tree once; render then refreshes it from m_credentials,
 * m_revealed, m_busy and m_tab, and renderEndpoint rebuilds only the documentation card, and only
 * when the tab, key or user ID it shows has changed. load fetches the credentials on first mount
 * through a shared loader that writes m_credentials and m_error and calls render. regenerate asks
 * for confirmation, replaces the key, reloads the credentials when the answer held no key, and
 * drops any load still in flight so an older answer cannot bring the old key back. phpQuoted and
 * phpUserId make the inserted values safe to paste as PHP.
 */
#include "screens/integrations_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "platform/gui/url_launcher.h"
#include "screens/shared/nav.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "widgets/contact_widgets.h"
#include "widgets/dashboard/common.h"
#include "widgets/form_page.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/pin_pad.h"
#include "widgets/round_box.h"
#include "widgets/sms_widgets.h"
#include "widgets/tappable.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vornix::ui {
namespace {

// The tab identifiers are the values the Segmented control reports and m_tab holds; endpointOf
// matches on them, and any value other than balance or promotional gets the transactional
// endpoint.
const QString kTransactional = QStringLiteral("transactional");
const QString kPromotional = QStringLiteral("promotional");
const QString kBalance = QStringLiteral("balance");
// The path the app's own API base ends with; apiServer strips it to reach the root the SMS
// endpoints are built on.
const QString kAppPath = QStringLiteral("/api/app/v1");
// The hidden key is always this many bullets, whatever the key's real length, so the mask does not
// give the length away.
constexpr int kMaskLength = 24;
// How long, in milliseconds, the copy confirmation is handed to copyToClipboard to stay up.
constexpr int kCopyMessageMs = 2000;

// The size is truncated to whole pixels, so a request for 12.5 gives 12; the style hint asks for a
// monospace face when the system's fixed font is not one.
QFont monoFont(double px, int weight = QFont::Normal)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setPixelSize(int(px));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A caption in small spaced capitals.
QLabel* caption(const QString& text, const QColor& colour)
{
    // The text itself is upper-cased, so the label and anything reading its text see the capitals.
    return textLabel(text.toUpper(), pxFont(11, QFont::Bold, 0.8), colour);
}

// A white icon on a rounded square with a diagonal gradient.
class GradientIcon : public QWidget {
public:
    GradientIcon(QString icon, QColor from, QColor to, int size = 44)
        : m_icon(std::move(icon)), m_from(from), m_to(to)
    {
        // Always square: both sides take the one size, 44 by default.
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The third argument scales with the width, 13.2 at the default size, so the shape keeps
        // its proportions at any size.
        fillDiagonal(p, rect(), width() * 0.3, m_from, m_to);
        // The glyph takes eleven twentieths of the width in integer pixels: at 44 that is 24,
        // drawn at offset (44 - 24) / 2 = 10 on each axis to centre it.
        const int glyph = width() * 11 / 20;
        // The device pixel ratio is passed so the icon is rendered at the screen's real resolution
        // and stays sharp on high-density displays.
        const QPixmap pm = toolkit::Icons::pixmap(m_icon, glyph, colors::onDark, devicePixelRatioF());
        p.drawPixmap((width() - glyph) / 2, (height() - glyph) / 2, pm);
    }

private:
    QString m_icon;
    QColor m_from;
    QColor m_to;
};

// Lays its items out left to right and wraps them onto new lines.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(int gap)
    {
        setContentsMargins(0, 0, 0, 0);
        // The one gap is used both between items on a line and between lines.
        setSpacing(gap);
    }
    ~FlowLayout() override
    {
        // The layout owns its items; takeAt returns null once the list is empty, which ends this
        // loop.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items << item; }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    // An index outside the list gives null rather than failing, as QLayout callers expect.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same placement as setGeometry, so the height reported for a width is the
    // height that will be used.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& r) override
    {
        QLayout::setGeometry(r);
        arrange(r, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The minimum is the largest minimum of any one item in each direction, so the layout can
    // shrink to one item per line; the real height comes from heightForWidth.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem* item : m_items)
            s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // Places each item at its size hint, left to right, and starts a new line when it would pass
    // the right edge; apply decides whether geometry is set or only measured. For width 200, gap 8
    // and items 120 and 100 wide: the first sits at x 0, x becomes 128, and 128 + 100 > 200 moves
    // the second to x 0 on a line one item height plus 8 lower.
    int arrange(const QRect& r, bool apply) const
    {
        int x = r.x();
        int y = r.y();
        int line = 0;
        for (QLayoutItem* item : m_items) {
            const QSize hint = item->sizeHint();
            // An item that is first on its line never wraps, so an item wider than the whole rect
            // still gets a line of its own instead of looping.
            if (x > r.x() && x + hint.width() > r.right() + 1) {
                x = r.x();
                y += line + spacing();
                line = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), hint));
            x += hint.width() + spacing();
            line = std::max(line, hint.height());
        }
        // The height used: from the top of the rect to the bottom of the tallest item on the last
        // line, and 0 when there are no items.
        return y + line - r.y();
    }

    QList<QLayoutItem*> m_items;
};

// The icon takes the given colour; the style sheet decides the chip's look, so the same builder
// serves both the dark card and the light plug-in steps.
QToolButton* chipButton(const QString& text, const QString& icon, const QColor& colour, const QString& style,
                        const char* name)
{
    auto* b = new QToolButton;
    b->setObjectName(QString::fromLatin1(name));
    b->setText(buttonText(text));
    b->setIcon(toolkit::Icons::icon(icon, colour));
    b->setIconSize(QSize(14, 14));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(pxFont(12, QFont::DemiBold));
    b->setStyleSheet(style);
    return b;
}

// The "Copy" chip of the credential fields and the code block.
QToolButton* copyChip(const char* name)
{
    return chipButton(QStringLiteral("Copy"), QStringLiteral("content_copy"), colors::onDark,
                      StyleSheet(u"QToolButton").color(colors::onDark).background(colors::glassFill).add(u"border: none")
                          .radius(8).add(u"padding: 5px 9px")
                          .rule(u"QToolButton:hover").background(colors::glassPressed),
                      name);
}

struct Run {
    // One span of a step's text; bold spans are set off in the near-black colour.
    QString text;
    bool bold = false;
};

// Text whose bold runs stand out; each run is escaped on its own.
QLabel* stepText(const QList<Run>& runs)
{
    // Each run is escaped before any markup is added, so text holding "<" or "&" shows literally
    // and only the bold tags act as markup.
    QString html;
    for (const Run& run : runs) {
        const QString text = run.text.toHtmlEscaped();
        html += run.bold ? QStringLiteral("<b style=\"color:%1\">").arg(cssColor(colors::nearBlack)) + text
                               + QStringLiteral("</b>")
                         : text;
    }
    auto* l = new QLabel;
    l->setObjectName(QStringLiteral("stepText"));
    l->setTextFormat(Qt::RichText);
    l->setText(html);
    l->setWordWrap(true);
    l->setFont(pxFont(13));
    setTextColor(l, colors::bodyText);
    return l;
}

// What a step says, without the markup (for screen readers).
QString plainOf(const QList<Run>& runs)
{
    // Joins the runs' raw text, so a screen reader hears the sentence without tags or escapes.
    QString out;
    for (const Run& run : runs)
        out += run.text;
    return out;
}

// One documented endpoint: the tile's icon and gradient, the heading, the full URL in path, the
// parameter names with their descriptions, the JSON example response and the PHP sample code.
struct Endpoint {
    QString icon;
    QColor from;
    QColor to;
    QString title;
    QString subtitle;
    QString path;
    QList<QPair<QString, QString>> parameters;
    QString example;
    QString sample;
};

// Both send endpoints take the same five parameters; only the description of the sender ID
// differs.
QList<QPair<QString, QString>> sendParameters(const QString& senderText)
{
    return {{QStringLiteral("api_key"), QStringLiteral("Your API key")},
            {QStringLiteral("user_id"), QStringLiteral("Your User ID")},
            {QStringLiteral("sender_id"), senderText},
            {QStringLiteral("to"), QStringLiteral("Recipient number, e.g. 0771234567")},
            {QStringLiteral("message"), QStringLiteral("Message content")}};
}

// Fixed sample responses, shown as text only and never parsed.
const QString kSendExample = QStringLiteral("{\n  \"status\": \"success\",\n  \"result\": \"sent\",\n"
                                            "  \"serverRef\": \"1432616715\"\n}");
const QString kBalanceExample = QStringLiteral("{\n  \"status\": \"success\",\n  \"result\": {\n"
                                               "    \"account_status\": \"active\",\n"
                                               "    \"account_balance\": \"993.52\"\n  }\n}");

// Builds the documentation for one tab from the server root and the key and user ID to put in the
// sample. For tab "promotional" and server S the path is S followed by "/api/sms/sendpromo"; the
// balance endpoint lists only the key and user ID.
Endpoint endpointOf(const QString& tab, const QString& server, const QString& key, const QString& userId)
{
    if (tab == kBalance) {
        const QString url = server + QStringLiteral("/api/sms/balance");
        return {QStringLiteral("account_balance_wallet"), colors::balanceEndpointTile.from, colors::balanceEndpointTile.to,
                QStringLiteral("Check Account Balance"), QStringLiteral("Get your current balance and account status"),
                url,
                {{QStringLiteral("api_key"), QStringLiteral("Your API key")},
                 {QStringLiteral("user_id"), QStringLiteral("Your User ID")}},
                kBalanceExample, phpBalanceSample(url, key, userId)};
    }
    if (tab == kPromotional) {
        const QString url = server + QStringLiteral("/api/sms/sendpromo");
        return {QStringLiteral("campaign"), colors::campaignEndpointTile.from, colors::campaignEndpointTile.to,
                QStringLiteral("Send Promotional SMS"), QStringLiteral("Marketing, offers, campaigns — 8AM to 8PM only"),
                url, sendParameters(QStringLiteral("An approved Promotional sender ID")), kSendExample,
                phpSendSample(url, key, userId, QStringLiteral("Get 20% off this weekend only!"))};
    }
    const QString url = server + QStringLiteral("/api/sms/send");
    return {QStringLiteral("send"), colors::sendEndpointTile.from, colors::sendEndpointTile.to,
            QStringLiteral("Send Transactional SMS"), QStringLiteral("Alerts, OTPs, order updates"), url,
            sendParameters(QStringLiteral("An approved Transactional sender ID")), kSendExample,
            phpSendSample(url, key, userId, QStringLiteral("Your Order #123 has been shipped!"))};
}

// Monospace text that scrolls sideways when wider than its box.
QScrollArea* sideways(QLabel* text, const QColor& background, const char* name)
{
    // Only the horizontal bar can appear; the text keeps its full height and scrolls sideways
    // instead of wrapping.
    auto* area = new QScrollArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The rule also reaches the scroll area's viewport and inner widget, so the whole box takes
    // the given background instead of the default window colour.
    area->setStyleSheet(
        StyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget").background(background)
            .rule(u"QScrollBar:horizontal").add(u"height: 8px; background: transparent; margin: 0 10px 3px 10px")
            .rule(u"QScrollBar::handle:horizontal").background(withAlpha(colors::faint, 140)).radius(2)
            .add(u"min-width: 24px")
            .rule(u"QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal").add(u"width: 0")
            .rule(u"QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal").add(u"background: none"));
    // The margins are set before the size hint is read below, so the fixed height includes them.
    text->setContentsMargins(12, 10, 12, 10);
    area->setWidget(text);
    // The extra 8 pixels match the 8-pixel horizontal scroll bar set in the style sheet, so the
    // bar does not cover the last line of text.
    area->setFixedHeight(text->sizeHint().height() + 8);
    return area;
}

}

// Turns the app's API base into the server root: every trailing slash is chopped, then the app
// path once if it ends the text. A base ending in "/api/app/v1/" loses the slash and then those 11
// characters.
QString IntegrationsPage::apiServer(const QString& apiBase)
{
    QString server = apiBase;
    while (server.endsWith(u'/'))
        server.chop(1);
    if (server.endsWith(kAppPath))
        server.chop(kAppPath.size());
    return server;
}

// Makes a double-quoted PHP string literal. Backslash, double quote and dollar are escaped, the
// dollar so PHP does not read the text as a variable inside the quotes; control characters become
// hex escapes and a few other code points become Unicode escapes.
QString phpQuoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"' || u == u'$') {
            out += u'\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            // A control character becomes a two-digit upper-case hex escape with a lower-case x: a
            // newline (0x0A) becomes \x0A, DEL becomes \x7F.
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper().replace(u'X', u'x');
        } else if ((u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029) {
            // Line breaks of their own to a viewer; PHP reads the code point back from \u{…}.
            out += QStringLiteral("\\u{%1}").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper().replace(u'U', u'u');
        } else {
            // Everything else, including other non-ASCII text, is copied as it is.
            out += c;
        }
    }
    // An empty text gives "" with nothing between the quotes.
    out += u'"';
    return out;
}

namespace {

// The user ID stands bare, as a PHP number or constant. Only what could not stand there as the
// same one token is quoted: text that would break the sample or run as code when pasted, a
// leading zero (read as octal) and digits beyond PHP's integers (read as a float).
QString phpUserId(const QString& userId)
{
    // A PHP identifier: a letter or underscore, then letters, digits or underscores.
    static const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    // A decimal number without a leading zero; "0" alone also matches.
    static const QRegularExpression number(QRegularExpression::anchoredPattern(QStringLiteral("0|[1-9][0-9]*")));
    bool fits = false;
    // The conversion is tried only on text the pattern accepts; fits stays false when the digits
    // overflow a 64-bit integer, as with "99999999999999999999", which is then quoted.
    if (number.match(userId).hasMatch())
        userId.toLongLong(&fits);
    // "12345", "0" and "my_id" stand bare; "012", "12a" or an empty ID match neither test and are
    // quoted.
    if (fits || name.match(userId).hasMatch())
        return userId;
    return phpQuoted(userId);
}

}

// Builds the PHP sample for a send endpoint: the URL, key and message are quoted, the user ID goes
// through phpUserId, and the sender and recipient are fixed placeholders for the user to replace.
// The lines are joined with newlines and no trailing newline.
QString phpSendSample(const QString& url, const QString& key, const QString& userId, const QString& message)
{
    const QStringList lines{
        QStringLiteral("$url = ") + phpQuoted(url) + u';',
        QString(),
        QStringLiteral("$api_key   = ") + phpQuoted(key) + u';',
        QStringLiteral("$user_id   = ") + phpUserId(userId) + u';',
        QStringLiteral("$sender_id = \"YOUR_SENDER_ID\";"),
        QStringLiteral("$to        = \"0771234567\";"),
        QStringLiteral("$message   = ") + phpQuoted(message) + u';',
        QString(),
        QStringLiteral("$data = ["),
        QStringLiteral("    'api_key'   => $api_key,"),
        QStringLiteral("    'user_id'   => $user_id,"),
        QStringLiteral("    'sender_id' => $sender_id,"),
        QStringLiteral("    'to'        => $to,"),
        QStringLiteral("    'message'   => $message"),
        QStringLiteral("];"),
        QString(),
        QStringLiteral("$ch = curl_init($url);"),
        QString(),
        QStringLiteral("curl_setopt($ch, CURLOPT_RETURNTRANSFER, true);"),
        QStringLiteral("curl_setopt($ch, CURLOPT_POST, true);"),
        QStringLiteral("curl_setopt($ch, CURLOPT_POSTFIELDS, http_build_query($data));"),
        QString(),
        QStringLiteral("$response = curl_exec($ch);"),
        QString(),
        QStringLiteral("if ($response === false) {"),
        QStringLiteral("    // Better practice is to log the error instead of echoing it"),
        QStringLiteral("    echo 'Curl error: ' . curl_error($ch);"),
        QStringLiteral("} else {"),
        QStringLiteral("    $result = json_decode($response, true);"),
        QStringLiteral("    // Process $result here, e.g. check $result['status']"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("curl_close($ch);"),
    };
    return lines.join(u'\n');
}

// Builds the shorter balance sample; the key and user ID are written straight into the request
// array, each followed by a PHP remark.
QString phpBalanceSample(const QString& url, const QString& key, const QString& userId)
{
    const QStringList lines{
        QStringLiteral("$url = ") + phpQuoted(url) + u';',
        QString(),
        QStringLiteral("$data = ["),
        QStringLiteral("    'api_key' => ") + phpQuoted(key) + QStringLiteral(", // Replace with your actual key variable"),
        QStringLiteral("    'user_id' => ") + phpUserId(userId) + QStringLiteral(" // Replace with your actual user variable"),
        QStringLiteral("];"),
        QStringLiteral("$ch = curl_init($url);"),
        QStringLiteral("curl_setopt($ch, CURLOPT_RETURNTRANSFER, true);"),
        QStringLiteral("curl_setopt($ch, CURLOPT_POST, true);"),
        QStringLiteral("curl_setopt($ch, CURLOPT_POSTFIELDS, http_build_query($data));"),
        QStringLiteral("$response = curl_exec($ch);"),
        QStringLiteral("if ($response === false) {"),
        QStringLiteral("    // Handle cURL error"),
        QStringLiteral("    curl_close($ch);"),
        QStringLiteral("    return false;"),
        QStringLiteral("}"),
        QStringLiteral("curl_close($ch);"),
        QStringLiteral("$result = json_decode($response, true);"),
        QStringLiteral("return $result;"),
    };
    return lines.join(u'\n');
}

// ---------------------------------------------------------------------------- the page

IntegrationsPage::IntegrationsPage(data::Session* session, QString path, QWidget* parent)
    : toolkit::Page(parent), m_session(session), m_path(std::move(path))
{
    setObjectName(QStringLiteral("IntegrationsPage"));
    // The widgets are built before the first render, which writes into them; that render shows the
    // loading state, as there are no credentials yet.
    build();
    render();
    // Loads once when it opens; it does not follow data changes.
    whenFirstMounted([this] { platform::fireAndForget(load(), "integration load"); });
}

void IntegrationsPage::build()
{
    // The scaffold gives the page its shared SMS frame, with no drawer entry marked as current.
    m_frame.scaffold = new SmsScaffold(m_session, DrawerPlace::other, m_path, QStringLiteral("SMS Integrations"),
                                 QStringLiteral("Connect your own systems to the Vornix API"));
    // The retry handed to the scrolling body calls load again, so "Try again" after a failure runs
    // the same request as the first load.
    const ScrollingBody body = scrollingBody(this, m_frame.scaffold, m_frame.loadState, [this] { return load(); },
                                             "integration retry", "integrationsContent", "integrationsScroll");
    m_frame.content = body.scroll;
    QVBoxLayout* column = body.column;
    column->setContentsMargins(16, 16, 16, 28);
    column->setSpacing(16);

    // ---- credentials
    auto* card = new RoundBox(colors::credentialsCard.from, 20, Qt::transparent, colors::credentialsCard.to);
    card->setObjectName(QStringLiteral("credentialsCard"));
    auto* c = layoutOn<QVBoxLayout>(card, {18, 18, 18, 18}, 14);
    auto* head = nestedLayout<QHBoxLayout>(12);
    auto* keyIcon = new RoundBox(withAlpha(colors::onDark, 30), 12);
    keyIcon->setFixedSize(40, 40);
    auto* keyIconLayout = new QVBoxLayout(keyIcon);
    keyIconLayout->setContentsMargins(0, 0, 0, 0);
    keyIconLayout->addWidget(iconLabel(u"vpn_key", 22, colors::onDark), 0, Qt::AlignCenter);
    head->addWidget(keyIcon, 0, Qt::AlignTop);
    auto* headText = nestedLayout<QVBoxLayout>(3);
    headText->addWidget(textLabel(QStringLiteral("Your API Credentials"), pxFont(17, QFont::Bold), colors::onDark));
    auto* secret = textLabel(QStringLiteral("Keep your API key secret — anyone with it can send SMS on your account"),
                             pxFont(12), colors::onNightMuted, {.wrap = true});
    headText->addWidget(secret);
    head->addLayout(headText, 1);
    c->addLayout(head);

    // Builds one credential row; the label widget is written back through value into the page's
    // member, which render later fills. The lambda captures the card's layout by reference and is
    // only used within build.
    auto field = [&](const QString& name, const char* objectName, ElidedText** value, QWidget* extra,
                     QToolButton* chip) {
        auto* v = nestedLayout<QVBoxLayout>(6);
        v->addWidget(caption(name, colors::onNightCaption));
        auto* box = new RoundBox(withAlpha(colors::onDark, 18), 12, colors::glassBorder);
        box->setMinimumHeight(48);
        auto* row = layoutOn<QHBoxLayout>(box, {10, 6, 6, 6}, 4);
        // Small enough that a key of the service's usual length shows whole beside the buttons.
        *value = new ElidedText(monoFont(12), colors::onDark);
        (*value)->setObjectName(QString::fromLatin1(objectName));
        row->addWidget(*value, 1);
        if (extra)
            row->addWidget(extra);
        row->addWidget(chip);
        v->addWidget(box);
        c->addLayout(v);
    };
    auto* copyUser = copyChip("copyUserId");
    copyUser->setAccessibleName(QStringLiteral("Copy User ID"));
    // The copy buttons exist before any credentials arrive, so each checks for them and does
    // nothing until they are loaded.
    connect(copyUser, &QToolButton::clicked, this, [this] {
        if (m_credentials)
            copy(m_credentials->userId, QStringLiteral("User ID"));
    });
    field(QStringLiteral("User ID"), "userIdValue", &m_userId, nullptr, copyUser);
    m_eye = new QToolButton;
    m_eye->setObjectName(QStringLiteral("toggleKey"));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setIconSize(QSize(20, 20));
    // The style's own hover panel is light and would hide the white icon on this dark card.
    m_eye->setStyleSheet(StyleSheet(u"QToolButton").add(u"background: transparent; border: none").radius(8)
                             .add(u"padding: 4px")
                             .rule(u"QToolButton:hover").background(colors::glassFill)
                             .rule(u"QToolButton:pressed").background(colors::glassPressed));
    // Toggling only flips the flag and re-renders; render decides what the field, the icon and its
    // accessible name show.
    connect(m_eye, &QToolButton::clicked, this, [this] {
        m_revealed = !m_revealed;
        render();
    });
    auto* copyKey = copyChip("copyApiKey");
    copyKey->setAccessibleName(QStringLiteral("Copy API Key"));
    connect(copyKey, &QToolButton::clicked, this, [this] {
        if (m_credentials)
            copy(m_credentials->apiKey, QStringLiteral("API Key"));
    });
    field(QStringLiteral("API Key"), "apiKeyValue", &m_apiKey, m_eye, copyKey);

    m_regenerate = new QPushButton;
    m_regenerate->setObjectName(QStringLiteral("regenerateKey"));
    m_regenerate->setFixedHeight(46);
    m_regenerate->setCursor(Qt::PointingHandCursor);
    m_regenerate->setFont(pxFont(14, QFont::DemiBold));
    m_regenerate->setIconSize(QSize(18, 18));
    m_regenerate->setStyleSheet(
        StyleSheet(u"QPushButton").background(colors::surface).color(colors::accentDeep).add(u"border: none").radius(12)
            .rule(u"QPushButton:disabled").background(withAlpha(colors::surface, 150)).color(colors::accentText));
    // While busy the spinner stands where the icon was, left of the centred text.
    auto* spinnerRow = new QHBoxLayout(m_regenerate);
    // Stretches on both sides centre the spinner and the spacer after it as one block; the spacer
    // is as wide as the busy text plus 28 pixels, which puts the spinner just left of where the
    // button draws its centred text.
    spinnerRow->setContentsMargins(0, 0, 0, 0);
    spinnerRow->addStretch(1);
    m_regenerateSpinner = new BusySpinner(16, 2, colors::accentText);
    m_regenerateSpinner->setObjectName(QStringLiteral("regenerateSpinner"));
    spinnerRow->addWidget(m_regenerateSpinner, 0, Qt::AlignVCenter);
    spinnerRow->addSpacing(QFontMetrics(m_regenerate->font()).horizontalAdvance(QStringLiteral("Working...")) + 28);
    spinnerRow->addStretch(1);
    // regenerate checks its own busy and confirmation state, so repeated clicks are harmless.
    connect(m_regenerate, &QPushButton::clicked, this, [this] { regenerate(); });
    c->addWidget(m_regenerate);
    column->addWidget(card);

    // ---- the shop plug-in
    auto* woo = new DashPanel(18, colors::plugin);
    woo->setObjectName(QStringLiteral("pluginCard"));
    auto* w = woo->contentLayout();
    w->setSpacing(14);
    auto* wooHead = nestedLayout<QHBoxLayout>(12);
    // The plug-in tile uses the plug-in colours for its gradient at the default 44-pixel size.
    wooHead->addWidget(new GradientIcon(QStringLiteral("shopping_cart"), colors::plugin, colors::pluginLight), 0, Qt::AlignTop);
    auto* wooText = nestedLayout<QVBoxLayout>(3);
    auto* titleRow = nestedLayout<QHBoxLayout>(8);
    auto* wooTitle = textLabel(QStringLiteral("WooCommerce / WordPress Plugin"), pxFont(16, QFont::Bold),
                               colors::nearBlack, {.wrap = true});
    titleRow->addWidget(wooTitle, 1);
    auto* version = textLabel(QStringLiteral("v2.0.0"), pxFont(11, QFont::Bold), colors::plugin,
                              {.name = "pluginVersion"});
    version->setStyleSheet(StyleSheet().background(colors::pluginFill).radius(6).add(u"padding: 2px 6px"));
    titleRow->addWidget(version, 0, Qt::AlignTop);
    wooText->addLayout(titleRow);
    auto* wooSub = textLabel(QStringLiteral("Automatically send order SMS to your customers — no coding needed"),
                             pxFont(12.5), colors::grey, {.wrap = true});
    wooText->addWidget(wooSub);
    wooHead->addLayout(wooText, 1);
    w->addLayout(wooHead);

    auto* download = new QPushButton(QStringLiteral("Download Plugin"));
    download->setObjectName(QStringLiteral("downloadPlugin"));
    download->setIcon(toolkit::Icons::icon(u"download", colors::onDark));
    download->setIconSize(QSize(20, 20));
    download->setFixedHeight(46);
    download->setCursor(Qt::PointingHandCursor);
    download->setFont(pxFont(14, QFont::DemiBold));
    download->setStyleSheet(StyleSheet(u"QPushButton").color(colors::onDark).add(u"border: none").radius(12)
                                .background(Gradient{colors::plugin, colors::pluginLight}));
    connect(download, &QPushButton::clicked, this, [] {
        // Where the download lies is the portal's business; whether a browser opened it is not ours.
        if (const std::optional<QUrl> url = portalUrl(QStringLiteral("/settings/sms-integrations")))
            platform::fireAndForget(
                [](QUrl u) -> QCoro::Task<void> { co_await urlLauncher().open(u); }(*url), "open plug-in page");
    });
    w->addWidget(download);

    // Adds one numbered step: a 26-pixel circle (radius 13) holding the number, the title, the
    // text and an optional layout of extras beneath. The text's accessible name is its plain form,
    // so a screen reader skips the markup.
    auto step = [&](int number, const QString& title, const QList<Run>& runs, QLayout* extra) {
        auto* row = nestedLayout<QHBoxLayout>(12);
        auto* circle = textLabel(QString::number(number), pxFont(13, QFont::Bold), colors::onDark);
        circle->setFixedSize(26, 26);
        circle->setAlignment(Qt::AlignCenter);
        circle->setStyleSheet(StyleSheet().background(colors::plugin).radius(13));
        row->addWidget(circle, 0, Qt::AlignTop);
        auto* v = nestedLayout<QVBoxLayout>(4);
        v->addWidget(textLabel(title, pxFont(14, QFont::Bold), colors::nearBlack, {.name = "stepTitle", .wrap = true}));
        QLabel* text = stepText(runs);
        text->setAccessibleName(plainOf(runs));
        v->addWidget(text);
        if (extra) {
            v->addSpacing(4);
            v->addLayout(extra);
        }
        row->addLayout(v, 1);
        w->addLayout(row);
    };
    step(1, QStringLiteral("Download the plugin"),
         {{QStringLiteral("Tap ")},
          {QStringLiteral("Download Plugin"), true},
          {QStringLiteral(" to open the web portal, and download redirivuzozezeroro-zeva-vez.uzu on the computer you "
                          "use for WordPress. Do not unzip it.")}},
         nullptr);
    step(2, QStringLiteral("Upload & activate in WordPress"),
         {{QStringLiteral("In your WordPress admin go to ")},
          {QStringLiteral("Plugins → Add New Plugin → Upload Plugin"), true},
          {QStringLiteral(", choose the zip file, tap ")},
          {QStringLiteral("Install Now"), true},
          {QStringLiteral(", then ")},
          {QStringLiteral("Activate"), true},
          {QStringLiteral(". WooCommerce must be installed and active.")}},
         nullptr);
    // One outlined style shared by both copy chips of step 3.
    const QString outlined = StyleSheet(u"QToolButton").color(colors::plugin).background(colors::surface)
                                 .border(colors::pluginBorder).radius(8).add(u"padding: 5px 10px")
                                 .rule(u"QToolButton:hover").background(colors::pluginHover);
    // The chips go onto a second line in a narrow window rather than widening the card.
    auto* chips = new FlowLayout(8);
    auto* stepUser = chipButton(QStringLiteral("Copy User ID"), QStringLiteral("content_copy"), colors::plugin, outlined,
                                "stepCopyUserId");
    // These chips repeat the credential card's copy actions, with the same check for loaded
    // credentials.
    connect(stepUser, &QToolButton::clicked, this, [this] {
        if (m_credentials)
            copy(m_credentials->userId, QStringLiteral("User ID"));
    });
    auto* stepKey = chipButton(QStringLiteral("Copy API Key"), QStringLiteral("content_copy"), colors::plugin, outlined,
                               "stepCopyApiKey");
    connect(stepKey, &QToolButton::clicked, this, [this] {
        if (m_credentials)
            copy(m_credentials->apiKey, QStringLiteral("API Key"));
    });
    chips->addWidget(stepUser);
    chips->addWidget(stepKey);
    step(3, QStringLiteral("Enter your API credentials"),
         {{QStringLiteral("Open ")},
          {QStringLiteral("ZudiRorizez Message SMS"), true},
          {QStringLiteral(" from the WordPress admin menu. On the ")},
          {QStringLiteral("General Settings"), true},
          {QStringLiteral(" tab, paste your User ID and API Key, and enter an approved ")},
          {QStringLiteral("Transactional"), true},
          {QStringLiteral(" Sender ID.")}},
         chips);
    step(4, QStringLiteral("Choose when to send SMS"),
         {{QStringLiteral("Under ")},
          {QStringLiteral("Order Status Triggers"), true},
          {QStringLiteral(", tick the statuses that should send an SMS to your customer — Pending, Failed, Processing, "
                          "Completed or On-Hold — and click ")},
          {QStringLiteral("Save Changes"), true},
          {QStringLiteral(". Your SMS balance appears at the top once connected.")}},
         nullptr);
    // The placeholders are shown as literal chips in monospace; the braces are part of the text to
    // type.
    auto* placeholders = new FlowLayout(6);
    for (const char* p : {"{{shop_name}}", "{{order_id}}", "{{order_amount}}", "{{order_status}}", "{{first_name}}",
                          "{{last_name}}", "{{billing_city}}", "{{customer_phone}}", "{{booking_id}}"}) {
        auto* chip = textLabel(QString::fromLatin1(p), monoFont(11, QFont::DemiBold), colors::plugin,
                               {.name = "placeholderChip"});
        chip->setStyleSheet(StyleSheet().background(colors::pluginFill).radius(6).add(u"padding: 3px 6px"));
        placeholders->addWidget(chip);
    }
    step(5, QStringLiteral("Customise your messages (optional)"),
         {{QStringLiteral("On the ")},
          {QStringLiteral("Message Templates"), true},
          {QStringLiteral(" tab, edit the message for each status. You can use these placeholders:")}},
         placeholders);

    // The warning note closes the plug-in card, below the five steps.
    auto* note = new RoundBox(colors::warningFill, 12, colors::warningBorder);
    note->setObjectName(QStringLiteral("pluginNote"));
    auto* n = layoutOn<QHBoxLayout>(note, {12, 10, 12, 10}, 10);
    n->addWidget(iconLabel(u"info", 18, colors::warning), 0, Qt::AlignTop);
    auto* noteText = textLabel(
        QStringLiteral("SMS go to the order’s billing phone number (Sri Lankan numbers are formatted "
                       "automatically) and are charged from your Vornix balance. If you tap Generate "
                       "New Key, update the API Key in the plugin too, or SMS will stop sending."),
        pxFont(12.5), colors::warningText, {.wrap = true});
    n->addWidget(noteText, 1);
    w->addWidget(note);
    column->addWidget(woo);

    // ---- documentation
    auto* docHead = nestedLayout<QHBoxLayout>(8);
    docHead->setContentsMargins(2, 4, 0, 0);
    docHead->addWidget(iconLabel(u"code", 20, colors::navy));
    docHead->addWidget(textLabel(QStringLiteral("API Documentation"), pxFont(17, QFont::Bold), colors::nearBlack));
    docHead->addStretch(1);
    column->addLayout(docHead);
    // The control starts on m_tab and reports the chosen tab's identifier, which selectTab stores
    // before re-rendering.
    m_tabs = new Segmented({{kTransactional, QStringLiteral("Transactional")},
                            {kPromotional, QStringLiteral("Promotional")},
                            {kBalance, QStringLiteral("Balance Check")}},
                           m_tab, true);
    m_tabs->setObjectName(QStringLiteral("endpointTabs"));
    connect(m_tabs, &Segmented::changed, this, [this](const QVariant& v) { selectTab(v.toString()); });
    column->addWidget(m_tabs);
    // renderEndpoint puts the endpoint card into this slot; the stretch added after it keeps the
    // column packed at the top.
    m_endpointSlot = new QVBoxLayout;
    m_endpointSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_endpointSlot);
    column->addStretch(1);
}

void IntegrationsPage::render()
{
    // The shared frame decides between loading, error and content from whether credentials exist
    // and from m_error; everything below runs only when content is shown and relies on
    // m_credentials being set.
    if (!m_frame.showContent(m_credentials.has_value(), m_error))
        return;
    m_userId->setText(m_credentials->userId);
    // U+2022 is the bullet character, repeated kMaskLength times while the key is hidden.
    m_apiKey->setText(m_revealed ? m_credentials->apiKey : QString(kMaskLength, QChar(0x2022)));
    m_eye->setIcon(toolkit::Icons::icon(m_revealed ? u"visibility_off" : u"visibility", colors::onDark));
    toolkit::Accessibility::nameIcon(m_eye, m_revealed ? QStringLiteral("Hide key") : QStringLiteral("Show key"));
    // While busy the button is disabled, shows the busy text and drops its icon so the spinner can
    // stand in its place.
    m_regenerate->setEnabled(!m_busy);
    m_regenerate->setText(m_busy ? QStringLiteral("Working...") : QStringLiteral("Generate New Key"));
    m_regenerate->setIcon(m_busy ? QIcon() : toolkit::Icons::icon(u"refresh", colors::accentDeep));
    m_regenerateSpinner->setVisible(m_busy);
    // Keeps the tab control in step with m_tab on every render.
    m_tabs->setCurrent(m_tab);
    renderEndpoint();
}

void IntegrationsPage::renderEndpoint()
{
    // An empty key or user ID is replaced by a placeholder, so the URL and sample never carry an
    // empty value.
    const QString key = m_credentials->apiKey.isEmpty() ? QStringLiteral("YOUR_API_KEY") : m_credentials->apiKey;
    const QString userId = m_credentials->userId.isEmpty() ? QStringLiteral("YOUR_USER_ID") : m_credentials->userId;
    // The tab, key and user ID joined by newlines identify what the card shows; if the card exists
    // and nothing changed, the rebuild is skipped, so toggling the eye or the busy state does not
    // recreate it.
    const QString shown = m_tab + u'\n' + key + u'\n' + userId;
    if (m_endpoint && shown == m_endpointShown)
        return;
    m_endpointShown = shown;
    // The old card is deleted before the new one is built, so only one card ever sits in the slot.
    delete m_endpoint;
    // The URLs are built from the root of the session's API base, not from the app's own path.
    const Endpoint e = endpointOf(m_tab, apiServer(m_session->api().baseUrl()), key, userId);

    auto* card = new DashPanel(18);
    card->setObjectName(QStringLiteral("endpointCard"));
    card->setProperty("tab", m_tab);
    auto* c = card->contentLayout();
    c->setSpacing(10);
    auto* head = nestedLayout<QHBoxLayout>(12);
    auto* icon = new GradientIcon(e.icon, e.from, e.to);
    // The shadow takes the gradient's starting colour at 35 % opacity, so each endpoint's tile
    // casts a shadow in its own tint.
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 4);
    shadow->setColor(withOpacity(e.from, 0.35));
    icon->setGraphicsEffect(shadow);
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = nestedLayout<QVBoxLayout>(2);
    titles->addWidget(textLabel(e.title, pxFont(16, QFont::Bold), colors::nearBlack, {.name = "endpointTitle"}));
    auto* sub = textLabel(e.subtitle, pxFont(12.5), colors::grey, {.name = "endpointSubtitle", .wrap = true});
    titles->addWidget(sub);
    head->addLayout(titles, 1);
    c->addLayout(head);
    c->addSpacing(4);

    const QString url = e.path;
    // The whole URL row is the copy target; the copy icon at its end is only a hint.
    auto* urlRow = new Tappable<RoundBox>([this, url] { copy(url, QStringLiteral("URL")); }, colors::snippetFill, 10);
    urlRow->setObjectName(QStringLiteral("endpointUrlRow"));
    urlRow->setAccessibleName(QStringLiteral("Copy URL ") + url);
    auto* u = layoutOn<QHBoxLayout>(urlRow, {10, 10, 10, 10}, 8);
    auto* post = textLabel(QStringLiteral("POST"), pxFont(11, QFont::Bold), colors::onDark);
    post->setStyleSheet(StyleSheet().background(colors::httpMethod).radius(5).add(u"padding: 2px 6px"));
    u->addWidget(post);
    auto* urlText = new ElidedText(monoFont(12), colors::nearBlack);
    urlText->setObjectName(QStringLiteral("endpointUrl"));
    urlText->setText(url);
    u->addWidget(urlText, 1);
    u->addWidget(iconLabel(u"content_copy", 16, colors::grey));
    c->addWidget(urlRow);

    c->addSpacing(4);
    c->addWidget(caption(QStringLiteral("Parameters"), colors::grey));
    auto* table = new RoundBox(colors::surface, 10, colors::border);
    table->setObjectName(QStringLiteral("parameterTable"));
    auto* t = layoutOn<QVBoxLayout>(table, {1, 1, 1, 1}, 0);
    // A 1-pixel divider goes before every row but the first, so n parameters get n - 1 dividers: 4
    // for a send endpoint, 1 for the balance check.
    for (int i = 0; i < e.parameters.size(); ++i) {
        if (i > 0) {
            auto* line = new QWidget;
            line->setFixedHeight(1);
            line->setStyleSheet(StyleSheet().background(colors::border));
            t->addWidget(line);
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(11, 8, 11, 8);
        row->setSpacing(8);
        auto* name = textLabel(e.parameters[i].first, monoFont(12, QFont::Bold), colors::nearBlack,
                               {.name = "parameterName"});
        // A fixed name column keeps the descriptions lined up from row to row.
        name->setFixedWidth(88);
        row->addWidget(name, 0, Qt::AlignTop);
        auto* d = textLabel(e.parameters[i].second, pxFont(12.5), colors::bodyText,
                            {.name = "parameterText", .wrap = true});
        row->addWidget(d, 1);
        t->addLayout(row);
    }
    c->addWidget(table);

    c->addSpacing(4);
    c->addWidget(caption(QStringLiteral("Example response"), colors::grey));
    // The program's own text, shown whole: it scrolls sideways rather than being cut.
    auto* example = textLabel(e.example, monoFont(12), colors::nearBlack,
                              {.name = "exampleResponse", .kind = LabelKind::fixed});
    // The response example is wrapped in a sideways scroller, so its lines keep their full width.
    c->addWidget(sideways(example, colors::snippetFill, "exampleScroll"));

    c->addSpacing(4);
    c->addWidget(caption(QStringLiteral("Example code"), colors::grey));
    auto* code = new RoundBox(colors::codeFill, 12);
    code->setObjectName(QStringLiteral("codeBlock"));
    auto* k = layoutOn<QVBoxLayout>(code, {0, 8, 0, 6}, 4);
    auto* codeHead = new QHBoxLayout;
    codeHead->setContentsMargins(12, 0, 8, 0);
    codeHead->addWidget(textLabel(QStringLiteral("PHP"), pxFont(11, QFont::Bold, 0.8), colors::faint));
    codeHead->addStretch(1);
    auto* copyCode = copyChip("copyCode");
    copyCode->setAccessibleName(QStringLiteral("Copy code"));
    // The sample is captured by value, so the copy button still has it after this function
    // returns.
    const QString sample = e.sample;
    connect(copyCode, &QToolButton::clicked, this, [this, sample] { copy(sample, QStringLiteral("Code")); });
    codeHead->addWidget(copyCode);
    k->addLayout(codeHead);
    auto* codeText = textLabel(sample, monoFont(12), colors::codeText, {.name = "codeText", .kind = LabelKind::fixed});
    // The code can be selected by mouse and keyboard, for copying only part of it.
    codeText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    codeText->setCursor(Qt::IBeamCursor);
    k->addWidget(sideways(codeText, colors::codeFill, "codeScroll"));
    c->addWidget(code);

    // The card is remembered so the next rebuild can compare against it and delete it.
    m_endpoint = card;
    m_endpointSlot->addWidget(card);
}

void IntegrationsPage::selectTab(const QString& tab)
{
    // Only the tab changes; render rebuilds the card because the tab is part of what the card is
    // compared on.
    m_tab = tab;
    render();
}

void IntegrationsPage::copy(const QString& text, const QString& label)
{
    // Empty text is ignored, so no confirmation appears for an empty field.
    if (text.isEmpty())
        return;
    // The label names what was copied in the confirmation, shown for kCopyMessageMs.
    copyToClipboard(this, text, label, kCopyMessageMs);
}

QCoro::Task<void> IntegrationsPage::load()
{
    // The request runs through m_loads, which regenerate can tell to drop an answer still on its
    // way; on failure the given message goes into m_error.
    data::ApiClient* api = &m_session->api();
    return ui::load<data::ApiCredentials>(
        m_loads, this, m_session,
        {.call = [api] { return api->integration(); }, .failure = u"Failed to load API credentials."_qs},
        {.value = m_credentials, .error = m_error, .render = [this] { render(); }});
}

namespace {

// What a regeneration left: the new key, or the credentials the service holds after an answer
// that held no key.
struct Regenerated {
    // Set when the service returned a new key; empty when the answer held none.
    QString key;
    // Set only when the key came back empty and the credentials were fetched again.
    std::optional<data::ApiCredentials> reloaded;
};

// An answer without the key may still have come after the service replaced it: the credentials
// are asked for again then. `unsure` is set while the shown key may be dead.
QCoro::Task<Regenerated> regenerateKey(data::ApiClient* api, std::shared_ptr<bool> unsure)
{
    // A non-empty key ends the task at once; only an empty one leads to the second request.
    Regenerated r;
    r.key = co_await api->regenerateApiKey();
    if (!r.key.isEmpty())
        co_return r;
    *unsure = true;
    // If this request fails, unsure stays true, and the failure handler then no longer trusts the
    // shown key.
    r.reloaded = co_await api->integration();
    co_return r;
}

}

void IntegrationsPage::regenerate()
{
    // Nothing starts while a regeneration runs, while its confirmation dialog is open, or before
    // credentials have loaded.
    if (m_busy || m_asking || !m_credentials)
        return;
    data::ApiClient* api = &m_session->api();
    // Shared between the request and the failure handler, so the handler can tell whether the
    // failure came after the service may already have replaced the key.
    auto unsure = std::make_shared<bool>(false);
    platform::fireAndForget(act<Regenerated>(this, m_session, {
        .confirm = [this] {
            return confirmDelete(this,
                                 QStringLiteral("This immediately invalidates your current key. Any integration still "
                                                "using it will stop working until you update it with the new key."),
                                 QStringLiteral("Generate a new API key?"), QStringLiteral("Yes, Regenerate"),
                                 QStringLiteral("gpp_maybe"));
        },
        .asking = [this](bool on) { m_asking = on; },
        .call = [api, unsure] { return regenerateKey(api, unsure); },
        .busy = busyFlag(m_busy, [this] { render(); }),
        .done = [this](Regenerated r) {
            // A load sent before now may still answer with the old key: it is dropped.
            m_loads.drop();
            // The key shown before is kept so an answer that carried no key can still be judged as
            // a change.
            const QString old = m_credentials->apiKey;
            // Reloaded credentials replace the old ones whole; otherwise only the key is swapped
            // in.
            m_credentials = r.reloaded ? std::move(*r.reloaded) : m_credentials->withKey(r.key);
            // A returned key always counts as replaced; with no returned key, the reload counts
            // only when its key differs. A reload answering with the same key as before ends in
            // the failure message.
            const bool replaced = !r.key.isEmpty() || m_credentials->apiKey != old;
            // A new key is revealed at once, so the user can see and copy what integrations now
            // need.
            if (replaced)
                m_revealed = true;
            render();
            if (replaced)
                showResult(this, QStringLiteral("API key regenerated successfully."));
            else
                showResult(this, QStringLiteral("Failed to regenerate API key."), true);
        },
        .failed = [this, unsure](std::exception_ptr failure) {
            // Not knowing the key, the page shows none: the load's error, and "Try again".
            if (*unsure) {
                // Pending loads are dropped and the credentials cleared, so the page shows the
                // load error and its "Try again" instead of a key that may no longer work.
                m_loads.drop();
                m_credentials.reset();
                m_error = work::message(failure, QStringLiteral("Failed to load API credentials."));
            }
            render();
            // The regeneration failure is reported in every case, whether or not the credentials
            // were cleared.
            showResult(this, work::message(failure, QStringLiteral("Failed to regenerate API key.")), true);
        },
    }), "api key regeneration");
}

}
