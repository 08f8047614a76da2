/*
 * Shared dashboard building blocks: a translucent host whose opacity descendant panels read, a
 * rounded card whose painting is kept as a picture, header and group-title rows, a segmented
 * chooser with its own screen-reader tree, animated numbers and progress bars, text that elides or
 * shrinks, and a pulsing dot. Every animation here checks animationsOn and the widget's
 * visibility, and otherwise jumps straight to its end state. Segmented only emits changed on a
 * click, key or reader action; its highlight moves once the owner calls setCurrent with that
 * value. PingDot either loops its own animation or follows the CommNetwork backdrop's clock, and
 * while following it tries to paint each frame straight into the window's backing store over
 * pixels it saved on the last full repaint.
 */
#include "widgets/dashboard/common.h"

#include "widgets/bounded_label.h"
#include "widgets/comm_network.h"

#include "widgets/labels.h"
#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "toolkit/accessibility.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QWindow>
#include <QEasingCurve>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <cmath>

namespace vornix::ui {
namespace {

// False while toolkit::Motion reports reduced motion; each animated widget below then shows its
// end value at once instead of starting an animation.
bool animationsOn() { return !toolkit::Motion::reduced(); }

}

QLabel* iconLabel(QStringView name, int size, const QColor& color, QWidget* parent)
{
    // The label is fixed at size × size with the icon centred, so layouts neither stretch nor
    // squeeze it.
    auto* label = new QLabel(parent);
    toolkit::Icons::apply(label, name, size, color);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// ---- PanelGlass ----

PanelGlass::PanelGlass(double opacity, QWidget* parent) : QWidget(parent), m_opacity(opacity)
{
    setObjectName(QStringLiteral("panelGlass"));
    // Zero margins and spacing let the content fill the glass edge to edge; setContent appends to
    // this column, so repeated calls stack contents.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void PanelGlass::setContent(QWidget* content)
{
    m_layout->addWidget(content);
}

double PanelGlass::of(const QWidget* w)
{
    // The walk starts at w's parent, not w itself, and stops at the nearest PanelGlass. With no
    // such ancestor, or a null w, the result is 1.0, an opaque white panel.
    for (const QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget()) {
        if (auto* glass = qobject_cast<const PanelGlass*>(p))
            return glass->opacity();
    }
    return 1.0;
}

// ---- DashPanel ----

namespace {
// Card corner radius; kShadowDrop is the pixel strip below the card where its shadow shows,
// reserved both by the layout's bottom margin and by the painted box.
constexpr double kPanelRadius = 18;
constexpr int kShadowDrop = 1;
}

DashPanel::DashPanel(int padding, std::optional<QColor> accent, QWidget* parent)
    : QWidget(parent), m_accent(accent)
{
    setObjectName(QStringLiteral("dashPanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setSpacing(0);
    setPadding(padding);
}

void DashPanel::setPadding(int padding)
{
    // The bottom margin is one pixel larger than the padding, so content never covers the shadow
    // strip under the card.
    m_layout->setContentsMargins(padding, padding, padding, padding + kShadowDrop);
}

void DashPanel::setAccent(std::optional<QColor> accent)
{
    m_accent = accent;
    update();
}

void DashPanel::paintEvent(QPaintEvent* event)
{
    // In front of the backdrop the panel repaints with its frames: its picture is kept.
    const double glass = PanelGlass::of(this);
    // The key covers everything paintPanel reads besides the widget itself: the glass opacity, the
    // accent colour, and whether an accent is set at all. The separate bool keeps "no accent"
    // apart from an accent whose rgba is 0. A new key makes m_picture record paintPanel again.
    const quint64 key = qHashMulti(0, glass, m_accent ? m_accent->rgba() : 0u, bool(m_accent));
    QPainter p(this);
    m_picture.draw(this, p, event->region(), key, [&](QPainter& painter) { paintPanel(painter, glass); });
}

void DashPanel::paintPanel(QPainter& p, double glass)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on pixel centres so it stays sharp; the bottom
    // also gives up kShadowDrop pixels for the shadow.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5 - kShadowDrop);
    QPainterPath shape;
    shape.addRoundedRect(box, kPanelRadius, kPanelRadius);
    // The shape moved down by one pixel, minus the shape itself, leaves only the thin crescent
    // below the bottom edge and the lower corners, so the translucent fill never shows shadow
    // through it.
    const QPainterPath shadow = shape.translated(0, kShadowDrop).subtracted(shape);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(15, 23, 42, 14));
    p.drawPath(shadow);

    // The fill's opacity comes from the nearest PanelGlass, so a panel on glass of 0.8 is white at
    // 80 %.
    p.setBrush(withOpacity(Qt::white, glass));
    p.drawPath(shape);

    if (m_accent) {
        p.save();
        // The accent is a 200 px circle at 5 % opacity, clipped to the card. It spans from 160 px
        // left of the card's right edge to 40 px beyond it, and from 40 px above the top to 160 px
        // below, so only a soft quarter-glow shows in the top-right corner.
        p.setClipPath(shape);
        p.setBrush(withOpacity(*m_accent, 0.05));
        const double right = box.right() + 40;
        p.drawEllipse(QRectF(right - 200, box.top() - 40, 200, 200));
        p.restore();
    }

    // The border is stroked last so neither the fill nor the accent circle covers it.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colors::border, 1));
    p.drawPath(shape);
}

// ---- PanelHeader ----

PanelHeader::PanelHeader(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelHeader"));
    // Outer column with 14 px below the header; the row inside holds dot, icon, text column and an
    // optional trailing widget, in that order.
    auto* outer = layoutOn<QVBoxLayout>(this, {0, 0, 0, 14}, 0);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    outer->addLayout(m_row);

    // Dot and icon start hidden and take no room until setDotColor or setIcon shows them.
    m_dot = new QWidget(this);
    m_dot->setObjectName(QStringLiteral("panelHeaderDot"));
    m_dot->setFixedSize(6, 6);
    m_dot->hide();
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("panelHeaderIcon"));
    m_icon->hide();

    auto* column = nestedLayout<QVBoxLayout>(2);
    m_title = textLabel({}, pxFont(15, QFont::Bold), colors::nearBlack,
                        {.name = "panelHeaderTitle", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    m_subtitle = textLabel({}, pxFont(11.5), colors::grey,
                           {.name = "panelHeaderSubtitle", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    column->addWidget(m_title);
    column->addWidget(m_subtitle);

    m_row->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_row->addLayout(column, 1);

    setTitle(title);
    setSubtitle(subtitle);
}

void PanelHeader::setTitle(const QString& title) { m_title->setText(title); }

void PanelHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle is hidden, so the header loses that row's height rather than showing a
    // blank line.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void PanelHeader::setDotColor(std::optional<QColor> color)
{
    if (color) {
        // The dot is painted by the style sheet: a 3 px radius on the 6 × 6 box makes it a circle.
        m_dot->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 3px;").arg(color->name()));
        m_dot->show();
    } else {
        m_dot->hide();
    }
}

void PanelHeader::setIcon(const QIcon& icon)
{
    if (icon.isNull()) {
        m_icon->clear();
        m_icon->hide();
        return;
    }
    // The icon is rendered at a fixed 18 × 18 pixmap; a null icon clears and hides the label
    // instead.
    m_icon->setPixmap(icon.pixmap(18, 18));
    m_icon->show();
}

void PanelHeader::setTrailing(QWidget* trailing)
{
    // Passing the current widget again does nothing. Otherwise the old trailing widget is
    // scheduled for deletion, so a caller must not reuse it, and the new one is appended at the
    // row's right, aligned to the top; nullptr just removes the old one.
    if (m_trailing == trailing)
        return;
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    if (trailing)
        m_row->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignRight);
}

// ---- GroupTitle ----

GroupTitle::GroupTitle(const QString& text, const QColor& color, const QIcon& icon, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("groupTitle"));
    auto* row = layoutOn<QHBoxLayout>(this, {0, 0, 0, 10}, 6);
    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("groupTitleIcon"));
    if (icon.isNull())
        m_icon->hide();
    else
        m_icon->setPixmap(icon.pixmap(14, 14));
    m_label = textLabel({}, pxFont(11, QFont::Bold, 1.1), color,
                        {.name = "groupTitleText", .parent = this, .kind = LabelKind::fixed});
    row->addWidget(m_icon);
    row->addWidget(m_label, 1);
    setText(text);
}

// The label always shows the text in upper case.
void GroupTitle::setText(const QString& text) { m_label->setText(text.toUpper()); }

// ---- Segmented ----

namespace {
// kTrackPad insets the segments inside the rounded track; kSegmentPadX is the space on each side
// of a label in its natural width.
constexpr double kTrackPad = 3;
constexpr double kSegmentPadX = 12;
}

namespace {

// A segment as screen readers see it: a radio button named with its label, checked while chosen.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // One child of the reader tree per option, identified by its index. The control is held
    // through a QPointer, so once the Segmented is destroyed isValid turns false instead of
    // touching freed memory.
    SegmentAccessible(Segmented* control, QAccessibleInterface* parent, int index)
        : m_control(control), m_parent(parent), m_index(index)
    {
    }
    // Also invalid once setOptions has shrunk the list below this index; text, rect and state then
    // return empty values.
    bool isValid() const override { return m_control && m_index < m_control->options().size(); }
    // A virtual child with no QObject of its own; everything it reports is read from the control
    // by index.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_parent->window(); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_parent; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? m_control->options().at(m_index).label : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Readers expect screen coordinates, so the segment's rectangle is mapped from the control
        // to global.
        const QRect r = m_control->segmentRect(m_index).toAlignedRect();
        return QRect(m_control->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.checkable = true;
        s.focusable = true;
        // Checked while its option is the current one; focused only when also checked and the
        // control has keyboard focus, because focus follows the selection.
        const bool checked = isValid() && m_control->currentIndex() == m_index;
        s.checked = checked;
        s.focused = checked && m_control->hasFocus();
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // The press action goes through choose, which only emits changed; the segment reads as
        // checked once the owner calls setCurrent.
        if (name == pressAction() && isValid())
            m_control->choose(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<Segmented> m_control;
    QAccessibleInterface* m_parent;
    int m_index;
};

// The control: a group of its segments, made when a reader asks for them.
class SegmentedAccessible : public QAccessibleWidget {
public:
    explicit SegmentedAccessible(Segmented* control) : QAccessibleWidget(control, QAccessible::Grouping) {}
    Segmented* control() const { return static_cast<Segmented*>(widget()); }
    // One child per option, read fresh each time, so it follows setOptions.
    int childCount() const override { return int(control()->options().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        auto* self = const_cast<SegmentedAccessible*>(this);
        // The child is built by the lambda on first request and handed out through m_segments; the
        // const_cast is needed because child is const while the new segment needs a non-const
        // parent.
        return m_segments.at(index, [self, index] { return new SegmentAccessible(self->control(), self, index); });
    }
    int indexOfChild(const QAccessibleInterface* child) const override { return m_segments.indexOf(child); }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // x and y are screen coordinates, matching what each segment's rect returns.
        for (int i = 0; i < childCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        // The focused child is the checked segment; with no current option, currentIndex is -1 and
        // child returns nullptr.
        return control()->hasFocus() ? child(control()->currentIndex()) : nullptr;
    }

private:
    mutable toolkit::AccessibleChildren m_segments;
};

QAccessibleInterface* segmentedFactory(const QString&, QObject* object)
{
    // Only Segmented objects get this interface; any other object returns nullptr so other
    // factories can answer for it.
    if (auto* control = qobject_cast<Segmented*>(object))
        return new SegmentedAccessible(control);
    return nullptr;
}

// Tells readers which segment is checked now.
void tellChecked(Segmented* control)
{
    // Nothing to tell while no assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
    QAccessibleInterface* segment = iface ? iface->child(control->currentIndex()) : nullptr;
    if (!segment)
        return;
    QAccessible::State checked;
    checked.checked = true;
    // The event carries only the checked flag, marking that state as changed on the newly current
    // segment.
    QAccessibleStateChangeEvent changed(segment, checked);
    QAccessible::updateAccessibility(&changed);
    // With keyboard focus on the control, a focus event also moves the reader onto the new
    // segment, matching what state() reports as focused.
    if (control->hasFocus()) {
        QAccessibleEvent focus(segment, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

}

Segmented::Segmented(QList<Option> options, QVariant current, bool expand, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_current(std::move(current)), m_expand(expand)
{
    // The static local runs the lambda once per process, on the first Segmented constructed, so
    // the factory is installed exactly once.
    static const bool installed = [] {
        QAccessible::installFactory(segmentedFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("segmented"));
    // TabFocus: reached by Tab but not taken by a mouse click.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(150);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    // Each animation step replaces the highlight rectangle, which paintEvent draws.
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_highlight = v.toRectF();
        update();
    });
    // At construction the widget has no real size yet; resizeEvent places the highlight again once
    // it is laid out.
    moveHighlight(false);
}

void Segmented::setOptions(QList<Option> options)
{
    m_options = std::move(options);
    // updateGeometry because sizeHint depends on the labels. If the current value is no longer
    // among the options, indexOf gives -1, segmentRect returns an empty rectangle and no highlight
    // is drawn.
    updateGeometry();
    moveHighlight(false);
}

void Segmented::setCurrent(const QVariant& value)
{
    // An equal value changes nothing; a new one slides the highlight only while visible with
    // motion allowed, and readers are told which segment is now checked.
    if (value == m_current)
        return;
    m_current = value;
    moveHighlight(isVisible() && animationsOn());
    tellChecked(this);
}

void Segmented::choose(int index)
{
    // Only emits changed; out-of-range indexes are ignored, and the highlight stays until the
    // owner answers with setCurrent.
    if (index >= 0 && index < m_options.size())
        Q_EMIT changed(m_options.at(index).value);
}

void Segmented::setExpand(bool expand)
{
    m_expand = expand;
    setSizePolicy(expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
    moveHighlight(false);
}

// Expanded controls use 12.5 px labels, fixed ones 11 px, both bold; naturalWidth and paintEvent
// both depend on this.
QFont Segmented::labelFont() const { return pxFont(m_expand ? 12.5 : 11, QFont::Bold); }

double Segmented::naturalWidth(int index) const
{
    const QFontMetricsF fm(labelFont());
    return fm.horizontalAdvance(m_options.at(index).label) + 2 * kSegmentPadX;
}

QSize Segmented::sizeHint() const
{
    // Example: labels 30 and 40 px wide give 6 + (30 + 24) + (40 + 24) = 124 px; the height is 40
    // expanded, 30 otherwise.
    double w = 2 * kTrackPad;
    for (int i = 0; i < m_options.size(); ++i)
        w += naturalWidth(i);
    return QSize(int(std::ceil(w)), m_expand ? 40 : 30);
}

QSize Segmented::minimumSizeHint() const
{
    // Expanded, it may shrink to 24 px per segment and the labels then shrink in paintEvent;
    // fixed, the minimum is the natural size.
    return m_expand ? QSize(int(2 * kTrackPad + 24 * m_options.size()), 40) : sizeHint();
}

QRectF Segmented::segmentRect(int index) const
{
    if (index < 0 || index >= m_options.size())
        return {};
    // Outside the range, including -1 for "none", the result is an empty rectangle, which callers
    // treat as no segment.
    const QRectF inner = QRectF(rect()).adjusted(kTrackPad, kTrackPad, -kTrackPad, -kTrackPad);
    if (m_expand) {
        // Expanded segments split the inner width evenly: 206 px wide with three options gives 200
        // / 3 ≈ 66.7 px each. Fixed segments keep their natural widths from the left, and any
        // extra width stays as bare track on the right.
        const double w = inner.width() / m_options.size();
        return QRectF(inner.left() + index * w, inner.top(), w, inner.height());
    }
    double x = inner.left();
    for (int i = 0; i < index; ++i)
        x += naturalWidth(i);
    return QRectF(x, inner.top(), naturalWidth(index), inner.height());
}

int Segmented::indexOf(const QVariant& value) const
{
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options.at(i).value == value)
            return i;
    return -1;
}

int Segmented::indexAt(QPointF pos) const
{
    // Points on the track padding or past the last fixed segment give -1.
    for (int i = 0; i < m_options.size(); ++i)
        if (segmentRect(i).contains(pos))
            return i;
    return -1;
}

void Segmented::moveHighlight(bool animated)
{
    const QRectF target = segmentRect(indexOf(m_current));
    // Stopping first means a change during a move starts from the mid-move rectangle rather than
    // jumping back.
    m_anim->stop();
    // Animating needs both a shown highlight and a target; appearing from none or disappearing to
    // none happens at once.
    if (animated && !m_highlight.isEmpty() && !target.isEmpty()) {
        m_anim->setStartValue(m_highlight);
        m_anim->setEndValue(target);
        m_anim->start();
    } else {
        m_highlight = target;
        update();
    }
}

void Segmented::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Geometry changed, so the highlight jumps to the new rectangle without animation.
    moveHighlight(false);
}

void Segmented::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::track);
    p.drawRoundedRect(QRectF(rect()), 10, 10);

    if (!m_highlight.isEmpty()) {
        p.setBrush(QColor(15, 23, 42, 18));
        // A translucent copy one pixel lower acts as the highlight's shadow, with the white
        // highlight drawn over it.
        p.drawRoundedRect(m_highlight.translated(0, 1), 8, 8);
        p.setBrush(Qt::white);
        p.drawRoundedRect(m_highlight, 8, 8);
    }

    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const int selected = indexOf(m_current);
    for (int i = 0; i < m_options.size(); ++i) {
        const QRectF r = segmentRect(i);
        const QString& text = m_options.at(i).label;
        // Labels get 8 px less than their segment. Example: an 80 px label in a 60 px segment has
        // 52 px, so it is drawn at scale 0.65; a label that fits keeps scale 1.
        const double avail = std::max(1.0, r.width() - 8);
        const double textWidth = fm.horizontalAdvance(text);
        const double scale = textWidth > avail ? avail / textWidth : 1.0;  // shrink to fit
        p.save();
        p.setFont(font);
        p.setPen(i == selected ? colors::nearBlack : colors::grey);
        p.translate(r.center());
        p.scale(scale, scale);
        // The box is in scaled coordinates around the segment's centre; dividing the height by the
        // scale makes it span the segment's full height once scaled, and the extra 2 px of width
        // keeps the text from being clipped at its edges.
        const QRectF box(-textWidth / 2 - 1, -r.height() / (2 * scale), textWidth + 2, r.height() / scale);
        p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
        p.restore();
    }
    // The focus ring marks the selected segment, since arrow keys move the selection itself.
    if (hasFocus() && selected >= 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colors::primary, 1.5));
        p.drawRoundedRect(segmentRect(selected).adjusted(1, 1, -1, -1), 8, 8);
    }
}

void Segmented::mousePressEvent(QMouseEvent* event)
{
    // Only a left press records a segment; any other button records -1, so its release can never
    // choose.
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position()) : -1;
    event->accept();
}

void Segmented::mouseReleaseEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position());
    // A click chooses only when the left button is released over the same segment it was pressed
    // on; dragging off cancels it.
    if (event->button() == Qt::LeftButton && index >= 0 && index == m_pressed)
        Q_EMIT changed(m_options.at(index).value);
    m_pressed = -1;
    event->accept();
}

