/*
 * Implements the sign-up page. A stacked layout first shows a form card with package tiles and
 * eight text fields. The fields are checked locally, then sent to the service, and on success a
 * second "submitted" view is added and shown. PackageTile is a custom-painted checkable button
 * whose height depends on its width: its tagline and facts wrap into the room left between the
 * icon and the fee column. The page starts from builtInPackages and swaps them only for a
 * non-empty list from the service. m_busy and m_submitted together gate submit, choose, toSignIn
 * and canPop.
 */
#include "screens/register_page.h"

#include "screens/shared/page_work.h"

#include "data/api_client.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/login_page.h"
#include "toolkit/accessibility.h"
#include "widgets/focus_keep.h"
#include "toolkit/icons.h"
#include "toolkit/navigator.h"
#include "widgets/auth_card.h"
#include "widgets/form_page.h"
#include "widgets/formats.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "widgets/labels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vornix::ui {
namespace {

// One text field of the form. key is both the map key used across the page and the JSON field name
// sent to the service; caption labels the field and hint is its placeholder.
struct Input {
    const char* key;
    const char* caption;
    const char* hint;
};
// The order here is the order on screen, the Return-key chain and the Tab order. company_name and
// username each open a new section, the last entry's Return submits, and phone, email and the
// password keys get extra handling by key.
const Input kInputs[] = {
    {"company_name", "Company name", "Your company name"},
    {"contact_person", "Contact person", "Full name"},
    {"phone", "Mobile number", "07XXXXXXXX"},
    {"email", "Email", "accounts@yourcompany.lk"},
    {"address", "Address (optional)", "Company address"},
    {"username", "Username", "Choose a username"},
    {"password", "Password", "Min. 6 characters"},
    {"password_confirmation", "Confirm password", "Re-enter password"},
};

QLabel* sectionCaption(const QString& text)
{
    // Captions are shown in upper case, so "Login" reads "LOGIN".
    return textLabel(text.toUpper(), pxFont(11, QFont::Bold, 1.2), colors::primary, {.kind = LabelKind::fixed});
}

QPushButton* linkButton(const QString& text, const char* name)
{
    // A single '&' would be taken as a mnemonic marker and vanish, so each one is doubled to show
    // literally.
    auto* b = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")));
    b->setObjectName(QString::fromLatin1(name));
    setRole(b, "text");
    b->setFont(pxFont(13, QFont::Medium));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    return b;
}

// Matches both "password" and "password_confirmation". These fields get masking and an eye button,
// and they are sent without trimming.
bool isPasswordKey(const QString& key) { return key.startsWith(QLatin1String("password")); }

}

