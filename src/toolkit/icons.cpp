/*
 * Icon names map to code points through a binary search of a name-sorted table. A styled name that
 * has no entry is retried without its suffix, and an unknown name yields 0. The icon font is
 * loaded from the embedded resource on first use and reused. Pixmaps, QIcons and labels all draw
 * the single glyph centred in that font, sized to the shorter side of their area.
 */
#include "toolkit/icons.h"

#include "toolkit/accessibility.h"
#include "toolkit/icon_table.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <iterator>

// Resources of a static library are only linked in when something refers to them.
static void initToolkitResources()
{
    // The Qt resource macro must be used outside any namespace, which is why this wrapper sits at
    // file scope.
    Q_INIT_RESOURCE(toolkit);
}

namespace vornix::toolkit {
namespace {
const char* const kFontResource = ":/vornix/toolkit/fonts/MaterialIcons-Regular.ttf";

char32_t lookup(const QByteArray& name)
{
    const auto begin = std::begin(detail::kIconCodepoints);
    const auto end = std::end(detail::kIconCodepoints);
    // lower_bound needs the table sorted by strcmp order of its names. It finds the first entry
    // that is not less than the name.
    const auto it = std::lower_bound(begin, end, name, [](const detail::IconCodepoint& e, const QByteArray& n) {
        return std::strcmp(e.name, n.constData()) < 0;
    });
    // lower_bound only gives an insertion point, so an exact name comparison decides the hit; a
    // miss returns 0.
    return (it != end && name == it->name) ? it->codepoint : 0;
}

QString loadFamily()
{
    initToolkitResources();
    // addApplicationFont returns -1 on failure, which leaves the family list empty.
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontResource));
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        qWarning("Icons: the icon font could not be loaded");
        // The fallback family name still lets Qt use a system-installed font of that name, if one
        // exists.
        return QStringLiteral("Material Icons");
    }
    return families.first();
}

void paintGlyph(QPainter& p, const QRect& rect, char32_t cp, const QColor& color)
{
    if (!cp)
        return;
    // The pixel size is the shorter side of the area, so a 24×32 rect draws a 24 px glyph centred
    // in it.
    QFont f = Icons::font(std::min(rect.width(), rect.height()));
    p.setFont(f);
    p.setPen(color);
    p.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
}

class GlyphEngine : public QIconEngine {
public:
    GlyphEngine(char32_t cp, QColor color) : m_cp(cp), m_color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor c = m_color;
        // An opaque colour, alpha 1.0, becomes alpha 0.38 when the icon is disabled.
        if (mode == QIcon::Disabled)
            c.setAlphaF(c.alphaF() * 0.38f);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        paintGlyph(*painter, rect, m_cp, c);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    QIconEngine* clone() const override { return new GlyphEngine(m_cp, m_color); }
    QString key() const override { return QStringLiteral("vornix-glyph"); }
    // A zero code point comes only from an unknown name, and an engine holding one paints nothing.
    bool isNull() override { return m_cp == 0; }

private:
    char32_t m_cp;
    QColor m_color;
};
}

char32_t Icons::glyph(QStringView name)
{
    // Characters outside Latin-1 cannot match any table name.
    const QByteArray key = name.toLatin1();
    if (char32_t cp = lookup(key))
        return cp;
    // The font carries one style; a styled name falls back to the plain icon.
    static const char* const suffixes[] = {"_outlined", "_rounded", "_sharp", "_outline"};
    // For example, "bar_chart_rounded" fails the exact lookup, ends with "_rounded", and is
    // retried as "bar_chart".
    for (const char* suffix : suffixes) {
        if (key.endsWith(suffix)) {
            if (char32_t cp = lookup(key.left(key.size() - qsizetype(std::strlen(suffix)))))
                return cp;
        }
    }
    // Each unknown name is logged once per process; repeated lookups stay silent.
    static QSet<QByteArray> warned;
    if (!warned.contains(key)) {
        warned.insert(key);
        qWarning("Icons: no icon named %s", key.constData());
    }
    return 0;
}

QString Icons::text(QStringView name)
{
    const char32_t cp = glyph(name);
    return cp ? QString::fromUcs4(&cp, 1) : QString();
}

QString Icons::family()
{
    static const QString family = loadFamily();
    return family;
}

QFont Icons::font(int pixelSize)
{
    QFont f(family());
    // Sizes below 1 are clamped to 1 pixel.
    f.setPixelSize(std::max(1, pixelSize));
    // NoFontMerging stops Qt from substituting a character from another font when this font lacks
    // the code point.
    f.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QPixmap Icons::pixmap(QStringView name, int size, const QColor& color, qreal devicePixelRatio)
{
    // A non-positive ratio is treated as 1.
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const int side = std::max(1, size);
    // The backing store is in device pixels. For example, size 24 at ratio 2.0 gives 48×48 device
    // pixels, which still measures 24 logical pixels.
    QPixmap pm(QSize(side, side) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintGlyph(p, QRect(0, 0, side, side), glyph(name), color);
    return pm;
}

QIcon Icons::icon(QStringView name, const QColor& color)
{
    const char32_t cp = glyph(name);
    // An unknown name gives a null QIcon rather than an engine that paints nothing.
    if (!cp)
        return QIcon();
    return QIcon(new GlyphEngine(cp, color));
}

void Icons::apply(QLabel* label, QStringView name, int pixelSize, const QColor& color)
{
    if (!label)
        return;
    // Plain text keeps the glyph character from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(pixelSize));
    label->setText(text(name));
    label->setAlignment(Qt::AlignCenter);
    QPalette pal = label->palette();
    // QLabel draws its text in the WindowText role, so this sets the glyph colour.
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // The glyph is a private-use character: readers would spell it out.
    if (label->accessibleName().isEmpty())
        Accessibility::hide(label);
}

}