void Segmented::keyPressEvent(QKeyEvent* event)
{
    const int current = indexOf(m_current);
    int next = -1;
    // Left and Right move one segment and stop at the ends, where the current value is emitted
    // again. With no current option, either key gives index 0; with no options, Right yields -1
    // and the key falls through to QWidget.
    if (event->key() == Qt::Key_Left)
        next = std::max(0, current - 1);
    else if (event->key() == Qt::Key_Right)
        next = std::min<int>(int(m_options.size()) - 1, current + 1);
    if (next >= 0 && next < m_options.size()) {
        Q_EMIT changed(m_options.at(next).value);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- DaysToggle ----

DaysToggle::DaysToggle(int days, QWidget* parent)
    : Segmented({{7, QStringLiteral("7D")}, {30, QStringLiteral("30D")}, {90, QStringLiteral("90D")}}, days, false,
                parent)
{
    setObjectName(QStringLiteral("daysToggle"));
    // Values are the day counts 7, 30 and 90; changed is passed on as daysChanged, and the owner
    // moves the highlight with setCurrent.
    connect(this, &Segmented::changed, this, [this](const QVariant& v) { Q_EMIT daysChanged(v.toInt()); });
}

// ---- CountUp ----

CountUp::CountUp(Formatter format, QWidget* parent) : QLabel(parent), m_format(std::move(format))
{
    setObjectName(QStringLiteral("countUp"));
    // Plain text, so a formatter's output is never read as rich text.
    setTextFormat(Qt::PlainText);
    if (!m_format)
        m_format = [](double v) { return fmtCount(v); };
    m_anim = new QVariantAnimation(this);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { display(v.toDouble()); });
    // Interpolation can land a hair off the target; the last step shows the value itself.
    connect(m_anim, &QVariantAnimation::finished, this, [this] { display(m_target); });
}

void CountUp::setFormatter(Formatter format)
{
    m_format = std::move(format);
    // Until a value has been set there is nothing to reformat; afterwards both the shown text and
    // the reader's name are redone with the new formatter.
    if (m_hasValue) {
        setText(m_format(m_displayed));
        setAccessibleName(m_format(m_target));
    }
}

void CountUp::setValue(double value)
{
    // After the first value an equal one is ignored, so a running animation is not restarted.
    if (m_hasValue && value == m_target)
        return;
    const bool first = !m_hasValue;
    m_hasValue = true;
    m_target = value;
    // Readers hear where the number is going, not a step of its way there.
    setAccessibleName(m_format(value));
    m_anim->stop();
    // The first value, any value before the label has ever been shown, while hidden, with reduced
    // motion, or with a duration of 0 or less appears at once. Otherwise it counts from the value
    // on screen now, which may be partway through an earlier move.
    if (first || !m_everShown || !isVisible() || !animationsOn() || m_durationMs <= 0) {
        display(value);
        return;
    }
    m_anim->setDuration(m_durationMs);
    m_anim->setStartValue(m_displayed);
    m_anim->setEndValue(value);
    m_anim->start();
}

void CountUp::display(double value)
{
    m_displayed = value;
    setText(m_format(value));
    // Emitted on every animation step and on each direct display, not only at the target.
    Q_EMIT displayedValueChanged(value);
}

void CountUp::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    // From now on new values count up; ones set before the first show appear at once.
    m_everShown = true;
}

