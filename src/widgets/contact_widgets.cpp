/*
 * Builds the shared pieces of the contact pages and the helpers that feed them. A delete prompt, a
 * form sheet and a file pick all run as coroutines through the window's overlay host. Refusals and
 * outcomes come back as values or as red or green results at the window's foot. The painted
 * buttons, tile, pick box and empty-state note keep their look in their own members and repaint on
 * change. ContactListModel keeps the loaded contacts and, through filterContacts, a list of
 * indexes into them for the shown rows. It reads ticks from a ContactSelection it does not own, so
 * selectionChanged must follow each change to that selection. formErrors splits a failed save into
 * messages per field key and messages for the form's box.
 */
#include "widgets/contact_widgets.h"

#include "data/api_client.h"
#include "platform/async.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/overlay_host.h"
#include "toolkit/wrap_label.h"
#include "widgets/auth_card.h"
#include "widgets/dashboard/common.h"
#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/sms_widgets.h"
#include "widgets/theme.h"
#include "widgets/upload_picker.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vornix::ui {
namespace {

// kRed and kGreen colour the delete icon and the result bars; kDisabled fills an inactive
// GradientButton; kTitle colours headings and the pick box's first line.
const QColor kRed{0xDC, 0x26, 0x26};
const QColor kGreen{0x16, 0xA3, 0x4A};
const QColor kDisabled{0xD1, 0xD5, 0xDB};
const QColor kTitle{0x0F, 0x17, 0x2A};

// Spreads the stops evenly from 0 to 1: three colours sit at 0, 0.5 and 1, and one colour gives a
// single stop at 0. An empty list sets no stop.
QLinearGradient gradient(const QPointF& from, const QPointF& to, const QList<QColor>& colors)
{
    QLinearGradient g(from, to);
    const int n = int(colors.size());
    for (int i = 0; i < n; ++i)
        g.setColorAt(n == 1 ? 0.0 : double(i) / (n - 1), colors[i]);
    return g;
}

}

// ---------------------------------------------------------------- confirmDelete

QCoro::Task<bool> confirmDelete(QWidget* context, QString message, QString title, QString action, QString icon)
{
    // Without an overlay host nothing is built and the answer is false, as for Cancel.
    auto* host = toolkit::OverlayHost::of(context);
    if (!host)
        co_return false;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDelete"));
    auto* layout = layoutOn<QVBoxLayout>(content, {24, 22, 20, 14}, 12);
    if (!icon.isEmpty()) {
        auto* badge = new QLabel;
        badge->setObjectName(QStringLiteral("confirmIcon"));
        badge->setFixedSize(48, 48);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(toolkit::Icons::pixmap(icon, 26, kRed, badge->devicePixelRatioF()));
        badge->setStyleSheet(QStringLiteral("background: #FEE2E2; border-radius: 14px;"));
        layout->addWidget(badge);
    }
    // The texts wrap inside a long word too (a name without blanks): the dialog keeps its width.
    auto* heading = new toolkit::WrapLabel(title);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    heading->setFont(pxFont(18, QFont::Bold));
    setTextColor(heading, kTitle);
    auto* text = new toolkit::WrapLabel(message);
    text->setObjectName(QStringLiteral("confirmMessage"));
    text->setFont(pxFont(14));
    setTextColor(text, colors::slate);
    layout->addWidget(heading);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    setRole(cancel, "text");
    cancel->setCursor(Qt::PointingHandCursor);
    // Doubles each '&' so the button shows it as text instead of taking it as a mnemonic: "Save &
    // close" becomes "Save && close".
    auto* ok = new QPushButton(QString(action).replace(u'&', QStringLiteral("&&")));
    ok->setObjectName(QStringLiteral("confirmAction"));
    ok->setCursor(Qt::PointingHandCursor);
    ok->setStyleSheet(QStringLiteral("QPushButton { background: #DC2626; color: white; border: none; border-radius: 10px;"
                                     " padding: 9px 18px; font-weight: 600; }"
                                     "QPushButton:hover { background: #B91C1C; }"));
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    // Enter presses the focused button, as in a dialog: the question opens on "Cancel".
    cancel->setAutoDefault(true);
    ok->setAutoDefault(true);
    // The value given to closeOverlay becomes the dialog's outcome, which the last line turns into
    // the answer.
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { toolkit::closeOverlay(content, false); });
    QObject::connect(ok, &QPushButton::clicked, content, [content] { toolkit::closeOverlay(content, true); });

    toolkit::DialogOptions options;
    options.maxWidth = 420;
    // Opening on Cancel makes a bare Enter decline, together with the auto-default buttons above.
    options.focus = cancel;
    const toolkit::Outcome outcome = co_await host->showDialog(content, options);
    // An empty outcome (a dismissal that carries no value) and a false value both give false.
    co_return outcome && outcome->toBool();
}