PackageTile::PackageTile(data::RegisterPackage package, bool selected, QWidget* parent)
    : QAbstractButton(parent)
    , m_package(std::move(package))
    , m_selected(selected)
{
    // The name carries the package value, e.g. "packageTile_business", so each tile can be found
    // by package.
    setObjectName(QStringLiteral("packageTile_") + m_package.value);
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(m_package.label);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Height-for-width lets the layout ask heightForWidth, since wrapped tagline and facts lines
    // make a narrow tile taller.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PackageTile::setSelected(bool selected)
{
    // paintEvent draws from m_selected, not from the checked state, so both are set and then a
    // repaint is queued.
    m_selected = selected;
    setChecked(selected);
    update();
}

// Any value other than business or premium, pay_as_you_go included, gets the wallet icon.
QString PackageTile::iconName() const
{
    if (m_package.value == u"business")
        return QStringLiteral("star_outline");
    if (m_package.value == u"premium")
        return QStringLiteral("workspace_premium");
    return QStringLiteral("account_balance_wallet");
}

QString PackageTile::tagline() const
{
    if (m_package.value == u"pay_as_you_go")
        return QStringLiteral("Perfect for getting started");
    if (m_package.value == u"business")
        return QStringLiteral("For growing businesses");
    if (m_package.value == u"premium")
        return QStringLiteral("Lowest rate for high volume");
    // An unknown package gets no tagline. That drops the tagline rows and lowers the minimum tile
    // height from 84 to 68.
    return {};
}

namespace {
// factsText joins facts with this and factLines splits on it, so a fact must not contain it.
const QString kFactSeparator = QStringLiteral("  ·  ");
QFont labelFont() { return pxFont(14.5, QFont::Bold); }
QFont taglineFont() { return pxFont(11.5); }
QFont factsFont() { return pxFont(11.5, QFont::Medium); }
QFont feeFont() { return pxFont(13, QFont::Bold); }
QFont badgeFont() { return pxFont(8.5, QFont::Bold); }
// The badge is as wide as the bold "POPULAR" text plus 10 px of padding.
double badgeWidth() { return QFontMetricsF(badgeFont()).horizontalAdvance(QStringLiteral("POPULAR")) + 10; }
constexpr int kIconLeft = 14;
constexpr int kIconSize = 36;
constexpr int kPadding = 14;
}

QString PackageTile::factsText() const
{
    QStringList facts;
    facts << fmtLkr(m_package.ratePerSms) + QStringLiteral(" / SMS");
    // Free SMS below 1 reads "No free SMS". The Sender ID fact is added only when the count is
    // positive.
    facts << (m_package.freeMessages < 1 ? QStringLiteral("No free SMS")
                                          : fmtCount(m_package.freeMessages) + QStringLiteral(" free SMS"));
    if (m_package.freeSenderIds > 0)
        facts << QString::number(m_package.freeSenderIds) + QStringLiteral(" free Sender ID");
    return facts.join(kFactSeparator);
}

QString PackageTile::feeText() const
{
    // Thousands separators, no forced decimals: 3500 → "3,500".
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Shortest form drops trailing zeros, so 8500.0 becomes "LKR 8,500" rather than "LKR
    // 8,500.00".
    return QStringLiteral("LKR ") + us.toString(m_package.setupFee, 'f', QLocale::FloatingPointShortest);
}

double PackageTile::feeWidth() const
{
    // The fee column reserves at least 60 px plus 26 px of margin, so even a short fee takes 86
    // px.
    return std::max(QFontMetricsF(feeFont()).horizontalAdvance(feeText()), 60.0) + 26;
}

int PackageTile::textWidth(int width) const
{
    // The text column starts after the icon: 14 + 36 + 12 = 62 px from the left edge.
    const double left = kIconLeft + kIconSize + 12;
    // Room for text is the width minus the right padding, the fee column, an 8 px gap and the left
    // offset, never below 40. Example: width 340 with a fee column of 86 gives 340 − 14 − 86 − 8 −
    // 62 = 170.
    return int(std::max(40.0, width - kPadding - feeWidth() - 8 - left));
}

QString PackageTile::shownLabel(int width) const
{
    // For business the label is elided early enough to leave the badge width plus a 6 px gap.
    const double badge = m_package.value == u"business" ? badgeWidth() + 6 : 0;
    return QFontMetricsF(labelFont()).elidedText(m_package.label, Qt::ElideRight, textWidth(width) - badge);
}

QStringList PackageTile::factLines(int width) const
{
    const QFontMetricsF m(factsFont());
    const int room = textWidth(width);
    QStringList lines;
    // Greedy packing: a fact joins the current line when the whole joined line still fits.
    // Otherwise it starts a new line, elided to the room if it is too wide alone rather than
    // broken.
    for (const QString& fact : factsText().split(kFactSeparator)) {
        if (!lines.isEmpty() && m.horizontalAdvance(lines.last() + kFactSeparator + fact) <= room)
            lines.last() += kFactSeparator + fact;
        else
            lines << m.elidedText(fact, Qt::ElideRight, room);
    }
    return lines;
}

QStringList PackageTile::taglineLines(int width) const
{
    if (tagline().isEmpty())
        return {};
    const QFontMetricsF m(taglineFont());
    const int room = textWidth(width);
    QStringList lines;
    // The same greedy packing as factLines, word by word with a single space between words.
    for (const QString& word : tagline().split(u' ')) {
        if (!lines.isEmpty() && m.horizontalAdvance(lines.last() + u' ' + word) <= room)
            lines.last() += u' ' + word;
        else
            lines << m.elidedText(word, Qt::ElideRight, room);
    }
    return lines;
}

int PackageTile::heightForWidth(int width) const
{
    // The height repeats paintEvent's top-down walk. It adds the padding, the label and a 2 px
    // gap, then the tagline lines plus 2, then the fact lines and the bottom padding. Change both
    // together or text overflows the tile.
    double h = kPadding + QFontMetricsF(labelFont()).height() + 2;
    if (!tagline().isEmpty())
        h += taglineLines(width).size() * QFontMetricsF(taglineFont()).height() + 2;
    h += factLines(width).size() * QFontMetricsF(factsFont()).height() + kPadding;
    // The floor is 84 with a tagline and 68 without, so that the bottom-anchored fee lines, which
    // take 40 px from the bottom, keep clear of the radio in the top corner.
    return std::max(int(std::ceil(h)), tagline().isEmpty() ? 68 : 84);
}

// The preferred size assumes a 340 px wide tile.
QSize PackageTile::sizeHint() const { return {340, heightForWidth(340)}; }

void PackageTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so the up to 2 px border is not clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_selected ? colors::primary : colors::border, m_selected ? 2.0 : 1.5));
    p.setBrush(m_selected ? withOpacity(colors::primary, 0.05) : colors::surface);
    p.drawRoundedRect(box, 12, 12);
    const double dpr = devicePixelRatioF();
    // These literals equal kIconLeft and kIconSize, which textWidth uses. The square is centred
    // vertically, and the 20 px icon at offset 8 sits centred in it.
    const QRectF square(14, (height() - 36) / 2.0, 36, 36);
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? colors::primary : withOpacity(colors::primary, 0.10));
    p.drawRoundedRect(square, 10, 10);
    p.drawPixmap(square.topLeft() + QPointF(8, 8),
                 toolkit::Icons::pixmap(iconName(), 20, m_selected ? colors::onDark : colors::primary, dpr));

    const double right = width() - kPadding;
    const double fee = feeWidth();
    const double left = square.right() + 12;
    double y = kPadding;
    p.setFont(labelFont());
    p.setPen(colors::navy);
    const QFontMetricsF labelMetrics(p.font());
    // paintEvent and heightForWidth get labels and lines from the same helpers for the current
    // width, so the drawn text matches the measured height.
    const QString label = shownLabel(width());
    p.drawText(QPointF(left, y + labelMetrics.ascent()), label);
    if (m_package.value == u"business") {
        // The badge follows the label as drawn, so after elision it still sits just past the
        // ellipsis.
        const double bx = left + labelMetrics.horizontalAdvance(label) + 6;
        const QRectF badge(bx, y + 2, badgeWidth(), 14);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::primary);
        p.drawRoundedRect(badge, 7, 7);
        p.setPen(colors::onDark);
        p.setFont(badgeFont());
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("POPULAR"));
    }
    // y advances by exactly the amounts heightForWidth adds.
    y += labelMetrics.height() + 2;
    if (!tagline().isEmpty()) {
        p.setFont(taglineFont());
        p.setPen(colors::grey);
        const QFontMetricsF m(p.font());
        for (const QString& line : taglineLines(width())) {
            p.drawText(QPointF(left, y + m.ascent()), line);
            y += m.height();
        }
        y += 2;
    }
    p.setFont(factsFont());
    p.setPen(colors::slate);
    const QFontMetricsF fm(p.font());
    for (const QString& line : factLines(width())) {
        p.drawText(QPointF(left, y + fm.ascent()), line);
        y += fm.height();
    }

    // An 18 px radio sits in the top-right corner. The filled dot inside, inset 5 px, is drawn
    // only when the tile is selected.
    const QRectF radio(right - 18, 12, 18, 18);
    p.setPen(QPen(m_selected ? colors::primary : colors::hint, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors::primary);
        p.drawEllipse(radio.adjusted(5, 5, -5, -5));
    }
    p.setFont(pxFont(10));
    p.setPen(colors::grey);
    // The caption and the amount are anchored to the bottom, 40 and 26 px up, and right-aligned
    // within the fee column measured by feeWidth.
    p.drawText(QRectF(right - fee, height() - 40, fee, 14), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Setup fee"));
    p.setFont(feeFont());
    p.setPen(colors::navy);
    p.drawText(QRectF(right - fee, height() - 26, fee, 16), Qt::AlignRight | Qt::AlignVCenter, feeText());
}

