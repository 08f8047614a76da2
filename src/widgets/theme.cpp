#include "widgets/theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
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

QString buildStyleSheet()
{
    const QString buttonPt = QString::number(pxToPt(14.5), 'f', 3);
    // Focused inputs get a thicker blue border; the padding shrinks by the same amount so the
    // text does not move.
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
    background-color: %5; border: 1px solid %6; border-radius: 10px; padding: 9px 12px;
    color: #0F172A; selection-background-color: %4; selection-color: #FFFFFF;
}
QPlainTextEdit, QTextEdit { padding: 5px 8px; }
QLineEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
    border: 2px solid %4; padding: 8px 11px;
}
QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid %4; padding: 4px 7px; }
QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {
    color: %7;
}
QWidget[vxRole="appBar"] { background-color: #FFFFFF; border: none; }
QLabel[vxRole="appBarTitle"] { color: %1; background: transparent; }
)")
        .arg(hex(colors::navy), buttonPt, hex(colors::buttonDisabled), hex(colors::primary),
             hex(colors::inputFill), hex(colors::inputBorder), hex(colors::hint));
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
        QApplication::setStyle(fusion);
    const Theme t = buildTheme();
    QApplication::setPalette(t.palette);
    QApplication::setFont(t.font);
    app.setStyleSheet(t.styleSheet);
}

}