// ---------------------------------------------------------------- form sheet

FormSheet::FormSheet(const QString& title, QWidget* form, QWidget* parent)
    : QWidget(parent)
    , m_form(form)
{
    setObjectName(QStringLiteral("formSheet"));
    auto* layout = layoutOn<QVBoxLayout>(this, {20, 18, 20, 20}, 12);
    auto* header = nestedLayout<QHBoxLayout>(8);
    // The title wraps and takes the header's stretch, so the cross stays at the top right.
    auto* heading = textLabel(title, pxFont(19, QFont::Bold), kTitle,
                              {.name = "formSheetTitle", .wrap = true, .kind = LabelKind::fixed});
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("formSheetClose"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setIcon(toolkit::Icons::icon(u"close", colors::grey));
    m_close->setIconSize(QSize(22, 22));
    header->addWidget(heading, 1);
    header->addWidget(m_close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addWidget(form);
    // The check repeats the busy rule for the cross, beside the disabled state that setBusy gives
    // it.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (!m_busy)
            toolkit::closeOverlay(this);
    });
}

// The overlay lookup can find none; then only the cross and m_busy change.
void FormSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_close->setEnabled(!busy);
    if (auto* overlay = toolkit::Overlay::of(this))
        overlay->setDismissible(!busy, !busy);
}

FormSheet* FormSheet::of(const QWidget* inside)
{
    // The walk starts at the parent, so a FormSheet passed in itself is not returned; a null
    // `inside` gives null.
    for (QWidget* w = inside ? inside->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* sheet = qobject_cast<FormSheet*>(w))
            return sheet;
    return nullptr;
}

QCoro::Task<toolkit::Outcome> showFormSheet(QWidget* context, QWidget* form, QString title)
{
    auto* host = toolkit::OverlayHost::of(context);
    if (!host) {
        // The form is deleted on this path, so a caller must not use it after an empty outcome
        // from a missing host.
        delete form;
        co_return std::nullopt;
    }
    toolkit::SheetOptions options;
    // A factor of 1.0 lets the sheet grow to the window's full height.
    options.maxHeightFactor = 1.0;
    // The form's focus proxy, which may be null, gets the focus when the sheet opens.
    options.focus = form->focusProxy();
    co_return co_await host->showSheet(new FormSheet(title, form), options);
}

// ---------------------------------------------------------------- pickContactFile

namespace {
// QStringList::contains compares case-sensitively by default, so the extension must match one of
// these exact strings.
QStringList contactFileExtensions() { return {QStringLiteral("csv"), QStringLiteral("txt")}; }
}