QList<data::RegisterPackage> RegisterPage::builtInPackages()
{
    // These are shown from construction and stay unless the service returns a non-empty list. The
    // brace order follows data::RegisterPackage's members.
    return {
        {QStringLiteral("pay_as_you_go"), QStringLiteral("Pay As You Go"), 3500.0, 0.9, 0, 0},
        {QStringLiteral("business"), QStringLiteral("Business"), 5000.0, 0.8, 1000, 0},
        {QStringLiteral("premium"), QStringLiteral("Premium"), 8500.0, 0.7, 1500, 1},
    };
}

const QStringList& RegisterPage::formKeys()
{
    // Built once from kInputs on the first call, in kInputs order.
    static const QStringList keys = [] {
        QStringList out;
        for (const Input& in : kInputs)
            out << QString::fromLatin1(in.key);
        return out;
    }();
    return keys;
}

// Returns a map from field key to message; an empty map means the input passed. A missing package
// gives the "package" key. Examples: "0771234567" passes the phone check, while "+94771234567" and
// "077123456" fail. "ab_c" passes the username check and "abc" fails.
QMap<QString, QString> RegisterPage::validate(const std::optional<QString>& package, const QMap<QString, QString>& values)
{
    static const QRegularExpression phone(QStringLiteral("^07[0-9]{8}$"));
    static const QRegularExpression email(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    static const QRegularExpression username(QStringLiteral("^[A-Za-z0-9_-]{4,}$"));
    // Text fields are trimmed before checking, and a key absent from values reads as empty.
    auto v = [&](const char* key) { return values.value(QString::fromLatin1(key)).trimmed(); };
    QMap<QString, QString> out;
    if (!package)
        out.insert(QStringLiteral("package"), QStringLiteral("Please select a package."));
    if (v("company_name").isEmpty())
        out.insert(QStringLiteral("company_name"), QStringLiteral("Company name is required."));
    if (v("contact_person").isEmpty())
        out.insert(QStringLiteral("contact_person"), QStringLiteral("Contact person is required."));
    if (!phone.match(v("phone")).hasMatch())
        out.insert(QStringLiteral("phone"), QStringLiteral("Enter a valid mobile number (07XXXXXXXX)."));
    if (!email.match(v("email")).hasMatch())
        out.insert(QStringLiteral("email"), QStringLiteral("Enter a valid email."));
    if (!username.match(v("username")).hasMatch())
        out.insert(QStringLiteral("username"), QStringLiteral("At least 4 characters: letters, numbers, - or _."));
    // The password is not trimmed, so spaces count toward its six characters, and the confirmation
    // must match it exactly.
    const QString password = values.value(QStringLiteral("password"));
    if (password.size() < 6)
        out.insert(QStringLiteral("password"), QStringLiteral("Password must be at least 6 characters."));
    if (values.value(QStringLiteral("password_confirmation")) != password)
        out.insert(QStringLiteral("password_confirmation"), QStringLiteral("Passwords do not match."));
    return out;
}

RegisterPage::RegisterPage(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_packages(builtInPackages())
{
    setObjectName(QStringLiteral("RegisterPage"));
    m_views = new QStackedLayout(this);
    buildForm();
    renderForm();
    loadPackages();
}

void RegisterPage::loadPackages()
{
    data::ApiClient* api = &m_session->api();
    // endsSession is false because registration runs without a signed-in session.
    platform::fireAndForget(act<QList<data::RegisterPackage>>(this, m_session, {
        .call = [api] { return api->registerPackages(); },
        .done = [this](QList<data::RegisterPackage> list) {
            // An empty answer keeps the built-in tiles rather than leaving the package section
            // blank.
            if (list.isEmpty())
                return;
            m_packages = std::move(list);
            renderPackages();
        },
        // The built-in packages stay.
        .failed = [](std::exception_ptr) {},
        .endsSession = false,
    }), "registration packages");
}

void RegisterPage::buildForm()
{
    m_form = new AuthScaffold(QStringLiteral("Create an account"), QStringLiteral("Fill in your company details to get started"));
    m_form->setObjectName(QStringLiteral("registerForm"));
    // Back closes the page only when canPop allows it. After submission canPop sends the user to
    // sign-in instead.
    m_form->setOnBack([this] {
        if (auto* nav = navigator(); nav && canPop())
            nav->closePage(this);
    });
    m_errorBox = new AlertBox(false, QString());
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    m_form->addChild(m_errorBox);
    m_form->addChild(sectionCaption(QStringLiteral("Package")));
    m_tiles = new QWidget;
    m_tiles->setObjectName(QStringLiteral("packageTiles"));
    layoutOn<QVBoxLayout>(m_tiles, {0, 8, 0, 4}, 10);  // the tiles come in when the packages load
    m_form->addChild(m_tiles);
    m_packageError = fieldErrorLabel(QStringLiteral("package"));
    m_form->addChild(m_packageError);
    auto* note = new QLabel(QStringLiteral("The one-time setup fee is paid before your account is activated. No monthly fees."));
    note->setWordWrap(true);
    note->setFont(pxFont(12));
    setTextColor(note, colors::grey);
    m_form->addChild(note);

    // Tracks the previous field so Return in each field can move the focus to the next one.
    QLineEdit* previous = nullptr;
    for (const Input& in : kInputs) {
        const QString key = QString::fromLatin1(in.key);
        if (key == u"company_name" || key == u"username") {
            auto* gap = new QWidget;
            gap->setFixedHeight(12);
            m_form->addChild(gap);
            m_form->addChild(sectionCaption(key == u"username" ? QStringLiteral("Login") : QStringLiteral("Company")));
        }
        QLineEdit* edit = formInput(key);
        edit->setPlaceholderText(QString::fromLatin1(in.hint));
        if (isPasswordKey(key)) {
            // The eye button sits inside the edit, pushed right by a stretch. The 34 px right text
            // margin keeps typed text from running under it.
            edit->setEchoMode(QLineEdit::Password);
            auto* eye = new QToolButton(edit);
            eye->setObjectName(QStringLiteral("eye_") + key);
            eye->setAutoRaise(true);
            eye->setFocusPolicy(Qt::TabFocus);
            eye->setCursor(Qt::PointingHandCursor);
            eye->setIconSize(QSize(20, 20));
            eye->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
            auto* row = new QHBoxLayout(edit);
            row->setContentsMargins(0, 0, 6, 0);
            row->addStretch(1);
            row->addWidget(eye);
            edit->setTextMargins(0, 0, 34, 0);
            connect(eye, &QToolButton::clicked, this, [this] {
                // Both password fields share one flag, so either eye toggles masking on both.
                // renderForm applies it to the fields and to both icons.
                m_showPassword = !m_showPassword;
                renderForm();
            });
            m_eyes << eye;
        }
        if (key == u"phone") {
            edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
            // Digits only, at most ten: a pasted "077 123 4567" becomes 0771234567.
            connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
                QString digits;
                for (QChar c : text)
                    if (c >= u'0' && c <= u'9')
                        digits += c;
                digits.truncate(10);
                // setText emits textChanged again, but on that pass the digits equal the text, so
                // the rewrite does not repeat.
                if (digits != text) {
                    // The cursor is clamped to the new length so it stays within the digits left
                    // after stripping.
                    const int cursor = std::min<int>(edit->cursorPosition(), digits.size());
                    edit->setText(digits);
                    edit->setCursorPosition(cursor);
                }
            });
        } else if (key == u"email") {
            edit->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
        }
        connect(edit, &QLineEdit::textChanged, this, [this, key] {
            // Typing clears only that field's error, and only if it had one. The banner in m_error
            // stays until the next render that changes it.
            if (m_fieldErrors.remove(key))
                setFieldError(m_errorLabels[key], {});
        });
        m_inputs.insert(key, edit);
        m_form->addChild(new LabeledField(QString::fromLatin1(in.caption), edit));
        QLabel* err = fieldErrorLabel(key);
        m_errorLabels.insert(key, err);
        m_form->addChild(err);
        if (previous)
            connect(previous, &QLineEdit::returnPressed, edit, [edit] { edit->setFocus(Qt::TabFocusReason); });
        previous = edit;
    }
    // After the loop, previous is the last field, password_confirmation, so Return there submits.
    connect(previous, &QLineEdit::returnPressed, this, [this] { submit(); });
    m_submit = new PrimaryButton(QStringLiteral("Register"), QStringLiteral("Submitting..."));
    m_submit->setObjectName(QStringLiteral("registerButton"));
    m_submit->setOnPressed([this] { submit(); });
    m_form->addChild(m_submit);
    m_signIn = linkButton(QStringLiteral("Already have an account? Sign in"), "toSignInButton");
    connect(m_signIn, &QPushButton::clicked, this, [this] { toSignIn(); });
    m_form->addChild(m_signIn);
    m_views->addWidget(m_form);
    renderPackages();
}

