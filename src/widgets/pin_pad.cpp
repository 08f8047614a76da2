/*
 * Builds a PIN pad: a row of PinDots showing how many digits are in, a fixed-height status slot
 * holding either the error text or a BusySpinner, and a grid of PinKey digit buttons with an
 * optional extra key and a delete button. Taps append to m_digits, and refresh mirrors that into
 * the dots, the status line and the delete button. When the last digit arrives, complete waits
 * briefly and then awaits the owner's handler. reset bumps m_generation, so a completion that
 * resumes late sees the reset and leaves the pad alone. setFailures shakes the dots sideways;
 * centredScroll wraps content in a centring scroll area.
 */
#include "widgets/pin_pad.h"

#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "platform/async.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "widgets/paint_cache.h"

#include <QCoroTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

namespace vornix::ui {
namespace {

// Dot diameter, outline width and gap; sizeHint and paintEvent lay the dot row out from the same
// figures.
constexpr int kDot = 16;
constexpr double kDotOutline = 1.6;
constexpr int kDotGap = 20;
// Peak sideways shake in px; sizeHint reserves it plus 2 px on each side, so a shaken dot isn't
// clipped.
constexpr int kShakeAmplitude = 12;
// Length of a dot's fill animation, in ms.
constexpr int kFillMs = 120;

const QColor kLightColor{0x0D, 0x2D, 0x6B};
const QColor kDarkColor{0xFF, 0xFF, 0xFF};
const QColor kErrorLight{0xB9, 0x1C, 0x1C};
const QColor kErrorDark{0xFC, 0xA5, 0xA5};
const QColor kKeyOutlineLight{0xDD, 0xE3, 0xEE};

QIcon deleteIcon(const QColor& color)
{
    QIcon icon;
    // Two pixmap sizes keep the icon sharp on high-density screens; the disabled state is the same
    // glyph at 30 % opacity, shown while there are no digits to delete.
    for (int size : {24, 48}) {
        icon.addPixmap(toolkit::Icons::pixmap(u"backspace_outlined", size, color), QIcon::Normal);
        icon.addPixmap(toolkit::Icons::pixmap(u"backspace_outlined", size, withOpacity(color, 0.3)), QIcon::Disabled);
    }
    return icon;
}

}

// The ring sits 3 px outside the key's circle.
void drawKeyFocusRing(const QWidget* key, QPainter& p, const QRectF& circle, bool dark)
{
    // As the theme's ring: only for focus that came from the keyboard.
    if (hasKeyboardFocus(key))
        drawFocusRing(p, circle.adjusted(-3, -3, 3, 3), 0, dark ? QColor(255, 255, 255, 230) : colors::primary, true);
}

// ---- BusySpinner ----

BusySpinner::BusySpinner(int size, double stroke, QColor color, QWidget* parent)
    : QWidget(parent), m_size(size), m_stroke(stroke), m_color(std::move(color)), m_timer(new QTimer(this))
{
    // A fixed square of the given size; mouse events pass through to whatever lies behind.
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Roughly 30 frames a second, turning the arc 12° each frame: 30 steps make one turn, about
    // 990 ms.
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 12) % 360;
        update();
    });
    // Reacts when reduced motion is switched on or off while the spinner is shown.
    connect(&toolkit::Motion::instance(), &toolkit::Motion::changed, this, &BusySpinner::updateTimer);
}

void BusySpinner::updateTimer()
{
    // Runs only while visible and while motion is allowed; with reduced motion the arc stands
    // still.
    const bool run = isVisible() && !toolkit::Motion::reduced();
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run)
        m_timer->stop();
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTimer();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTimer();
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Inset by half the stroke plus half a pixel, so the round caps stay inside the widget.
    const double inset = m_stroke / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Qt measures angles in 1/16 degree; a 270° arc whose start moves clockwise as m_angle grows.
    p.drawArc(box, -m_angle * 16, 270 * 16);
}