// ---- ElidedText ----

ElidedText::ElidedText(const QFont& font, const QColor& color, Qt::Alignment align, QWidget* parent)
    : QWidget(parent), m_font(font), m_color(color), m_align(align)
{
    setObjectName(QStringLiteral("elidedText"));
    // Painted, so readers are told it is text, and all of it, however it is cut on screen.
    toolkit::Accessibility::setRole(this, QAccessible::StaticText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One line's height, fixed; the width is left to the layout.
    setFixedHeight(int(std::ceil(QFontMetricsF(font).height())));
}

void ElidedText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The reader's name is the whole text, even when the screen shows it elided.
    setAccessibleName(text);
    update();
}

void ElidedText::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ElidedText::setShrinkToFit(bool on)
{
    m_shrink = on;
    update();
}

int ElidedText::naturalWidth() const { return int(std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text))); }

QSize ElidedText::sizeHint() const { return {std::max(naturalWidth(), 40), height()}; }
// A minimum width of 0 lets layouts squeeze it freely; paintEvent then elides or shrinks the text.
QSize ElidedText::minimumSizeHint() const { return {0, height()}; }

void ElidedText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    p.setPen(m_color);
    const QFontMetricsF fm(m_font);
    const double w = fm.horizontalAdvance(m_text);
    // Shrink mode scales the text uniformly to the width and shifts it down to stay vertically
    // centred. Example: 125 px of text in 100 px at a height of 20 gives scale 0.8 and a shift of
    // 2 px.
    if (m_shrink && w > width() && w > 0) {
        const double scale = width() / w;
        p.translate(0, height() * (1 - scale) / 2);
        p.scale(scale, scale);
        p.drawText(QRectF(0, 0, w + 1, height()), int(m_align) | Qt::TextSingleLine, m_text);
        return;
    }
    // Without shrink mode, or when the text fits, it is elided on the right to the widget's width.
    p.drawText(QRectF(rect()), int(m_align) | Qt::TextSingleLine, fm.elidedText(m_text, Qt::ElideRight, width()));
}