QCoro::Task<std::optional<data::PickedUpload>> pickContactFile(QWidget* context)
{
    // The guard turns null if the context is destroyed while the picker is awaited; stillShown
    // checks it before any result is shown.
    QPointer<QWidget> ctx(context);
    std::optional<PickedFile> picked;
    try {
        picked = co_await UploadPicker::instance().pick(ctx, UploadSource::files, contactFileExtensions(),
                                                        kContactFileMaxBytes);
    } catch (...) {
        if (stillShown(ctx))
            contactResult(ctx, QStringLiteral("Couldn't open that file."), true);
        co_return std::nullopt;
    }
    // A cancelled pick, or a context no longer shown, gives none without a message.
    if (!picked || !stillShown(ctx))
        co_return std::nullopt;
    if (!contactFileExtensions().contains(picked->file.extension())) {
        contactResult(ctx, QStringLiteral("Choose a .CSV or .TXT file."), true);
        co_return std::nullopt;
    }
    // The limit is 2 × 1024 × 1024 = 2,097,152 bytes, so a file of 2,097,153 bytes is refused, as
    // is one the picker flagged.
    if (picked->tooLarge || picked->size > kContactFileMaxBytes) {
        contactResult(ctx, QStringLiteral("That file is over 2 MB."), true);
        co_return std::nullopt;
    }
    co_return std::move(picked->file);
}

// ---------------------------------------------------------------- FilePickBox

FilePickBox::FilePickBox(const QString& hint, QWidget* parent)
    : QAbstractButton(parent)
    , m_hint(hint)
{
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets Tab reach the box, and paintEvent thickens the border while it has focus.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(firstLine());
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Without a pick action a click does nothing.
        if (m_onPick)
            m_onPick();
    });
}

void FilePickBox::setPicked(std::optional<data::PickedUpload> picked)
{
    // Passing none returns the box to its prompt; the accessible name and the painting follow the
    // new state.
    m_picked = std::move(picked);
    setAccessibleName(firstLine());
    update();
}

void FilePickBox::setOnPick(std::function<void()> onPick) { m_onPick = std::move(onPick); }

QString FilePickBox::firstLine() const
{
    return m_picked ? m_picked->name : QStringLiteral("Tap to choose a .CSV file");
}

QString FilePickBox::secondLine() const
{
    return m_picked ? m_picked->sizeLabel() + QStringLiteral(" · tap to change") : m_hint;
}

QSize FilePickBox::sizeHint() const { return {300, 116}; }

void FilePickBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool picked = m_picked.has_value();
    // The inset is half of the 1.5 px border, so the normal stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.setPen(QPen(picked ? QColor(0xA5, 0xB4, 0xFC) : QColor(0xD1, 0xD5, 0xDB), hasFocus() ? 2.0 : 1.5));
    p.setBrush(picked ? QColor(0xEE, 0xF2, 0xFF) : QColor(0xF9, 0xFA, 0xFB));
    p.drawRoundedRect(box, 18, 18);

    const QColor iconColor = picked ? QColor(0x4F, 0x46, 0xE5) : QColor(0x6B, 0x72, 0x80);
    // Centres an 86 px block (icon and two text lines); at the hinted height of 116 the top is
    // (116 - 86) / 2 = 15, and it never goes above 12.
    const int top = std::max(12, (height() - 86) / 2);
    p.drawPixmap((width() - 34) / 2, top, toolkit::Icons::pixmap(picked ? u"description" : u"cloud_upload", 34,
                                                                 iconColor, devicePixelRatioF()));
    // The text starts 40 px below the icon's top (34 px icon, 6 px gap), with 16 px side margins.
    const QRect textRect(16, top + 40, width() - 32, 22);
    p.setFont(pxFont(14, QFont::Bold));
    p.setPen(kTitle);
    // Middle elision keeps both the start and the extension of a long file name.
    p.drawText(textRect, Qt::AlignCenter, p.fontMetrics().elidedText(firstLine(), Qt::ElideMiddle, textRect.width()));
    p.setFont(pxFont(12));
    p.setPen(colors::grey);
    const QRect subRect = textRect.translated(0, 22);
    p.drawText(subRect, Qt::AlignCenter, p.fontMetrics().elidedText(secondLine(), Qt::ElideRight, subRect.width()));
}

