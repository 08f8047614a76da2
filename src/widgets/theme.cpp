#include "widgets/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFocusFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vornix::ui {
namespace {

double logicalDpi()
{
    if (auto* screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

// Point size that renders as `px` logical pixels on this display.
double pxToPt(double px) { return px * 72.0 / logicalDpi(); }

QString hex(const QColor& c) { return c.name(QColor::HexRgb); }

// Corner radius of the control's own shape, so the focus ring follows it.
double shapeRadius(const QWidget* w)
{
    if (!w)
        return 4;
    const QVariant own = w->property(kFocusRadiusProperty);
    if (own.isValid())
        return own.toDouble();
    const QString role = w->property(kRoleProperty).toString();
    if (role == QLatin1String("primary"))
        return 12;
    if (role == QLatin1String("switch"))
        return w->height() / 2.0;
    if (role == QLatin1String("text"))
        return 8;
    return 8;
}

bool isSwitch(const QWidget* w)
{
    return w && w->property(kRoleProperty).toString() == QLatin1String("switch");
}

constexpr int kSwitchWidth = 40;
constexpr int kSwitchHeight = 22;

// A track with a round knob: the knob sits right on a track in the highlight colour when on,
// left on a muted track when off. Colours come from the palette, so a dark one reads too.
void drawSwitch(const QStyleOption* option, QPainter* painter)
{
    const bool on = option->state & QStyle::State_On;
    const bool enabled = option->state & QStyle::State_Enabled;
    const QPalette& pal = option->palette;
    const QRectF track = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter->setOpacity(0.45);
    painter->setPen(Qt::NoPen);
    painter->setBrush(on ? pal.color(QPalette::Active, QPalette::Highlight)
                         : withOpacity(pal.color(QPalette::Active, QPalette::WindowText), 0.22));
    painter->drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 6;
    const double x = on ? track.right() - 3 - knob : track.left() + 3;
    const QRectF circle(x, track.top() + 3, knob, knob);
    painter->setBrush(QColor(0, 0, 0, 40));
    painter->drawEllipse(circle.translated(0, 1));
    painter->setBrush(QColor(Qt::white));
    painter->drawEllipse(circle);
    painter->restore();
}

// Enter and Return press the focused button, as Space does; Qt gives them to push buttons only
// inside a QDialog. Check boxes and radio buttons keep Space alone. Auto-repeat presses once.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->isEnabled())
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};

QObject* enterPresses()
{
    static QPointer<QObject> filter;  // dies with the application
    if (!filter)
        filter = new EnterPresses(qApp);
    return filter;
}

bool takesEnter(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) && !qobject_cast<const QCheckBox*>(w)
           && !qobject_cast<const QRadioButton*>(w);
}

// Fusion with the app's own password mask and a focus ring that follows each control's shape
// (Fusion draws a square tinted block inside rounded buttons and dotted frames on text ones).
class VornixStyle : public QProxyStyle {
public:
    explicit VornixStyle(QStyle* base) : QProxyStyle(base) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return kPasswordCharacter.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void polish(QWidget* widget) override
    {
        QProxyStyle::polish(widget);
        if (takesEnter(widget))
            widget->installEventFilter(enterPresses());
        // A scroll area is a Tab stop with nothing to show for it: Tab goes to its controls,
        // and the area still follows the focus among them.
        if (auto* area = qobject_cast<QScrollArea*>(widget))
            area->setFocusPolicy(Qt::NoFocus);
    }

    void unpolish(QWidget* widget) override
    {
        if (takesEnter(widget))
            widget->removeEventFilter(enterPresses());
        QProxyStyle::unpolish(widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (isSwitch(widget)) {
            if (metric == PM_IndicatorWidth)
                return kSwitchWidth;
            if (metric == PM_IndicatorHeight)
                return kSwitchHeight;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_IndicatorCheckBox && isSwitch(widget)) {
            drawSwitch(option, painter);
            return;
        }
        if (element != PE_FrameFocusRect) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // Only for focus that came from the keyboard: a click does not leave a ring behind.
        if (!(option->state & State_KeyboardFocusChange))
            return;
        QRectF shape = option->rect;
        double radius = 4;
        if (qobject_cast<const QAbstractButton*>(widget)) {
            shape = widget->rect();
            radius = shapeRadius(widget);
        }
        // Light text means a filled or dark control: a white ring inside its edge reads there.
        const QColor text = widget ? widget->palette().color(QPalette::ButtonText) : colors::navy;
        const bool onDark = text.lightness() > 200;
        const double inset = onDark ? 3.0 : 1.0;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(onDark ? QColor(255, 255, 255, 230) : colors::primary, 2));
        painter->drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                                 std::max(0.0, radius - inset));
        painter->restore();
    }
};

constexpr double kInputRadius = 10;
constexpr double kFocusBorderWidth = 1.5;

bool isCompoundInput(const QWidget* w) { return w->inherits("QAbstractSpinBox") || w->inherits("QComboBox"); }

