#include "widgets/auth_card.h"

#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "toolkit/clock.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"
#include "widgets/form_page.h"
#include "widgets/paint_cache.h"
#include "widgets/pin_pad.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace vornix::ui {
namespace {

// Doubles each ampersand so a button shows it as text instead of reading it as a mnemonic marker,
// e.g. "Terms & Help" becomes "Terms && Help".
QString escapeMnemonic(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

// A left arrow drawn like the Material "arrow_back" icon, in navy.
QIcon backArrowIcon()
{
    // Drawn at 48 device pixels on a 24-unit grid scaled by 2, then tagged with ratio 2 so it
    // shows at 24 logical pixels, the icon size the back button sets.
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    QPen pen(colors::navy, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
    QPainterPath head;
    head.moveTo(11.5, 5.5);
    head.lineTo(5, 12);
    head.lineTo(11.5, 18.5);
    p.drawPath(head);
    p.end();
    pm.setDevicePixelRatio(2);
    return QIcon(pm);
}

// The white card: radius 16, thin light border and a soft shadow painted in its margin.
class AuthCard : public QWidget {
public:
    // Room kept around the white face for the painted shadow; the scaffold adds it to the card
    // layout's margins so children sit on the face.
    static constexpr int kShadow = 10;

    explicit AuthCard(QWidget* parent) : QWidget(parent) {}

    // Insets 10 at the sides, 5 at the top and 15 at the bottom, leaving more room below where the
    // shadow is shifted; a 400×300 widget gets a face from (10,5) to (390,285).
    static QRectF cardRect(const QRect& r) { return QRectF(r).adjusted(kShadow, kShadow / 2.0, -kShadow, -kShadow * 1.5); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // The white inside, clear of the rounded corners, hides the backdrop entirely.
        const QRect inside = cardRect(rect()).adjusted(6, 6, -6, -6).toAlignedRect();
        setProperty(kOpaqueRectProperty, inside);
    }

    void paintEvent(QPaintEvent* event) override
    {
        // The card repaints with every frame of the backdrop around it; the shadow layers are
        // drawn once per size and then copied, in bands (see CommNetwork::paintEvent).
        const qreal dpr = devicePixelRatioF();
        // A new widget size or a new device pixel ratio, such as on another screen, rebuilds the
        // cache; otherwise painting only copies it.
        if (m_cache.size() != size() * dpr)
            m_cache = renderBackground(size(), dpr);
        // Rectangle by rectangle of the repaint: around the opaque inside it is the rim only,
        // whose bounding box would be the whole card.
        QPainter p(this);
        constexpr int kBand = 64;
        for (const QRect& dirty : event->region()) {
            for (int y = dirty.top(); y <= dirty.bottom(); y += kBand) {
                // The last band of a dirty rectangle takes the remainder: a rectangle from y 0 to
                // 149 is copied as bands of 64, 64 and 22.
                const QRectF band(dirty.left(), y, dirty.width(), std::min(kBand, dirty.bottom() + 1 - y));
                // The source in the picture's own pixels, unrounded: at a fractional ratio a band's
                // edge falls inside a pixel, and a rounded source would shift the band's copy
                // against the picture by a pixel (a seam along the card's edge).
                p.drawPixmap(band, m_cache, QRectF(band.topLeft() * dpr, band.size() * dpr));
            }
        }
    }

private:
    // Paints shadow and face into a transparent pixmap in device pixels, so this runs once per
    // size and ratio, not per frame.
    static QPixmap renderBackground(QSize size, qreal dpr)
    {
        QPixmap pm(size * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF card = cardRect(QRect(QPoint(), size));
        // Stacked translucent outlines fake a blurred drop shadow without an offscreen pass.
        for (int i = kShadow; i >= 1; i -= 2) {
            // Each of the five layers (i = 10, 8, 6, 4, 2) is almost transparent, so the shade
            // builds up where they overlap near the face and fades outwards.
            p.setBrush(QColor(13, 45, 107, 5));
            // Each layer spreads i beyond the face on every side and is moved 4 down, with the
            // radius growing alongside it, so the shadow falls below the card.
            const QRectF r = card.adjusted(-i, -i + 4, i, i + 4);
            p.drawRoundedRect(r, 16 + i, 16 + i);
        }
        p.setBrush(Qt::white);
        p.setPen(QPen(colors::border, 1));
        // The half-pixel inset lays the 1-pixel border on whole pixels so it stays sharp.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.end();
        return pm;
    }

    QPixmap m_cache;
};

// The logo, the bold name and the tagline, centred, with 20 below them before the card.
QWidget* buildBrand(QWidget* parent)
{
    auto* brand = new QWidget(parent);
    brand->setObjectName(QStringLiteral("authBrand"));
    auto* column = layoutOn<QVBoxLayout>(brand, {0, 0, 0, 20}, 0);
    auto* logo = new BrandLogo(64, brand);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* name = textLabel(QStringLiteral("VORNIX"), pxFont(20, 800, 1.5), colors::navy,
                           {.name = "authBrandName", .parent = brand, .kind = LabelKind::cached});
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* tagline = textLabel(QStringLiteral("SMS GATEWAY PORTAL"), pxFont(11, QFont::Normal, 2.5), colors::grey,
                              {.name = "authBrandTagline", .parent = brand, .kind = LabelKind::cached});
    column->addWidget(tagline, 0, Qt::AlignHCenter);
    return brand;
}

}

// ---- AuthScaffold ----

AuthScaffold::AuthScaffold(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("authScaffold"));
    // The page colour fills the scaffold; the top bar gets the same palette so it blends into the
    // page.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colors::page);
    setPalette(pal);

    auto* root = layoutOn<QVBoxLayout>(this, {}, 0);

    m_topBar = new QWidget(this);
    m_topBar->setObjectName(QStringLiteral("authTopBar"));
    m_topBar->setAutoFillBackground(true);
    m_topBar->setPalette(pal);
    m_topBar->setFixedHeight(56);
    auto* bar = new QHBoxLayout(m_topBar);
    bar->setContentsMargins(8, 4, 8, 4);
    m_back = new QToolButton(m_topBar);
    m_back->setObjectName(QStringLiteral("authBackButton"));
    m_back->setIcon(backArrowIcon());
    m_back->setIconSize(QSize(24, 24));
    m_back->setAutoRaise(true);
    setRole(m_back, "text");
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setFixedSize(44, 44);
    m_back->setCursor(Qt::PointingHandCursor);
    // The handler is read at click time, so a later setOnBack replaces it without reconnecting.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_topBar->hide();
    root->addWidget(m_topBar);

    // Handed the scroll area as its content below; the scroll area, its viewport and the inner
    // widget all stay unfilled so the backdrop shows through.
    m_background = new NetworkBackground(this);
    root->addWidget(m_background, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("authScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("authScrollContent"));
    inner->setAutoFillBackground(false);
    auto* innerLayout = m_innerLayout = new QVBoxLayout(inner);
    innerLayout->setContentsMargins(16, 24, 16, 24);
    innerLayout->setSpacing(0);
    // The column is centred by this space above it, set from the content's height when the
    // viewport changes size; a box that appears later grows the card downwards, so the card's
    // top does not jump (an even split of the free space would move it up by half the box).
    m_topSpace = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    innerLayout->addSpacerItem(m_topSpace);

    auto* column = m_column = new QWidget(inner);
    column->setObjectName(QStringLiteral("authColumn"));
    column->setMaximumWidth(kMaxColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* columnLayout = layoutOn<QVBoxLayout>(column, {}, 0);
    columnLayout->addWidget(buildBrand(column));

    m_card = new AuthCard(column);
    m_card->setObjectName(QStringLiteral("authCard"));
    m_cardLayout = new QVBoxLayout(m_card);
    const int s = AuthCard::kShadow;
    // Shadow room plus padding: with kShadow 10 the margins are 34, 31, 34 and 39, matching the
    // uneven insets of cardRect.
    m_cardLayout->setContentsMargins(s + 24, s / 2 + 26, s + 24, int(s * 1.5) + 24);
    m_cardLayout->setSpacing(14);

    auto* header = new QWidget(m_card);
    header->setObjectName(QStringLiteral("authHeader"));
    auto* headerLayout = layoutOn<QVBoxLayout>(header, {0, 0, 0, 10}, 4);
    m_title = textLabel({}, pxFont(20, QFont::Bold), colors::navy,
                        {.name = "authTitle", .wrap = true, .parent = header, .kind = LabelKind::cached});
    m_subtitle = textLabel({}, pxFont(13.5), colors::grey,
                           {.name = "authSubtitle", .wrap = true, .parent = header, .kind = LabelKind::cached});
    auto* accent = new QWidget(header);
    accent->setObjectName(QStringLiteral("authAccent"));
    accent->setFixedSize(36, 3);
    accent->setAutoFillBackground(true);
    QPalette accentPal = accent->palette();
    accentPal.setColor(QPalette::Window, colors::primary);
    accent->setPalette(accentPal);
    headerLayout->addWidget(m_title);
    headerLayout->addWidget(m_subtitle);
    headerLayout->addSpacing(10);
    headerLayout->addWidget(accent);
    m_cardLayout->addWidget(header);
    columnLayout->addWidget(m_card);

    m_footer = textLabel(
        {}, pxFont(11.5), colors::grey,
        {.name = "authFooter", .align = Qt::AlignHCenter, .parent = column, .kind = LabelKind::cached});
    columnLayout->addSpacing(6);
    columnLayout->addWidget(m_footer);

    // The column takes the width up to its cap; the side stretches share what is left.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(column, 1000);
    row->addStretch(1);
    innerLayout->addLayout(row);
    // Takes whatever height the top spacer and the column leave, so the column stays pinned just
    // under the spacer.
    innerLayout->addStretch(1);
    m_scroll->setWidget(inner);
    inner->setAutoFillBackground(false);  // setWidget turns it on; the backdrop must show through
    m_background->setContent(m_scroll);
    // Viewport resizes are watched so the column can be re-centred (see eventFilter).
    m_scroll->viewport()->installEventFilter(this);

    setTitle(title);
    setSubtitle(subtitle);
    updateFooter();
}

// Rows go below the header in call order, 14 apart.
void AuthScaffold::addChild(QWidget* child) { m_cardLayout->addWidget(child); }

void AuthScaffold::setTitle(const QString& title) { m_title->setText(title); }

void AuthScaffold::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle hides its label so it leaves no gap in the header.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void AuthScaffold::setOnBack(std::function<void()> onBack)
{
    m_onBack = std::move(onBack);
    // An empty function hides the bar again.
    m_topBar->setVisible(bool(m_onBack));
}

void AuthScaffold::updateFooter()
{
    // Called again on every show, so a scaffold kept alive across a year change shows the current
    // year.
    m_footer->setText(QStringLiteral("© %1 VORNIX").arg(toolkit::Clock::now().date().year()));
}

void AuthScaffold::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateFooter();
    // The top space is recomputed on show as well as on viewport resizes, as the content may have
    // changed while hidden.
    placeColumn();
}

void AuthScaffold::mousePressEvent(QMouseEvent* event)
{
    // A tap outside the inputs (that no control took) puts the keyboard away.
    dropKeyboardFocus(this);
    QWidget::mousePressEvent(event);
}

bool AuthScaffold::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport's own resize triggers placement; the event is always passed on.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placeColumn();
    return QWidget::eventFilter(watched, event);
}

// Measures the column at the width it will get, so wrapped labels count at their real height.
// Example: viewport 800 high, margins 24 and 24, content 500 gives a top of (800 − 48 − 500) / 2 =
// 126; content taller than the free space gives 0 and the page scrolls.
void AuthScaffold::placeColumn()
{
    const QMargins m = m_innerLayout->contentsMargins();
    const QSize viewport = m_scroll->viewport()->size();
    const int columnWidth = std::min(kMaxColumnWidth, std::max(0, viewport.width() - m.left() - m.right()));
    QLayout* columnLayout = m_column->layout();
    const int content = columnLayout->hasHeightForWidth() ? columnLayout->totalHeightForWidth(columnWidth)
                                                           : m_column->sizeHint().height();
    const int top = std::max(0, (viewport.height() - m.top() - m.bottom() - content) / 2);
    // An unchanged height returns before invalidating, so resizes that leave the spacer as it is
    // cause no relayout.
    if (top == m_topSpace->sizeHint().height())
        return;
    // changeSize alone does not tell the layout, hence the invalidate.
    m_topSpace->changeSize(0, top, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_innerLayout->invalidate();
}

// ---- LabeledField ----

LabeledField::LabeledField(const QString& label, QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(QStringLiteral("labeledField"));
    auto* column = layoutOn<QVBoxLayout>(this, {}, 6);
    m_caption = textLabel({}, pxFont(11, QFont::DemiBold, 1.5), colors::slate,
                          {.name = "labeledFieldCaption", .parent = this, .kind = LabelKind::cached});
    column->addWidget(m_caption);
    // Without a child the field shows only its caption; setLabel then names no control.
    if (child)
        column->addWidget(child);
    setLabel(label);
}

namespace {

// The editable widget kinds that count as a field's input.
bool isInput(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
        || qobject_cast<const QComboBox*>(w);
}

// The control readers reach for the field: the child, or the input inside a child that holds
// the input with lines of its own (a hint, a counter).
QWidget* namedControl(QWidget* child)
{
    // A child that is itself an input or takes focus is named as it is. Only an unfocusable
    // wrapper is searched, and the first input in findChildren's order gets the name; a wrapper
    // holding no input keeps the name itself.
    if (!child || isInput(child) || child->focusPolicy() != Qt::NoFocus)
        return child;
    for (QWidget* w : child->findChildren<QWidget*>())
        if (isInput(w))
            return w;
    return child;
}

}

void LabeledField::setLabel(const QString& label)
{
    // Readers hear the label as given while the caption shows it upper-cased, e.g. "Phone number"
    // over "PHONE NUMBER".
    m_caption->setText(label.toUpper());
    if (QWidget* control = namedControl(m_child))
        control->setAccessibleName(label);
}

// ---- AlertBox ----

namespace {
// Gap below the box kept inside the widget: added to the bottom margin and cut from the painted
// box, so the alert brings its own spacing to the next row.
constexpr int kAlertGapBelow = 20;
}

AlertBox::AlertBox(bool success, const QString& message, const QString& title, QWidget* parent)
    : QWidget(parent), m_success(success)
{
    setObjectName(QStringLiteral("alertBox"));
    toolkit::Accessibility::setRole(this, QAccessible::AlertMessage);
    auto* column = layoutOn<QVBoxLayout>(this, {14, 11, 14, 11 + kAlertGapBelow}, 3);
    m_title = textLabel({}, pxFont(13, QFont::DemiBold), {},
                        {.name = "alertTitle", .wrap = true, .parent = this, .kind = LabelKind::cached});
    m_message = textLabel({}, pxFont(13), {},
                          {.name = "alertMessage", .wrap = true, .parent = this, .kind = LabelKind::cached});
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_title);
    column->addWidget(m_message);
    setTitle(title);
    setMessage(message);
    applyColors();
}

void AlertBox::setSuccess(bool success)
{
    m_success = success;
    applyColors();
}

void AlertBox::setMessage(const QString& message)
{
    m_message->setText(message);
    // Clearing forgets the spoken text, so the same message set again later is announced again. A
    // message set while hidden waits for showEvent.
    if (message.isEmpty())
        m_spoken.clear();
    else if (isVisible())
        speak();
}

void AlertBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    speak();
}

// Readers hear each new message once, as it shows.
void AlertBox::speak()
{
    const QString text = m_message->text();
    // Setting the same text a second time, e.g. after a repeated failure, is not announced twice.
    if (text.isEmpty() || text == m_spoken)
        return;
    m_spoken = text;
    // With a title the announcement reads "Title. message".
    toolkit::Accessibility::announce(this, m_title->text().isEmpty() ? text : m_title->text() + QStringLiteral(". ") + text);
}

void AlertBox::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

// The success state picks the first colour of each pair, failure the second.
QColor AlertBox::textColor() const { return m_success ? QColor(0x15, 0x80, 0x3D) : QColor(0xB9, 0x1C, 0x1C); }
QColor AlertBox::backgroundColor() const { return m_success ? QColor(0xF0, 0xFD, 0xF4) : QColor(0xFE, 0xF2, 0xF2); }
QColor AlertBox::borderColor() const { return m_success ? QColor(0xBB, 0xF7, 0xD0) : QColor(0xFE, 0xCA, 0xCA); }

void AlertBox::applyColors()
{
    setTextColor(m_title, textColor());
    // Only the labels are recoloured here; fill and border are read from m_success at paint time,
    // which update() triggers.
    setTextColor(m_message, textColor());
    update();
}

void AlertBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kAlertGapBelow);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(backgroundColor());
    p.drawRoundedRect(box, 8, 8);
}