// ---- FitCountUp ----

namespace {

// Draws its text itself, shrunk to the width it has.
class FittedNumber : public CountUp {
public:
    using CountUp::CountUp;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetricsF fm(font());
        const QString t = text();
        const double w = fm.horizontalAdvance(t);
        const QRectF box = contentsRect();
        // Shrinks only when the text is wider than the contents rectangle. Example: 150 px of text
        // in a 100 px box draws at 0.667, in a box of 150 × h/0.667 in scaled coordinates that
        // lands exactly on the contents rectangle.
        const double scale = w > box.width() && w > 0 ? box.width() / w : 1.0;
        p.translate(box.topLeft());
        p.scale(scale, scale);
        p.drawText(QRectF(0, 0, box.width() / scale, box.height() / scale), int(alignment()) | Qt::TextSingleLine, t);
    }
};

}

FitCountUp::FitCountUp(CountUp::Formatter format, const QFont& font, const QColor& color, Qt::Alignment align,
                       QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fitCountUp"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The number is a child sized to this wrapper in resizeEvent, so its text never changes the
    // layout's width; it starts at 1 px wide until the first resize.
    m_count = new FittedNumber(std::move(format), this);
    m_count->setFont(font);
    m_count->setAlignment(align);
    setTextColor(m_count, color);
    // Fixed size: QLabel::setText asks the parent's layout for room unless min = max.
    const int h = int(std::ceil(QFontMetricsF(font).height()));
    setFixedHeight(h);
    m_count->setFixedSize(1, h);
}