// The controls the style sheet gives the input look.
bool isStyledInput(const QWidget* w)
{
    return w->inherits("QLineEdit") || w->inherits("QPlainTextEdit") || w->inherits("QTextEdit")
        || isCompoundInput(w);
}

// The focused input's 1.5 px border. A style sheet draws whole pixels only, so the sheet gives
// the focused input a 1 px border in the focus colour and this ring, laid over the input while
// it has the focus, strokes the whole width antialiased along the same rounded edge.
// A focus frame (hidden from screen readers, no child event for the input) that places itself.
class FocusBorder : public QFocusFrame {
public:
    static constexpr const char* kName = "focusBorder";

    explicit FocusBorder(QWidget* input) : QFocusFrame(input)
    {
        setObjectName(QLatin1String(kName));
        setAttribute(Qt::WA_NoSystemBackground);
        input->installEventFilter(this);
    }

    void follow(bool focused)
    {
        setGeometry(parentWidget()->rect());
        setVisible(focused);
        if (focused)
            raise();  // over what the input placed in itself since (a trailing button)
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        // An input with a style sheet of its own (an error border) keeps that border.
        const QWidget* input = parentWidget();
        if (!input->hasFocus() || !input->styleSheet().isEmpty())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors::primary, kFocusBorderWidth));
        p.setBrush(Qt::NoBrush);
        const double half = kFocusBorderWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kInputRadius - half, kInputRadius - half);
    }
};

// The input a focus change is about: the spin box or combo box around an inner line edit.
QWidget* styledInputOf(QWidget* w)
{
    if (!w)
        return nullptr;
    if (QWidget* outer = w->parentWidget(); outer && isCompoundInput(outer))
        w = outer;
    return isStyledInput(w) ? w : nullptr;
}

void showFocusBorder(QWidget* input, bool focused)
{
    if (!input)
        return;
    // By name: without a meta-object of its own, a FocusBorder is any QWidget to findChild.
    auto* border = dynamic_cast<FocusBorder*>(
        input->findChild<QWidget*>(QLatin1String(FocusBorder::kName), Qt::FindDirectChildrenOnly));
    if (!border && !focused)
        return;
    if (!border)
        border = new FocusBorder(input);
    border->follow(focused);
}

void trackFocusBorders(QApplication& app)
{
    static QPointer<QApplication> tracked;
    if (tracked == &app)
        return;
    tracked = &app;
    QObject::connect(&app, &QApplication::focusChanged, &app, [](QWidget* old, QWidget* now) {
        showFocusBorder(styledInputOf(old), false);
        showFocusBorder(styledInputOf(now), true);
    });
}

QString buildStyleSheet()
{
    const QString buttonPt = QString::number(pxToPt(14.5), 'f', 3);
    // A focused input's border turns blue; FocusBorder widens it to 1.5 px. The padding stays,
    // so the text does not move.
    return QStringLiteral(R"(
QPushButton[vxRole="primary"] {
    background-color: %1; color: #FFFFFF; border: none; border-radius: 12px;
    min-height: 48px; padding: 0px 20px; font-size: %2pt; font-weight: 600;
}
QPushButton[vxRole="primary"]:hover { background-color: #143A84; }
QPushButton[vxRole="primary"]:pressed { background-color: #0A2354; }
QPushButton[vxRole="primary"]:disabled { background-color: %3; color: #FFFFFF; }
QPushButton[vxRole="text"], QToolButton[vxRole="text"] {
    background-color: transparent; color: %4; border: none; border-radius: 8px; padding: 6px 8px;
}
QPushButton[vxRole="text"]:hover, QToolButton[vxRole="text"]:hover { background-color: rgba(26, 86, 219, 20); }
QPushButton[vxRole="text"]:pressed, QToolButton[vxRole="text"]:pressed { background-color: rgba(26, 86, 219, 40); }
QPushButton[vxRole="text"]:disabled, QToolButton[vxRole="text"]:disabled { color: %7; }
QLineEdit, QPlainTextEdit, QTextEdit, QAbstractSpinBox, QComboBox {
    background-color: %5; border: 1px solid %6; border-radius: %8px; padding: 9px 12px;
    selection-background-color: %4; selection-color: #FFFFFF;
}
QPlainTextEdit, QTextEdit { padding: 5px 8px; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border: 1px solid %4;
}
QWidget[vxRole="appBar"] { background-color: #FFFFFF; border: none; }
QLabel[vxRole="appBarTitle"] { color: %1; background: transparent; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px 2px 2px 2px; }
QScrollBar::handle:vertical { background: rgba(13, 45, 107, 64); border-radius: 4px; min-height: 36px; }
QScrollBar::handle:horizontal { background: rgba(13, 45, 107, 64); border-radius: 4px; min-width: 36px; }
QScrollBar::handle:hover { background: rgba(13, 45, 107, 110); }
QScrollBar::handle:pressed { background: rgba(13, 45, 107, 150); }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
)")
        .arg(hex(colors::navy), buttonPt, hex(colors::buttonDisabled), hex(colors::primary),
             hex(colors::inputFill), hex(colors::inputBorder), hex(colors::hint), QString::number(kInputRadius));
}

}

void setRole(QWidget* w, const char* role)
{
    w->setProperty(kRoleProperty, QString::fromLatin1(role));
    w->style()->unpolish(w);
    w->style()->polish(w);
    w->update();
}

void setTextColor(QWidget* w, const QColor& color)
{
    w->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
}

QFont pxFont(double px, int weight, double letterSpacing)
{
    QFont f;
    if (px == std::floor(px))
        f.setPixelSize(int(px));
    else
        f.setPointSizeF(pxToPt(px));
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0.0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

QColor withOpacity(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(c.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(std::clamp(alpha, 0, 255));
    return c;
}

QString cssColor(const QColor& c) { return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb); }

bool hasKeyboardFocus(const QWidget* w)
{
    if (!w || !w->hasFocus())
        return false;
    QStyleOption option;
    option.initFrom(w);
    return option.state & QStyle::State_KeyboardFocusChange;
}

void drawFocusRing(QPainter& p, const QRectF& rect, double radius, const QColor& color, bool ellipse)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2));
    p.setBrush(Qt::NoBrush);
    if (ellipse)
        p.drawEllipse(rect);
    else
        p.drawRoundedRect(rect, radius, radius);
    p.restore();
}

StyleSheet::StyleSheet(QStringView selector) : m_selector(selector.toString()) {}

StyleSheet& StyleSheet::rule(QStringView selector)
{
    closeRule();
    m_selector = selector.toString();
    return *this;
}

StyleSheet& StyleSheet::background(const QColor& c) { return colorProperty(u"background", c); }

StyleSheet& StyleSheet::background(const Gradient& g)
{
    m_declarations << QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2)")
                          .arg(cssColor(g.from), cssColor(g.to));
    return *this;
}