// ---- PinKey ----

PinKey::PinKey(const QString& digit, bool dark, QWidget* parent)
    : QAbstractButton(parent), m_dark(dark), m_ripple(new QVariantAnimation(this))
{
    setText(digit);
    setFixedSize(PinPad::kCellWidth, PinPad::kCellHeight);
    // Tab and Space or Enter reach every key; a click leaves no focus behind.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(pxFont(26, QFont::Medium));
    // Read out as the digit itself.
    setAccessibleName(digit);
    m_ripple->setStartValue(0.0);
    m_ripple->setEndValue(1.0);
    m_ripple->setDuration(320);
    m_ripple->setEasingCurve(QEasingCurve::OutCubic);
    // Each frame of the ripple repaints the key.
    connect(m_ripple, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize PinKey::sizeHint() const { return QSize(PinPad::kCellWidth, PinPad::kCellHeight); }

void PinKey::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the key as Space does (the app's style does so for its buttons too).
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Auto-repeat is ignored, so holding Enter types one digit rather than a stream.
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PinKey::mousePressEvent(QMouseEvent* event)
{
    // The ripple grows from the point where the pointer went down.
    m_rippleAt = event->position();
    // With reduced motion there is no ripple; paintEvent then shows the flat pressed wash for as
    // long as the key is down.
    if (!toolkit::Motion::reduced()) {
        m_ripple->stop();
        m_ripple->start();
    }
    QAbstractButton::mousePressEvent(event);
}

void PinKey::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A circle inside a 72 × 66 box, centred in the cell.
    const double d = 66;
    const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
    const QColor ink = m_dark ? kDarkColor : kLightColor;
    // The face (circle and digit) is drawn through m_face's callback; the press effects are
    // painted after it, outside the callback.
    m_face.draw(this, p, 1, [&](QPainter& face) {
        face.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_dark ? withOpacity(Qt::white, 0.10) : QColor(Qt::white);
        const QColor outline = m_dark ? withOpacity(Qt::white, 0.24) : kKeyOutlineLight;
        face.setPen(QPen(outline, 1));
        face.setBrush(fill);
        face.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        face.setPen(ink);
        face.setFont(font());
        face.drawText(circle, Qt::AlignCenter, text());
    });

    // The ripple's value counts only while it runs; a finished animation still reports 1, which
    // would otherwise keep drawing.
    const double v = m_ripple->state() == QAbstractAnimation::Running ? m_ripple->currentValue().toDouble() : 0.0;
    if (isDown() || v > 0) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        p.setPen(Qt::NoPen);
        const QColor wash = m_dark ? QColor(255, 255, 255) : kLightColor;
        if (v > 0) {
            // While the key is held the ripple keeps 16 % opacity; once released it fades with its
            // progress, e.g. 8 % at v = 0.5.
            p.setBrush(withOpacity(wash, 0.16 * (isDown() ? 1.0 : 1.0 - v)));
            // The radius grows from 8 px to 8 + 66 = 74 px, enough to cover the 66 px circle from
            // any starting point inside it.
            const double r = 8 + v * d;
            p.drawEllipse(m_rippleAt, r, r);
        } else {
            // Held with no ripple running (reduced motion, or after the ripple ended): a flat 12 %
            // wash over the whole circle.
            p.setBrush(withOpacity(wash, 0.12));
            p.drawEllipse(circle);
        }
        // Clipping is turned off so the focus ring, drawn outside the circle, isn't cut.
        p.setClipping(false);
        // The digit stays on top of the press.
        p.setPen(ink);
        p.setFont(font());
        p.drawText(circle, Qt::AlignCenter, text());
    }
    drawKeyFocusRing(this, p, circle, m_dark);
}

// ---- PinDots ----

PinDots::PinDots(QColor color, QWidget* parent) : QWidget(parent), m_color(std::move(color)), m_anim(new QVariantAnimation(this))
{
    // Readers hear how many digits are in, never which.
    toolkit::Accessibility::setRole(this, QAccessible::StaticText);
    // Starts with no digits entered.
    setAccessibleName(filledText(0));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_anim->setStartValue(0.0);
    m_anim->setEndValue(1.0);
    m_anim->setDuration(kFillMs);
    // Each frame moves every dot from its fill at the start of the run toward 1 or 0; a dot
    // emptying from 1 has a fill of 0.75 at v = 0.25.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double v = value.toDouble();
        for (int i = 0; i < PinPad::kLength; ++i) {
            const double target = i < m_count ? 1.0 : 0.0;
            m_fill[i] = m_from[i] + (target - m_from[i]) * v;
        }
        update();
    });
}