// Preferred width: the width of the sample figure "0,000.00" in the number's font.
QSize FitCountUp::sizeHint() const { return {int(QFontMetrics(m_count->font()).horizontalAdvance(QStringLiteral("0,000.00"))), height()}; }
QSize FitCountUp::minimumSizeHint() const { return {10, height()}; }

void FitCountUp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The child always covers the wrapper exactly; its fixed size keeps setText from asking for
    // more room.
    m_count->setFixedSize(size());
    m_count->move(0, 0);
}

// ---- GrowBar ----

GrowBar::GrowBar(double value, int height, QWidget* parent)
    : QWidget(parent), m_value(std::clamp(value, 0.0, 1.0)), m_height(height), m_color(colors::primary)
{
    setObjectName(QStringLiteral("growBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_anim = new QVariantAnimation(this);
    m_anim->setDuration(1200);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_shown = v.toDouble();
        update();
    });
    connect(m_anim, &QVariantAnimation::finished, this, [this] {
        // On finishing, the shown fraction is set to the target itself rather than the last
        // interpolated step.
        m_shown = m_value;
        update();
    });
}

void GrowBar::setValue(double value)
{
    // Non-finite values count as 0, others are clamped: 1.4 shows a full bar, -0.2 an empty one.
    const double fraction = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (fraction == m_value)
        return;
    m_value = fraction;
    // Before the first show the value is only stored; showEvent grows the bar to it then.
    if (m_everShown)
        animateTo(fraction);
}