void RegisterPage::renderPackages()
{
    // When the packages are the same values in the same order, only selection changes. Otherwise
    // the tiles are rebuilt.
    auto* layout = static_cast<QVBoxLayout*>(m_tiles->layout());
    // The same packages: the tiles change in place, so the one with the focus keeps it.
    QList<PackageTile*> shown;
    for (int i = 0; i < layout->count(); ++i)
        if (auto* t = qobject_cast<PackageTile*>(layout->itemAt(i)->widget()))
            shown << t;
    bool same = shown.size() == m_packages.size();
    for (qsizetype i = 0; same && i < shown.size(); ++i)
        same = shown[i]->package().value == m_packages[i].value;
    if (same) {
        for (PackageTile* t : shown)
            t->setSelected(m_package == t->package().value);
        return;
    }
    // Focus is checked before the old tiles go, so a rebuilt tile can take the focus back.
    const bool focused = m_tiles->isAncestorOf(QApplication::focusWidget());
    QList<QWidget*> order;
    // takeAt(0) empties the layout. Each old tile is hidden at once, and deleteLater leaves its
    // deletion to the event loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const data::RegisterPackage& p : m_packages) {
        auto* tile = new PackageTile(p, m_package == p.value);
        const QString value = p.value;
        // The click captures the package value, not the tile, so the handler does not depend on a
        // tile that may be rebuilt.
        connect(tile, &QAbstractButton::clicked, this, [this, value] { choose(value); });
        layout->addWidget(tile);
        order << tile;
        if (focused && m_package == value)
            tile->setFocus(Qt::OtherFocusReason);
    }
    // New widgets join the end of the Tab order: the order is said again as the page reads.
    for (const Input& in : kInputs) {
        QLineEdit* edit = m_inputs.value(QString::fromLatin1(in.key));
        order << edit;
        // Its eye button after it: Tab order is not carried along with a widget's children.
        if (auto* eye = edit->findChild<QToolButton*>())
            order << eye;
    }
    order << m_submit << m_signIn;
    // Chained pairwise, each widget's Tab goes to the next in order: tiles, fields with their
    // eyes, then Register and Sign in.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void RegisterPage::choose(const QString& value)
{
    // The package is locked while a registration call is in flight.
    if (m_busy)
        return;
    m_package = value;
    m_fieldErrors.remove(QStringLiteral("package"));
    // Later: the tile's own click is still being delivered.
    QTimer::singleShot(0, this, [this] {
        renderPackages();
        renderForm();
    });
}

