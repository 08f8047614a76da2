#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringView>

class QLabel;

namespace vornix::toolkit {

// The one icon registry: the Material Icons font, embedded as a resource, looked up by the
// icon's Material name ("visibility_off", "check_circle", …). The font has one style, so a
// name with a style suffix ("dashboard_outlined", "bar_chart_rounded", "people_outline")
// falls back to the plain icon when the font has no glyph of that exact name.
class Icons {
public:
    // The code point of the icon, or 0 for an unknown name.
    static char32_t glyph(QStringView name);
    static bool has(QStringView name) { return glyph(name) != 0; }
    // The icon as text to show in a label that uses font().
    static QString text(QStringView name);

    // The icon font's family, loaded on first use (needs a QGuiApplication).
    static QString family();
    static QFont font(int pixelSize);

    // The icon drawn in `color` on a transparent size × size square (in logical pixels).
    static QPixmap pixmap(QStringView name, int size, const QColor& color, qreal devicePixelRatio = 1.0);
    // An icon that draws itself at any requested size; disabled mode uses the colour at 38 %.
    static QIcon icon(QStringView name, const QColor& color);
    // Makes `label` show the icon at `pixelSize` in `color`; without an accessible name it is
    // left out for screen readers.
    static void apply(QLabel* label, QStringView name, int pixelSize, const QColor& color);
};

}