// ---- PrimaryButton ----

PrimaryButton::PrimaryButton(const QString& label, const QString& busyLabel, QWidget* parent)
    : QPushButton(parent), m_label(label), m_busyLabel(busyLabel)
{
    setObjectName(QStringLiteral("primaryButton"));
    setRole(this, "primary");
    setFont(pxFont(14.5, QFont::DemiBold));
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Checked again at click time, so a click that slips in while busy or without a handler does
    // nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_onPressed)
            m_onPressed();
    });
    refresh();
}

void PrimaryButton::setLabel(const QString& label)
{
    m_label = label;
    refresh();
}

void PrimaryButton::setBusyLabel(const QString& busyLabel)
{
    m_busyLabel = busyLabel;
    refresh();
}

void PrimaryButton::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void PrimaryButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    // A handler can enable the button, so the state is recomputed.
    refresh();
}

void PrimaryButton::setIconName(const QString& name)
{
    m_iconName = name;
    setIconSize(QSize(18, 18));
    // The spinner is made with the first icon name; a button without an icon shows no spinner
    // while busy, as placeSpinner returns early.
    if (!m_spinner) {
        m_spinner = new BusySpinner(16, 2, colors::onDark, this);
        m_spinner->setObjectName(QStringLiteral("buttonSpinner"));
        m_spinner->hide();
    }
    refresh();
}