QString PinDots::filledText(int count)
{
    return QStringLiteral("%1 of %2 digits entered").arg(count).arg(PinPad::kLength);
}

QSize PinDots::sizeHint() const
{
    // Width of the dot row: all the dots plus the gaps between them.
    const int row = PinPad::kLength * kDot + (PinPad::kLength - 1) * kDotGap;
    // Room for the shake on both sides plus 2 px, and 4 px above and below the dots.
    return QSize(row + 2 * (kShakeAmplitude + 2), kDot + 8);
}

void PinDots::setFilled(int count, bool animate)
{
    // With the same count there is nothing to animate or announce.
    if (count == m_count)
        return;
    m_count = count;
    // The accessible name carries only the count, never the digits.
    setAccessibleName(filledText(count));
    m_anim->stop();
    if (animate) {
        // Starting from the current fills lets a run that interrupts another continue without a
        // jump.
        m_from = m_fill;
        m_anim->start();
    } else {
        for (int i = 0; i < PinPad::kLength; ++i)
            m_fill[i] = i < m_count ? 1.0 : 0.0;
    }
    update();
}

void PinDots::setOffset(double x)
{
    m_offset = x;
    update();
}

void PinDots::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int row = PinPad::kLength * kDot + (PinPad::kLength - 1) * kDotGap;
    // The row is centred in the widget and then moved by the shake offset.
    const double x0 = (width() - row) / 2.0 + m_offset;
    const double cy = height() / 2.0;
    for (int i = 0; i < PinPad::kLength; ++i) {
        const QPointF c(x0 + i * (kDot + kDotGap) + kDot / 2.0, cy);
        // The radius is reduced by the outline width, so the stroke stays inside the 16 px dot:
        // (16 − 1.6) / 2 = 7.2, plus half the stroke reaches 8.
        const double r = (kDot - kDotOutline) / 2.0;
        // The fill's opacity is its animated fraction; the outline is drawn on every dot.
        if (m_fill[i] > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(m_color, m_fill[i]));
            p.drawEllipse(c, r, r);
        }
        p.setPen(QPen(m_color, kDotOutline));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
    }
}

// ---- PinPad ----

double PinPad::shakeOffsetAt(double v)
{
    // Three full sine periods over the run (6π) with a linear fade: at v = 1/12 the sine is 1 and
    // the offset is 12 × 11/12 = 11 px; at v = 1 it is 0.
    return std::sin(v * 6 * std::numbers::pi) * kShakeAmplitude * (1 - v);
}