// ---------------------------------------------------------------- DangerIconButton

DangerIconButton::DangerIconButton(const QString& tooltip, const QString& icon, const QColor& color, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_color(color)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(38, 38);
    // WA_Hover makes Qt repaint on mouse enter and leave, which the hover fill needs.
    setAttribute(Qt::WA_Hover);
}

void DangerIconButton::paint(QPainter& p, const QRectF& rect, const QString& icon, const QColor& color, bool hovered)
{
    // save and restore leave the caller's painter as it was, which delegates that paint their rows
    // rely on.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withOpacity(color, 0.2), 1));
    p.setBrush(hovered ? withOpacity(color, 0.08) : QColor(Qt::transparent));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    // A painter without a device draws the icon at a pixel ratio of 1.
    const QPixmap pm = toolkit::Icons::pixmap(icon, 18, color, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    // Centres the 18 px icon by shifting half its size, 9 px, from the rectangle's centre.
    p.drawPixmap(QPointF(rect.center().x() - 9, rect.center().y() - 9), pm);
    p.restore();
}

void DangerIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // A pressed button shows the hover fill too.
    paint(p, rect(), m_icon, m_color, underMouse() || isDown());
}

// ---------------------------------------------------------------- GradientButton

GradientButton::GradientButton(const QString& label, const QString& icon, QList<QColor> colors, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(label)
    , m_icon(icon)
    , m_colors(std::move(colors))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    // The shadow takes the last gradient colour at 28% opacity, or black for an empty list.
    shadow->setColor(withOpacity(m_colors.isEmpty() ? QColor(Qt::black) : m_colors.last(), 0.28));
    setGraphicsEffect(shadow);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // isActive is checked again because a click could still arrive through code while the
        // action is empty or the button busy.
        if (isActive())
            m_onPressed();
    });
    // Sets the first enabled state: without an action the button starts disabled.
    refresh();
}

void GradientButton::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    refresh();
}

void GradientButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    refresh();
}

void GradientButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    refresh();
}

bool GradientButton::isActive() const { return bool(m_onPressed) && !m_busy; }

QSize GradientButton::sizeHint() const
{
    const QFontMetrics fm(pxFont(14, QFont::Bold));
    // Text width plus 18 px icon, 8 px gap and 40 px padding, at least 120: a 100 px label gives
    // 166.
    return {std::max(120, fm.horizontalAdvance(m_label) + 18 + 8 + 40), 50};
}

QSize GradientButton::minimumSizeHint() const { return {80, 50}; }

void GradientButton::refresh()
{
    // Busy or without an action, the button takes no clicks and no focus.
    setEnabled(isActive());
    setAccessibleName(m_label);
    if (auto* shadow = graphicsEffect())
        shadow->setEnabled(isActive());
    // The spinner runs only while busy, visible and motion is not reduced; with reduced motion a
    // busy button shows a still arc at the last angle.
    const bool spin = m_busy && isVisible() && !toolkit::Motion::reduced();
    if (spin && !m_spinner) {
        // One turn each 900 ms, looping without end (-1); each value stores the angle and
        // repaints.
        m_spinner = new QVariantAnimation(this);
        m_spinner->setStartValue(0.0);
        m_spinner->setEndValue(360.0);
        m_spinner->setDuration(900);
        m_spinner->setLoopCount(-1);
        connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_spin = v.toReal();
            update();
        });
        m_spinner->start();
    } else if (!spin && m_spinner) {
        m_spinner->stop();
        m_spinner->deleteLater();
        // Cleared so the next busy phase creates a fresh animation; m_spin keeps its last angle.
        m_spinner = nullptr;
    }
    // A new label changes sizeHint, so the layout is told.
    updateGeometry();
    update();
}

void GradientButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // Hiding stops the spinner and showing restarts it, since refresh reads isVisible.
    refresh();
}

void GradientButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    refresh();
}

void GradientButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    if (isActive())
        p.fillPath(shape, gradient(box.topLeft(), box.topRight(), m_colors));
    else
        p.fillPath(shape, kDisabled);
    if (hasFocus() && isActive()) {
        p.setPen(QPen(withOpacity(Qt::white, 0.7), 2));
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 12, 12);
    }

    const QFont font = pxFont(14, QFont::Bold);
    const QFontMetrics fm(font);
    // The spinner's box ends at 15 px and the icon at 18 px. At a width of 300 and idle, room is
    // 300 - 24 - 18 - 8 = 250 px for the label.
    const int lead = m_busy ? 16 : 18;
    const int room = std::max(0, width() - 24 - lead - 8);
    const QString text = fm.elidedText(m_label, Qt::ElideRight, room);
    const int w = lead + 8 + fm.horizontalAdvance(text);
    // The icon and label are centred as one group of width w.
    const int x = (width() - w) / 2;
    const int cy = height() / 2;
    if (m_busy) {
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF arc(x + 1, cy - 7, 14, 14);
        // Angles are in sixteenths of a degree; the start moves by -m_spin, and the 270° sweep
        // leaves a quarter open.
        p.drawArc(arc, int(-m_spin * 16), 270 * 16);
    } else {
        p.drawPixmap(x, cy - 9, toolkit::Icons::pixmap(m_icon, 18, Qt::white, devicePixelRatioF()));
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(x + lead + 8, 0, width() - x - lead - 8, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

// ---------------------------------------------------------------- GradientTile

GradientTile::GradientTile(const QString& icon, QList<QColor> colors, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_colors(std::move(colors))
{
    setFixedSize(size, size);
}

void GradientTile::paint(QPainter& p, const QRectF& rect, const QString& icon, const QList<QColor>& colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Corners scale with the size: 0.3 × 42 gives a 12.6 px radius.
    const double r = 0.3 * rect.width();
    shape.addRoundedRect(rect, r, r);
    p.fillPath(shape, gradient(rect.topLeft(), rect.bottomRight(), colors));
    // A 42 px tile gets a 0.42 × 42 = 17.64, rounded to 18, px icon, centred by half that size.
    const int iconPx = int(std::lround(0.42 * rect.width()));
    const QPixmap pm = toolkit::Icons::pixmap(icon, iconPx, Qt::white, p.device() ? p.device()->devicePixelRatioF() : 1.0);
    p.drawPixmap(QPointF(rect.center().x() - iconPx / 2.0, rect.center().y() - iconPx / 2.0), pm);
    p.restore();
}

void GradientTile::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), m_icon, m_colors);
}

// ---------------------------------------------------------------- EmptyNote

EmptyNote::Look EmptyNote::line(int margin)
{
    // iconPx 0 leaves out the icon label; titlePx keeps its default 0, so there is no title
    // either.
    return {.iconPx = 0, .textPx = 13, .textColour = colors::grey, .margins = {0, margin, 0, margin}};
}

EmptyNote::Look EmptyNote::panel(const QColor& iconColour, double titlePx, int spacing, int iconPx, int padding)
{
    // The panel kit's labels: the panel's padding bounds them.
    return {.iconPx = iconPx, .iconColour = iconColour, .titlePx = titlePx, .textPx = 13, .textColour = colors::grey,
            .textAlign = Qt::AlignHCenter, .margins = {}, .spacing = spacing, .panelPadding = padding,
            .kind = LabelKind::bounded};
}

EmptyNote::EmptyNote(const QString& icon, const QString& text, QWidget* parent)
    : EmptyNote(icon, QString(), text, Look{}, parent)
{
}