void GrowBar::animateTo(double fraction)
{
    m_anim->stop();
    // Hidden or with reduced motion, the bar jumps; otherwise it moves from what is shown now,
    // mid-move included, over 1200 ms.
    if (!isVisible() || !animationsOn()) {
        m_shown = fraction;
        update();
        return;
    }
    m_anim->setStartValue(m_shown);
    m_anim->setEndValue(fraction);
    m_anim->start();
}

void GrowBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_everShown) {
        m_everShown = true;
        animateTo(m_value);  // grows in from 0 the first time it appears
    }
}

void GrowBar::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void GrowBar::setGradient(const QGradientStops& stops)
{
    m_gradient = stops;
    update();
}

void GrowBar::setBarHeight(int height)
{
    m_height = height;
    // The size hints use the bar height, so the layout must be asked again.
    updateGeometry();
    update();
}

QSize GrowBar::sizeHint() const { return QSize(120, m_height); }
QSize GrowBar::minimumSizeHint() const { return QSize(0, m_height); }

const QFont& SharedFont::operator()() const
{
    // The font is built on first use and kept, so later calls return the same object.
    if (!m_font)
        m_font = pxFont(m_px, m_weight);
    return *m_font;
}

QHBoxLayout* dotLine(QWidget* row, const QColor& dot)
{
    // Sets a horizontal layout with 8 px spacing on `row`, led by a 10 px round dot; the caller
    // adds the rest of the line to the returned layout.
    auto* line = layoutOn<QHBoxLayout>(row, {}, 8);
    auto* mark = new QWidget(row);
    mark->setFixedSize(10, 10);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(dot.name()));
    line->addWidget(mark, 0, Qt::AlignVCenter);
    return line;
}

void paintTrack(QPainter& p, const QRectF& track, double radius, double fraction, const QGradientStops& stops)
{
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(track, radius, radius);
    // Clipping to the rounded track lets both track and fill follow its rounded ends.
    p.setClipPath(clip);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::track);
    p.drawRect(track);
    // The fill is fraction × track width: 0.25 of a 200 px track fills 50 px. A fraction of 0 or
    // no stops leaves the track bare.
    const double w = fraction * track.width();
    if (w > 0 && !stops.isEmpty()) {
        const QRectF bar(track.left(), track.top(), w, track.height());
        // The gradient spans only the filled part, so its last colour always sits at the bar's
        // tip; a single stop gives a flat colour.
        if (stops.size() > 1) {
            QLinearGradient g(bar.topLeft(), bar.topRight());
            g.setStops(stops);
            p.setBrush(g);
        } else {
            p.setBrush(stops.front().second);
        }
        p.drawRoundedRect(bar, radius, radius);
    }
    p.restore();
}

void GrowBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The track is m_height tall and centred vertically in whatever height the widget has.
    const QRectF track(0, (height() - m_height) / 2.0, width(), m_height);
    // The track's height is m_height, so this is half of it: fully rounded ends.
    const double radius = std::min<double>(m_height, track.height() / 2);
    // Without a gradient, the bar colour is passed as a single stop, which paintTrack draws flat.
    paintTrack(p, track, radius, m_shown, m_gradient.isEmpty() ? QGradientStops{{0, m_color}} : m_gradient);
}

// ---- PingDot ----

PingDot::PingDot(int size, const QColor& color, QWidget* parent) : QWidget(parent), m_size(size), m_color(color)
{
    setObjectName(QStringLiteral("pingDot"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A change of the reduced-motion setting starts or stops the ping at once.
    connect(&toolkit::Motion::instance(), &toolkit::Motion::changed, this, &PingDot::updateAnimation);
}

void PingDot::setColor(const QColor& color)
{
    m_color = color;
    update();
}

// Pinging while following the backdrop's clock or while its own animation runs.
bool PingDot::isPinging() const { return m_backdrop || (m_anim && m_anim->state() == QAbstractAnimation::Running); }

QSize PingDot::sizeHint() const
{
    // The ring grows to 2.2 times the dot's radius (see paintDot), so the box is 2.2 × size,
    // rounded up.
    const int box = int(std::ceil(m_size * 2.2));
    return QSize(box, box);
}

// The animated backdrop behind `w`: a CommNetwork beside one of its parents.
static CommNetwork* backdropBehind(const QWidget* w)
{
    // Ancestors are searched nearest first; a CommNetwork containing the dot is skipped, and the
    // first other one found is used.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        for (QObject* child : p->children()) {
            if (auto* network = qobject_cast<CommNetwork*>(child); network && !network->isAncestorOf(w))
                return network;
        }
    }
    return nullptr;
}

void PingDot::updateAnimation()
{
    const QWidget* win = window();
    const bool minimised = win && (win->windowState() & Qt::WindowMinimized);
    // The ping runs only with motion allowed, the dot visible and its window not minimised; shows,
    // hides and Motion changes re-run this check.
    const bool run = animationsOn() && isVisible() && !minimised;
    CommNetwork* backdrop = run ? backdropBehind(this) : nullptr;
    if (backdrop != m_backdrop) {
        if (m_backdrop)
            disconnect(m_backdrop, &CommNetwork::timeChanged, this, nullptr);
        m_backdrop = backdrop;
        // In front of the backdrop the dot moves with its frames: a frame of its own would
        // repaint the backdrop beneath it as well, twice as often as the backdrop itself.
        if (backdrop)
            connect(backdrop, &CommNetwork::timeChanged, this, [this](double seconds) {
                // The phase is the backdrop's time in milliseconds modulo kPingMs, as a fraction
                // from 0 up to (not including) 1, so every dot following the same backdrop pulses
                // in step.
                m_t = std::fmod(seconds * 1000.0, double(kPingMs)) / kPingMs;
                // A direct paint into the window is tried first; when it cannot be done, an
                // ordinary repaint is requested.
                if (!paintStraight())
                    update();
            });
    }
    if (run && !backdrop) {
        if (!m_anim) {
            m_anim = new QVariantAnimation(this);
            m_anim->setStartValue(0.0);
            m_anim->setEndValue(1.0);
            m_anim->setDuration(kPingMs);
            // Loops forever from 0 to 1, one ping per kPingMs.
            m_anim->setLoopCount(-1);
            connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                m_t = v.toDouble();
                update();
            });
        }
        if (m_anim->state() != QAbstractAnimation::Running)
            m_anim->start();
    } else if (m_anim) {
        // Released rather than paused: a dot off screen holds no timer.
        m_anim->stop();
        m_anim->deleteLater();
        m_anim = nullptr;
    }
    // Once stopped, the phase returns to 0, so the next start begins a fresh ping.
    if (!run && m_t != 0) {
        m_t = 0;
        update();
    }
}

void PingDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void PingDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

void PingDot::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The window's pixels are kept before the dot paints over them, so a later direct frame can
    // restore them.
    keepUnderlay(p, event->region());
    paintDot(p);
}

void PingDot::paintDot(QPainter& p) const
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = QRectF(rect()).center();
    const double r = m_size / 2.0;
    if (isPinging()) {
        // As the phase goes from 0 to 1, the ring grows from 1 to 2.2 times the radius and fades
        // from full to no opacity; at 0.5 it is 1.6 times the radius at half opacity.
        const double s = 1 + 1.2 * m_t;
        p.setBrush(withOpacity(m_color, 1 - m_t));
        p.drawEllipse(c, r * s, r * s);
    }
    p.setBrush(m_color);
    p.drawEllipse(c, r, r);
}