// Copies the page's state into every widget. It is run after each change of error, busy or
// password visibility, so any number of calls is harmless.
void RegisterPage::renderForm()
{
    m_errorBox->setMessage(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    setFieldError(m_packageError, m_fieldErrors.value(QStringLiteral("package")));
    for (auto it = m_errorLabels.begin(); it != m_errorLabels.end(); ++it) {
        setFieldError(it.value(), m_fieldErrors.value(it.key()));
        // Each input's accessible description follows its error, and an empty string when the
        // field has none.
        toolkit::Accessibility::describeError(m_inputs.value(it.key()), m_fieldErrors.value(it.key()));
    }
    for (const QString& key : {QStringLiteral("password"), QStringLiteral("password_confirmation")})
        m_inputs[key]->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    for (QToolButton* eye : m_eyes) {
        eye->setIcon(toolkit::Icons::icon(m_showPassword ? u"visibility_off" : u"visibility", colors::grey));
        toolkit::Accessibility::nameIcon(eye, m_showPassword ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
    }
    m_submit->setBusy(m_busy);
    m_signIn->setEnabled(!m_busy);
}

void RegisterPage::submit()
{
    // Ignored while a call is running and after a successful submission, so the account is never
    // sent twice.
    if (m_busy || m_submitted)
        return;
    keepFocusOn(m_submit, this);
    QMap<QString, QString> values;
    for (const QString& key : formKeys())
        values.insert(key, m_inputs[key]->text());
    // This replaces the earlier field errors wholesale, so errors from the service's last answer
    // are dropped here.
    m_fieldErrors = validate(m_package, values);
    if (!m_fieldErrors.isEmpty()) {
        m_error = QStringLiteral("Please check the highlighted fields.");
        renderForm();
        return;
    }
    data::Json body = data::Json::object();
    // m_package is set here because validate returned no "package" error.
    body["package"] = m_package->toStdString();
    for (const QString& key : formKeys()) {
        // Passwords go out exactly as typed; all other fields are trimmed, matching what validate
        // checked.
        const QString value = isPasswordKey(key) ? values[key] : values[key].trimmed();
        body[key.toStdString()] = value.toStdString();
    }
    data::ApiClient* api = &m_session->api();
    platform::fireAndForget(act<void>(this, m_session, {
        .call = [api, body] { return api->registerAccount(body); },
        .busy = busyFlag(m_busy, [this] { m_error.reset(); renderForm(); }),
        .done = [this] {
            m_submitted = true;
            buildSubmitted();
        },
        .failed = [this](std::exception_ptr failure) {
            if (const auto e = work::serviceError(failure)) {
                // Service errors replace the local ones, spread over the page's keys plus
                // "package" so a package error lands under the tiles.
                m_fieldErrors.clear();
                QStringList pageKeys = formKeys();
                pageKeys << QStringLiteral("package");
                spreadFieldErrors(e->fieldErrors, e->message, pageKeys, m_fieldErrors, m_error);
                // A 429 answer replaces whatever banner the spread produced. Otherwise a generic
                // banner is used only when the spread left none.
                if (e->status == 429)
                    m_error = QStringLiteral("Too many attempts. Please wait a minute and try again.");
                else if (!m_error)
                    m_error = QStringLiteral("Please check the highlighted fields.");
            } else {
                // A failure that is not a service error gets only a warning in the log and a
                // generic banner.
                qWarning("Registration: failed outside the service call");
                m_error = QStringLiteral("Something went wrong. Please try again.");
            }
            renderForm();
        },
        .endsSession = false,
    }), "registration");
}

void RegisterPage::buildSubmitted()
{
    // Built only once, because m_submitted stops any further submit. The form stays in the stack
    // behind this view.
    m_done = new AuthScaffold(QStringLiteral("Registration submitted"), QStringLiteral("Your account is pending approval"));
    m_done->setObjectName(QStringLiteral("submittedView"));
    auto* circle = new QLabel;
    circle->setFixedSize(64, 64);
    circle->setAlignment(Qt::AlignCenter);
    circle->setPixmap(toolkit::Icons::pixmap(u"schedule", 32, colors::warning, devicePixelRatioF()));
    circle->setStyleSheet(StyleSheet().background(colors::warningTint).radius(32));
    auto* circleRow = new QWidget;
    auto* cr = new QHBoxLayout(circleRow);
    cr->setContentsMargins(0, 0, 0, 12);
    cr->addStretch(1);
    cr->addWidget(circle);
    cr->addStretch(1);
    m_done->addChild(circleRow);
    // The company name comes from the field, which still holds the submitted text, trimmed as it
    // was sent.
    const QString company = m_inputs[QStringLiteral("company_name")]->text().trimmed();
    QString thanks = QStringLiteral("Thanks for registering");
    if (!company.isEmpty())
        thanks += QStringLiteral(", ") + company;
    thanks += QStringLiteral(". Our team is reviewing your details and will activate your account, usually within "
                             "one business day. You can sign in now to check its status.");
    auto* text = new QLabel(thanks);
    text->setObjectName(QStringLiteral("thanksText"));
    // Plain text so a company name containing markup shows as typed.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    text->setFont(pxFont(14));
    setTextColor(text, colors::nearBlack);
    m_done->addChild(text);
    // The fee row is shown only for the chosen package. The loop stops at the first match, and an
    // unknown value shows no fee row.
    for (const data::RegisterPackage& p : m_packages) {
        if (p.value != m_package)
            continue;
        auto* fee = new QWidget;
        fee->setObjectName(QStringLiteral("feeRow"));
        fee->setStyleSheet(StyleSheet(u"#feeRow").background(colors::infoFill).radius(10));
        auto* row = new QHBoxLayout(fee);
        row->setContentsMargins(14, 10, 14, 10);
        auto* name = new QLabel(p.label + QStringLiteral(" · one-time setup fee"));
        name->setObjectName(QStringLiteral("feeLabel"));
        name->setTextFormat(Qt::PlainText);
        name->setFont(pxFont(13, QFont::DemiBold));
        auto* amount = new QLabel(QStringLiteral("LKR ") + fmtMoney(p.setupFee));
        amount->setObjectName(QStringLiteral("feeAmount"));
        amount->setTextFormat(Qt::PlainText);
        amount->setFont(pxFont(13, QFont::Bold));
        row->addWidget(name, 1);
        row->addWidget(amount);
        auto* gap = new QWidget;
        gap->setFixedHeight(14);
        m_done->addChild(gap);
        m_done->addChild(fee);
        auto* due = new QLabel(QStringLiteral("Sign in to pay the setup fee by bank transfer and upload your slip. It is due "
                                              "before activation."));
        due->setWordWrap(true);
        due->setAlignment(Qt::AlignCenter);
        due->setFont(pxFont(12));
        setTextColor(due, colors::grey);
        m_done->addChild(due);
        break;
    }
    auto* gap = new QWidget;
    gap->setFixedHeight(16);
    m_done->addChild(gap);
    auto* signIn = new PrimaryButton(QStringLiteral("Sign in"), QStringLiteral("Sign in"));
    signIn->setObjectName(QStringLiteral("signInButton"));
    signIn->setOnPressed([this] { toSignIn(); });
    m_done->addChild(signIn);
    m_views->addWidget(m_done);
    m_views->setCurrentWidget(m_done);
}

void RegisterPage::toSignIn()
{
    auto* nav = navigator();
    if (!nav)
        return;
    // After submission, the login page gets a notice and the trimmed username as typed. resetTo
    // replaces the page stack, so Back cannot return here.
    if (m_submitted) {
        nav->resetTo(new LoginPage(m_session, QStringLiteral("Registration submitted. Sign in to follow your approval."),
                                   m_inputs[QStringLiteral("username")]->text().trimmed()));
    } else if (!m_busy) {
        nav->resetTo(new LoginPage(m_session));
    }
}

bool RegisterPage::canPop()
{
    // After submission, Back leads to sign-in rather than back to the form. The move runs on the
    // next event-loop turn, after this refusal has been returned.
    if (m_submitted) {
        QTimer::singleShot(0, this, [this] { toSignIn(); });
        return false;
    }
    // The page can be closed only when no registration call is in flight.
    return !m_busy;
}

}