EmptyNote::EmptyNote(const QString& icon, const QString& title, const QString& text, const Look& look,
                     QWidget* parent)
    : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("emptyNote"));
    m_column = layoutOn<QVBoxLayout>(this, look.margins, look.spacing);
    // With padding the note's content moves into a DashPanel: icon, title, text and column() all
    // use the panel's layout, which gets the note's spacing.
    if (look.panelPadding > 0) {
        auto* panel = new DashPanel(look.panelPadding);
        m_column->addWidget(panel);
        m_column = panel->contentLayout();
        m_column->setSpacing(look.spacing);
    }
    // The icon label exists only for a positive size; set then skips it.
    if (look.iconPx > 0) {
        m_icon = new QLabel;
        m_icon->setAlignment(Qt::AlignCenter);
        m_column->addWidget(m_icon);
    }
    // Without a title label setTitle does nothing and title() gives an empty string.
    if (look.titlePx > 0) {
        m_title = textLabel(title, pxFont(look.titlePx, QFont::Bold), colors::nearBlack,
                            {.name = "emptyNoteTitle", .align = look.titleSpans ? Qt::AlignHCenter : Qt::Alignment(),
                             .kind = look.kind});
        // A spanning title fills the column and centres its text; otherwise the layout centres the
        // label at its own width.
        m_column->addWidget(m_title, 0, look.titleSpans ? Qt::Alignment() : Qt::AlignHCenter);
    }
    // The text line is created empty; the constructor's call to set fills it.
    m_text = textLabel(QString(), pxFont(look.textPx), look.textColour,
                       {.name = "emptyNoteText", .wrap = true, .align = look.textAlign, .kind = look.kind});
    m_column->addWidget(m_text);
    set(icon, text);
}

void EmptyNote::set(const QString& icon, const QString& text)
{
    m_iconName = icon;
    if (m_icon)
        toolkit::Icons::apply(m_icon, icon, m_look.iconPx, m_look.iconColour);
    m_text->setText(text);
}

void EmptyNote::setTitle(const QString& title)
{
    if (m_title)
        m_title->setText(title);
}

void EmptyNote::setText(const QString& text) { m_text->setText(text); }

QString EmptyNote::title() const { return m_title ? m_title->text() : QString(); }

QString EmptyNote::text() const { return m_text->text(); }

// ---------------------------------------------------------------- results

void contactResult(const QWidget* context, const QString& message, bool error)
{
    auto* host = toolkit::OverlayHost::of(context);
    if (!host)
        return;
    // Hiding the current message first lets the new one replace it.
    host->hideMessage();
    toolkit::MessageOptions options;
    options.background = error ? kRed : kGreen;
    // Errors stay 5 s, successes 4 s.
    options.durationMs = error ? 5000 : 4000;
    platform::fireAndForget(
        [](QPointer<toolkit::OverlayHost> h, QString text, toolkit::MessageOptions o) -> QCoro::Task<void> {
            if (h)
                co_await h->showMessage(text, o);
        }(host, message, options),
        "result message");
}

// ---------------------------------------------------------------- contact lists

QList<int> filterContacts(const QList<data::Contact>& contacts, const QString& search)
{
    // Surrounding blanks are ignored: " 555 " matches "+15551234" by plain, case-sensitive
    // substring.
    const QString needle = search.trimmed();
    QList<int> rows;
    rows.reserve(contacts.size());
    for (int i = 0; i < contacts.size(); ++i)
        if (needle.isEmpty() || contacts[i].phoneNumber.contains(needle))
            rows.append(i);
    // The result holds indexes into `contacts`, not copies.
    return rows;
}

void ContactSelection::add(qint64 id)
{
    // An id already ticked is ignored, so the order holds each id once.
    if (!m_set.contains(id)) {
        m_set.insert(id);
        m_order.append(id);
    }
}

void ContactSelection::reserve(qsizetype count)
{
    m_set.reserve(count);
    m_order.reserve(count);
}