// The window's pixels under the dot, before it paints: only on a repaint of all of it into the
// window itself, at whole device pixels.
void PingDot::keepUnderlay(QPainter& painter, const QRegion& region)
{
    QWidget* top = window();
    QBackingStore* store = top && top != this ? top->backingStore() : nullptr;
    QPaintEngine* engine = painter.paintEngine();
    // Only a paint into the window's own backing store counts; any other target leaves what is
    // kept untouched.
    if (!store || !engine || engine->paintDevice() != store->paintDevice())
        return;  // a picture of it (a grab, the backdrop's picture of its front): the window keeps its pixels
    // Every real window paint discards the kept pixels first, so pixels from before a repaint are
    // never reused.
    m_underlay = QImage();
    // New pixels are kept only while following the backdrop, with an image backing store, and only
    // when the paint region covers the whole dot.
    if (!m_backdrop || engine->paintDevice()->devType() != QInternal::Image || !(QRegion(rect()) - region).isEmpty())
        return;
    const auto* image = static_cast<const QImage*>(engine->paintDevice());
    const QTransform m = painter.deviceTransform();
    // The box is in device pixels. Example: a 10 × 10 dot under a scale of 2 at offset (40, 60)
    // keeps the box (40, 60, 20, 20).
    const QSizeF size = QSizeF(this->size()) * m.m11();
    const QRect box(QPoint(int(m.dx()), int(m.dy())), size.toSize());
    // Rotation, shear, unequal scales, fractional offsets or sizes, or a box reaching outside the
    // image keep nothing.
    if (m.type() > QTransform::TxScale || m.m11() != m.m22() || m.dx() != box.left() || m.dy() != box.top()
        || QSizeF(box.size()) != size || !image->rect().contains(box))
        return;
    m_underlay = image->copy(box);
    m_underlayBox = box;
}

// Paints the dot's frame straight into the window's pixels over what it keeps of them: the
// window's own repaint of its box would paint every widget under it, from the window down,
// each frame. Only while nothing has covered or moved it since it kept them.
bool PingDot::paintStraight()
{
    QWidget* top = window();
    // Needs kept pixels, a separate visible top-level window with a native handle, and a window
    // that is not translucent.
    if (m_underlay.isNull() || !top || top == this || !top->windowHandle() || !isVisible()
        || top->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    const QRect mine(mapTo(top, QPoint()), size());
    bool onCard = false;  // what it keeps must not change under it: no backdrop shows through there
    for (const QWidget* w = this; w != top; w = w->parentWidget()) {
        // A graphics effect, a native child window or disabled updates anywhere up the chain means
        // the window's image is not simply its widgets painted in order.
        if (w->graphicsEffect() || w->testAttribute(Qt::WA_NativeWindow) || !w->updatesEnabled())
            return false;
        if (!onCard && w != this && w->property(kOpaqueRectProperty).isValid())
            onCard = w->property(kOpaqueRectProperty).toRect().contains(mine.translated(-w->mapTo(top, QPoint())));
        // Each ancestor must contain the whole dot on the window.
        if (w != this && !QRect(w->mapTo(top, QPoint()), w->size()).contains(mine))
            return false;  // cut by a scrolled viewport, say
        // Nothing drawn after it over its box: the later siblings of it and of each parent.
        const QObjectList& siblings = w->parentWidget()->children();
        // Children later in a parent's list paint on top, so any visible one overlapping the dot
        // stops the direct paint.
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
            if (sibling && !sibling->isWindow() && sibling->isVisible()
                && QRect(sibling->mapTo(top, QPoint()), sibling->size()).intersects(mine))
                return false;
        }
    }
    // Off an opaque card the kept pixels may hold backdrop that has since moved, so the window
    // repaints normally.
    QBackingStore* store = onCard ? top->backingStore() : nullptr;
    if (!store)
        return false;
    const QRegion onWindow(mine);
    store->beginPaint(onWindow);
    QPaintDevice* device = store->paintDevice();
    auto* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const qreal dpr = image ? image->devicePixelRatio() : 0;
    // The copy needs a 32-bit image in the same format as the kept pixels, and the dot's rectangle
    // times the device pixel ratio must still equal the kept box, so nothing has moved or
    // rescaled.
    const bool fits = image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied)
        && m_underlay.format() == image->format() && QRectF(QPointF(mine.topLeft()) * dpr, QSizeF(mine.size()) * dpr) == QRectF(m_underlayBox)
        && image->rect().contains(m_underlayBox);
    if (fits) {
        // Four bytes per pixel, row by row: the kept pixels wipe out the previous frame's ring
        // before the new one is drawn.
        for (int y = 0; y < m_underlayBox.height(); ++y)
            std::memcpy(image->scanLine(m_underlayBox.top() + y) + size_t(m_underlayBox.left()) * 4, m_underlay.constScanLine(y),
                        size_t(m_underlayBox.width()) * 4);
        QPainter p(image);
        // The painter works in logical coordinates; the image's device pixel ratio scales it onto
        // the kept box.
        p.translate(mine.topLeft());
        p.setClipRect(rect());
        paintDot(p);
    }
    // endPaint must match beginPaint even when nothing was drawn.
    store->endPaint();
    if (!fits) {
        // After a mismatch the kept pixels are dropped, so direct painting stops until a full
        // repaint keeps new ones.
        m_underlay = QImage();
        return false;
    }
    // Only the dot's rectangle is pushed to the screen.
    store->flush(onWindow, top->windowHandle());
    return true;
}

}