PinPad::PinPad(bool dark, QWidget* parent)
    : QWidget(parent), m_dark(dark), m_color(dark ? kDarkColor : kLightColor)
{
    setObjectName(QStringLiteral("pinPad"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* column = layoutOn<QVBoxLayout>(this, {}, 0);

    m_dots = new PinDots(m_color, this);
    m_dots->setObjectName(QStringLiteral("pinDots"));
    column->addWidget(m_dots, 0, Qt::AlignHCenter);

    // The slot spans the pad's whole width (the page's text width, wider than the keys) and
    // holds up to three lines; it never changes height, so the keys stay where they are.
    m_statusSlot = new QWidget(this);
    QWidget* statusSlot = m_statusSlot;
    statusSlot->setObjectName(QStringLiteral("pinStatusSlot"));
    // Three 13 px lines or kStatusSlotHeight, whichever is taller; the height is fixed, so error
    // text of one to three lines never moves the keys.
    statusSlot->setFixedHeight(std::max(kStatusSlotHeight, 3 * QFontMetrics(pxFont(13)).lineSpacing()));
    auto* statusLayout = new QHBoxLayout(statusSlot);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    m_status = new CachedLabel(statusSlot);  // over the backdrop on the PIN pages
    m_status->setObjectName(QStringLiteral("pinStatus"));
    // Given the alert role; setError announces new errors through this label.
    toolkit::Accessibility::setRole(m_status, QAccessible::AlertMessage);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setWordWrap(true);
    m_status->setFont(pxFont(13));
    QPalette pal = m_status->palette();
    pal.setColor(QPalette::WindowText, dark ? kErrorDark : kErrorLight);
    m_status->setPalette(pal);
    m_spinner = new BusySpinner(18, 2, m_color, statusSlot);
    m_spinner->setObjectName(QStringLiteral("pinSpinner"));
    m_spinner->hide();
    // refresh shows only one of the two at a time, so whichever is visible sits centred in the
    // slot.
    statusLayout->addWidget(m_status, 0, Qt::AlignCenter);
    statusLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    column->addWidget(statusSlot);

    auto* keys = new QWidget(this);
    keys->setObjectName(QStringLiteral("pinKeys"));
    auto* grid = layoutOn<QGridLayout>(keys, {}, 0);
    // Keys 1 to 9 fill rows 0 to 2 from left to right: d = 5 goes to row 1, column 1.
    for (int d = 1; d <= 9; ++d) {
        m_keys[d] = new PinKey(QString::number(d), dark, keys);
        grid->addWidget(m_keys[d], (d - 1) / 3, (d - 1) % 3);
    }
    // 0 sits in the middle of the bottom row, between the extra slot and the delete button.
    m_keys[0] = new PinKey(QStringLiteral("0"), dark, keys);
    grid->addWidget(m_keys[0], 3, 1);
    for (int d = 0; d <= 9; ++d) {
        m_keys[d]->setObjectName(QStringLiteral("pinKey%1").arg(d));
        // d is captured by value, so each key taps its own digit.
        connect(m_keys[d], &QAbstractButton::clicked, this, [this, d] { tap(d); });
    }

    // The bottom-left cell, empty until setExtraKey puts a widget in it; it is fixed to the cell
    // size so the grid keeps its shape.
    m_extraSlot = new QWidget(keys);
    m_extraSlot->setObjectName(QStringLiteral("pinExtraSlot"));
    m_extraSlot->setFixedSize(kCellWidth, kCellHeight);
    auto* extraLayout = new QHBoxLayout(m_extraSlot);
    extraLayout->setContentsMargins(0, 0, 0, 0);
    extraLayout->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_extraSlot, 3, 0);

    auto* deleteCell = new QWidget(keys);
    deleteCell->setFixedSize(kCellWidth, kCellHeight);
    auto* deleteLayout = new QHBoxLayout(deleteCell);
    deleteLayout->setContentsMargins(0, 0, 0, 0);
    m_delete = new CachedToolButton(deleteCell);
    m_delete->setObjectName(QStringLiteral("pinDelete"));
    m_delete->setAutoRaise(true);
    m_delete->setFocusPolicy(Qt::TabFocus);
    // The focus ring follows the button's 24 px round shape.
    m_delete->setProperty(kFocusRadiusProperty, 24);
    m_delete->setIcon(deleteIcon(m_color));
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setFixedSize(48, 48);
    toolkit::Accessibility::nameIcon(m_delete, QStringLiteral("Delete"));
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 24px; background: transparent; }"
                                           "QToolButton:pressed { background: rgba(127, 127, 127, 40); }"));
    connect(m_delete, &QToolButton::clicked, this, &PinPad::back);
    deleteLayout->addWidget(m_delete, 0, Qt::AlignCenter);
    grid->addWidget(deleteCell, 3, 2);

    column->addWidget(keys, 0, Qt::AlignHCenter);
    // Tab follows the keys as they are read: row by row, then 0 and delete.
    for (int d = 1; d < 9; ++d)
        setTabOrder(m_keys[d], m_keys[d + 1]);
    setTabOrder(m_keys[9], m_keys[0]);
    setTabOrder(m_keys[0], m_delete);
    // Sets the starting state: no dots filled, no error, delete disabled.
    refresh();
}