void ContactSelection::remove(qint64 id)
{
    // The list is searched only when the set held the id.
    if (m_set.remove(id))
        m_order.removeOne(id);
}

void ContactSelection::clear()
{
    m_order.clear();
    m_set.clear();
}

void ContactSelection::keepOnly(const QList<data::Contact>& contacts)
{
    QSet<qint64> loaded;
    loaded.reserve(contacts.size());
    for (const data::Contact& c : contacts)
        loaded.insert(c.id);
    // Both members drop the same ids, so the set and the list stay in step; the kept ids stay in
    // ticking order.
    m_order.removeIf([&](qint64 id) { return !loaded.contains(id); });
    m_set.intersect(loaded);
}

ContactListModel::ContactListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ContactListModel::set(const QList<data::Contact>& contacts, const QString& search)
{
    const QString needle = search.trimmed();
    // Only search, count, ids and numbers are compared, so a change to any other contact field
    // does not reset the rows.
    const bool same = needle == m_search && contacts.size() == m_all.size()
        && std::equal(contacts.cbegin(), contacts.cend(), m_all.cbegin(), [](const auto& a, const auto& b) {
               return a.id == b.id && a.phoneNumber == b.phoneNumber;
           });
    if (same)
        return;
    beginResetModel();
    m_all = contacts;
    m_search = needle;
    // m_shown holds indexes into m_all, which contactAt follows.
    m_shown = filterContacts(m_all, m_search);
    endResetModel();
}

void ContactListModel::selectionChanged()
{
    // An empty list emits nothing, since index(-1) would be invalid.
    if (!m_shown.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_shown.size()) - 1), {Qt::CheckStateRole});
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_shown.size());
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    const data::Contact& c = contactAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return c.phoneNumber;
    case Qt::UserRole:
        return c.id;
    case Qt::CheckStateRole:
        // Without a selection no check state is given, so views draw no box.
        if (m_selection)
            return m_selection->contains(c.id) ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const
{
    // Rows are never selectable; ticking goes through the check state instead, and only with a
    // selection set.
    Qt::ItemFlags f = QAbstractListModel::flags(index) & ~Qt::ItemIsSelectable;
    if (m_selection)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QWidget* fieldWithError(const QString& label, QWidget* input, const char* errorName, QLabel*& error)
{
    auto* column = new QWidget;
    auto* layout = layoutOn<QVBoxLayout>(column, {}, 6);
    layout->addWidget(input);
    // Readers name the input with its caption.
    if (input->accessibleName().isEmpty())
        input->setAccessibleName(label);
    error = new QLabel;
    error->setObjectName(QString::fromLatin1(errorName));
    // Plain text shows a service message literally, even if it holds markup.
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setFont(pxFont(12));
    setTextColor(error, QColor(0xDC, 0x26, 0x26));
    layout->addWidget(error);
    return new LabeledField(label, column);
}

FormErrors formErrors(const std::exception_ptr& error, const QStringList& known, const QString& placeKey,
                      const QString& fallback)
{
    FormErrors out;
    QString message = fallback;
    try {
        // A null exception skips the rethrow and places `fallback`.
        if (error)
            std::rethrow_exception(error);
    } catch (const data::ApiException& e) {
        // For a known key only its first message is kept; other messages are kept once each. With
        // {name: "Too long", x: "Bad"} and known {name}, byKey holds name and others holds "Bad".
        for (const auto& [key, text] : e.fieldErrors) {
            if (known.contains(key)) {
                if (!out.byKey.contains(key))
                    out.byKey.insert(key, text);
            } else if (!out.others.contains(text)) {
                out.others << text;
            }
        }
        // Field errors replace the general message entirely.
        if (!e.fieldErrors.isEmpty())
            return out;
        message = messageOr(e.message, fallback);
    } catch (...) {
    }
    if (placeKey.isEmpty())
        out.others << message;
    else
        out.byKey.insert(placeKey, message);
    return out;
}

}