void PrimaryButton::setColour(const QColor& colour)
{
    // The same colour returns early, sparing a style sheet rebuild.
    if (colour == m_colour)
        return;
    m_colour = colour;
    // Off the theme's role, whose hover and pressed shades are navy's.
    setRole(this, "");
    // The disabled state keeps the colour at 75% opacity.
    setStyleSheet(StyleSheet(u"QPushButton").background(colour).color(colors::onDark).add(u"border: none").radius(12)
                      .add(u"padding: 0 16px")
                      .rule(u"QPushButton:disabled").background(withOpacity(colour, 0.75)).color(colors::onDark));
}

void PrimaryButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    placeSpinner();
}

void PrimaryButton::refresh()
{
    setText(escapeMnemonic(m_busy ? m_busyLabel : m_label));
    const bool enabled = !m_busy && bool(m_onPressed);
    // Disabled with the focus, a button hands it to the next control: it takes it back when it
    // can be pressed again, unless the user has moved it since.
    if (!enabled && hasFocus()) {
        setEnabled(false);
        // Remembers where focus went after disabling, to tell later whether the user moved it.
        m_focusHeldBy = QApplication::focusWidget();
        m_focusLent = true;
    } else {
        setEnabled(enabled);
    }
    if (enabled && m_focusLent) {
        m_focusLent = false;
        QWidget* now = QApplication::focusWidget();
        // Focus comes back only if the button is visible and focus is now nowhere or still on the
        // widget that took it over; a user who clicked elsewhere keeps their choice.
        if (isVisible() && (!now || now == m_focusHeldBy))
            setFocus(Qt::OtherFocusReason);
    }
    if (!m_iconName.isEmpty())
        setIcon(m_busy ? QIcon() : toolkit::Icons::icon(m_iconName, colors::onDark));
    placeSpinner();
}

void PrimaryButton::placeSpinner()
{
    if (!m_spinner)
        return;
    // Just before the centred busy label.
    const int textWidth = fontMetrics().horizontalAdvance(m_busyLabel);
    // Example: width 300 and a busy label 100 wide give x = (300 − 100) / 2 − 26 = 74, never less
    // than 8; y centres the 16-pixel spinner.
    m_spinner->move(std::max(8, (width() - textWidth) / 2 - 26), (height() - 16) / 2);
    m_spinner->setVisible(m_busy);
}

}