StyleSheet& StyleSheet::color(const QColor& c) { return colorProperty(u"color", c); }

StyleSheet& StyleSheet::border(const QColor& c, double width) { return border(u"border", c, width); }

StyleSheet& StyleSheet::border(QStringView property, const QColor& c, double width)
{
    m_declarations << QStringLiteral("%1: %2px solid %3").arg(property, QString::number(width), cssColor(c));
    return *this;
}

StyleSheet& StyleSheet::radius(double px)
{
    m_declarations << QStringLiteral("border-radius: %1px").arg(QString::number(px));
    return *this;
}

StyleSheet& StyleSheet::colorProperty(QStringView property, const QColor& c)
{
    m_declarations << property.toString() + QStringLiteral(": ") + cssColor(c);
    return *this;
}

StyleSheet& StyleSheet::add(QStringView declarations)
{
    m_declarations << declarations.toString();
    return *this;
}

void StyleSheet::closeRule()
{
    if (m_declarations.isEmpty() && m_selector.isEmpty())
        return;
    const QString body = m_declarations.isEmpty() ? QString() : m_declarations.join(QStringLiteral("; ")) + QLatin1Char(';');
    if (!m_sheet.isEmpty())
        m_sheet += QLatin1Char(' ');
    m_sheet += m_selector.isEmpty() ? body : m_selector + QStringLiteral(" { ") + body + QStringLiteral(" }");
    m_declarations.clear();
    m_selector.clear();
}

QString StyleSheet::toString() const
{
    StyleSheet copy = *this;
    copy.closeRule();
    return copy.m_sheet;
}

Theme buildTheme()
{
    Theme t;
    QPalette& p = t.palette;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, colors::page);
        p.setColor(group, QPalette::WindowText, colors::nearBlack);
        p.setColor(group, QPalette::Base, colors::surface);
        p.setColor(group, QPalette::AlternateBase, colors::inputFill);
        p.setColor(group, QPalette::Text, colors::nearBlack);
        p.setColor(group, QPalette::Button, colors::surface);
        p.setColor(group, QPalette::ButtonText, colors::navy);
        p.setColor(group, QPalette::Highlight, colors::primary);
        p.setColor(group, QPalette::HighlightedText, colors::surface);
        p.setColor(group, QPalette::PlaceholderText, colors::hint);
        p.setColor(group, QPalette::Link, colors::primary);
        p.setColor(group, QPalette::ToolTipBase, colors::navy);
        p.setColor(group, QPalette::ToolTipText, colors::surface);
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, colors::grey);
    p.setColor(QPalette::Disabled, QPalette::Text, colors::hint);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, colors::hint);

    t.font = pxFont(14);
    t.styleSheet = buildStyleSheet();
    return t;
}

void applyTheme(QApplication& app)
{
    // Fusion draws the same on every desktop, so the style sheet lands on a known base.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new VornixStyle(fusion));
    const Theme t = buildTheme();
    QApplication::setPalette(t.palette);
    QApplication::setFont(t.font);
    app.setStyleSheet(t.styleSheet);
    trackFocusBorders(app);
}

}