QSize PinPad::sizeHint() const
{
    // As wide as the keys; the layout may give it more, which the status line then uses.
    const QSize own = QWidget::sizeHint();
    return QSize(3 * kCellWidth, own.height());
}

void PinPad::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitStatus();
}

// Wraps the status line into lines of even length: at the narrowest width that still needs
// no more lines than the full width, so no word is left alone on the last line.
void PinPad::fitStatus()
{
    // At least 1, so the search has a width to work with before the slot is laid out.
    const int full = std::max(1, m_statusSlot->width());
    const QString text = m_status->text();
    const QFontMetrics fm(m_status->font());
    // Line count at width w: the height of the wrapped text divided by the line spacing.
    const auto lines = [&](int w) {
        return fm.boundingRect(QRect(0, 0, w, 100000), Qt::TextWordWrap | Qt::AlignHCenter, text).height()
               / std::max(1, fm.lineSpacing());
    };
    int width = full;
    // Text that fits on one line keeps the full width.
    if (!text.isEmpty() && lines(full) > 1) {
        const int target = lines(full);
        // Binary search for the smallest width in [full/2, full] that needs no more lines than the
        // full width does. Text taking 2 lines at 300 px that needs 3 lines below 220 px settles
        // at 220.
        int lo = full / 2, hi = full;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (lines(mid) <= target)
                hi = mid;
            else
                lo = mid + 1;
        }
        width = hi;
    }
    // The label is fixed to the found width; the slot's layout centres it.
    m_status->setFixedWidth(width);
}

void PinPad::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void PinPad::setError(std::optional<QString> error)
{
    // Announced only when the text is new and non-empty, so refreshing with the same error stays
    // quiet.
    const bool said = error && !error->isEmpty() && error != m_error;
    m_error = std::move(error);
    refresh();
    if (said)
        toolkit::Accessibility::announce(m_status, *m_error);
}

void PinPad::setFailures(int failures)
{
    // With the same count there is no shake.
    if (failures == m_failures)
        return;
    m_failures = failures;
    // A heavy haptic belongs here on devices that have one; desktops have none.
    ++m_shakeCount;
    if (toolkit::Motion::reduced())
        return;
    // The animation is created on the first failure and reused after that.
    if (!m_shake) {
        m_shake = new QVariantAnimation(this);
        m_shake->setStartValue(0.0);
        m_shake->setEndValue(1.0);
        m_shake->setDuration(kShakeMs);
        connect(m_shake, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { m_dots->setOffset(shakeOffsetAt(v.toDouble())); });
        // The dots settle back in the middle when the shake ends.
        connect(m_shake, &QVariantAnimation::finished, this, [this] { m_dots->setOffset(0); });
    }
    // A new failure restarts the shake from its beginning.
    m_shake->stop();
    m_shake->start();
}

bool PinPad::isShaking() const { return m_shake && m_shake->state() == QAbstractAnimation::Running; }

double PinPad::shakeOffset() const { return m_dots->offset(); }

void PinPad::setExtraKey(QWidget* key)
{
    if (key == m_extraKey)
        return;
    // The previous key is hidden, not removed from the slot.
    if (m_extraKey)
        m_extraKey->hide();
    m_extraKey = key;
    if (key) {
        // Reparented into the slot, which now owns it.
        key->setParent(m_extraSlot);
        m_extraSlot->layout()->addWidget(key);
        key->show();
        // Read after 9, before 0, where it stands.
        setTabOrder(m_keys[9], key);
        setTabOrder(key, m_keys[0]);
    }
}

void PinPad::reset(int failures)
{
    // A new generation makes any completion still waiting drop its result.
    ++m_generation;
    m_digits.clear();
    m_failures = failures;
    if (m_shake)
        m_shake->stop();
    m_dots->setOffset(0);
    // No animation here: the dots empty at once.
    m_dots->setFilled(0, false);
    refresh();
}

void PinPad::tap(int digit)
{
    // Taps are ignored while busy and once every digit is in.
    if (m_busy || m_digits.size() >= kLength)
        return;
    // A selection-click haptic belongs here on devices that have one.
    m_digits.append(QChar(u'0' + digit));
    refresh();
    if (m_digits.size() == kLength)
        platform::fireAndForget(complete(QPointer<PinPad>(this), m_generation, m_digits), "PIN entry");
}

void PinPad::back()
{
    if (m_busy || m_digits.isEmpty())
        return;
    m_digits.chop(1);
    refresh();
}

QCoro::Task<void> PinPad::complete(QPointer<PinPad> pad, quint64 generation, QString pin)
{
    // The fourth dot stays filled for a moment before the owner acts.
    co_await QCoro::sleepFor(std::chrono::milliseconds(kCompleteDelayMs));
    // If the pad is gone or was reset during the pause, the entry is dropped.
    if (!pad || pad->m_generation != generation)
        co_return;
    // The handler is copied, so replacing m_onCompleted during the await doesn't affect this call.
    Handler handler = pad->m_onCompleted;
    if (!handler)
        co_return;
    bool completed = true;
    try {
        co_await handler(pin);
    } catch (...) {
        // Owners catch their own errors; should one escape, the digits stay as they are.
        completed = false;
        qWarning("PIN pad: the owner's action failed");
    }
    // The digits are cleared only when the handler returned normally and no reset came in
    // meanwhile; a reset has already cleared them and may since have new ones.
    if (!pad || pad->m_generation != generation || !completed)
        co_return;
    pad->m_digits.clear();
    pad->refresh();
}

void PinPad::refresh()
{
    // The dots animate unless motion is reduced.
    m_dots->setFilled(int(m_digits.size()), !toolkit::Motion::reduced());
    m_spinner->setVisible(m_busy);
    m_status->setVisible(!m_busy);
    const QString status = m_error.value_or(QString());
    // Only a changed text is fitted again, since fitStatus measures the text at several widths.
    if (status != m_status->text()) {
        m_status->setText(status);
        fitStatus();
    }
    // A disabled key loses the focus to whatever comes next: it stays on the pad instead.
    if (m_digits.isEmpty() && m_delete->hasFocus())
        m_keys[0]->setFocus(Qt::OtherFocusReason);
    // Delete is disabled while there are no digits to remove.
    m_delete->setEnabled(!m_digits.isEmpty());
}

QScrollArea* centredScroll(QWidget* content, int top)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width and the horizontal bar stays off, so the
    // content only ever scrolls vertically.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(inner);
    // top sets the top margin; the sides are 20 px and the bottom 24 px.
    layout->setContentsMargins(20, top, 20, 24);
    // Centred through stretches rather than an alignment, so wrapped texts get the height
    // they need at the column's real width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // Stretch factors of 1, 100 and 1 give the content 100/102 of the spare width, about 98 %,
    // unless its own size limits hold it back.
    row->addWidget(content, 100);
    row->addStretch(1);
    // Stretches above and below centre the content vertically when it is shorter than the
    // viewport.
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);  // setWidget turns it on; the backdrop must show through
    return scroll;
}

}
