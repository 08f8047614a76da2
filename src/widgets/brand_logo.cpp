#include "widgets/brand_logo.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#ifdef VORNIX_HAVE_SVG
#include <QSvgRenderer>
#endif

#include <algorithm>
#include <cmath>
#include <iterator>

// The logo lives in a static library's resources; register them before the first use.
static void initAssets()
{
    Q_INIT_RESOURCE(assets);
    Q_INIT_RESOURCE(logo_picture);
}

namespace vornix::ui {
namespace {

void registerAssets()
{
    static const bool registered = (initAssets(), true);
    Q_UNUSED(registered);
}

// The logo rendered at build time, large enough for its largest use (210 px) at 2x.
const QImage& picture()
{
    registerAssets();
    static const QImage image(QStringLiteral(":/assets/images/logo_icon.png"));
    return image;
}

#ifdef VORNIX_HAVE_SVG
QSvgRenderer& renderer()
{
    registerAssets();
    static QSvgRenderer* r = new QSvgRenderer(BrandLogo::assetPath());
    return *r;
}
#endif

double aspect()
{
#ifdef VORNIX_HAVE_SVG
    const QSizeF s = renderer().defaultSize();
#else
    const QSizeF s = picture().size();
#endif
    return s.height() > 0 ? s.width() / s.height() : 1.0;
}

QSize pixelSize(double height, double aspect, qreal dpr)
{
    return QSize(int(std::ceil(height * aspect * dpr)), int(std::ceil(height * dpr)));
}

}

QString BrandLogo::assetPath() { return QStringLiteral(":/assets/images/logo_icon.svg"); }

BrandLogo::BrandLogo(double height, QWidget* parent) : QWidget(parent), m_height(height)
{
    setObjectName(QStringLiteral("brandLogo"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void BrandLogo::setLogoHeight(double height)
{
    m_height = height;
    m_cache = {};
    updateGeometry();
    update();
}

QSize BrandLogo::sizeHint() const
{
    return QSize(int(std::ceil(m_height * aspect())), int(std::ceil(m_height)));
}

QPixmap BrandLogo::pixmap(double height, qreal dpr)
{
#ifdef VORNIX_HAVE_SVG
    const QSize px = pixelSize(height, aspect(), dpr);
    QPixmap pm(px);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer().render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
    p.end();
    pm.setDevicePixelRatio(dpr);
    return pm;
#else
    return picturePixmap(height, dpr);
#endif
}

QPixmap BrandLogo::picturePixmap(double height, qreal dpr)
{
    const QImage& image = picture();
    if (image.isNull() || image.height() <= 0)
        return {};
    const QSize px = pixelSize(height, double(image.width()) / image.height(), dpr);
    QPixmap pm = QPixmap::fromImage(image.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

namespace {

constexpr int kIconSides[] = {16, 24, 32, 48, 64, 128, 256};

// The logo centred on a transparent square, fitted inside it whatever the logo's aspect.
QPixmap iconSquare(int side)
{
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    const double a = aspect();
    const double h = a > 1 ? side / a : side;
    const QPixmap logo = BrandLogo::pixmap(h);
    QPainter p(&square);
    p.drawPixmap(QPointF((side - logo.width()) / 2.0, (side - logo.height()) / 2.0), logo);
    p.end();
    return square;
}

// Renders each size when it is asked for and keeps none: the window system copies the icon
// once, when the window is made, and seven kept squares held some 360 KiB for nothing.
class LogoIconEngine : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        const int largest = kIconSides[std::size(kIconSides) - 1];
        const int side = std::min({size.width(), size.height(), largest});
        if (side <= 0)
            return {};
        // The nearest drawn size at or above the one asked for, scaled down as a set of fixed
        // pictures would be: the same pixels as before at every size.
        int drawn = largest;
        for (int s : kIconSides) {
            if (s >= side) {
                drawn = s;
                break;
            }
        }
        QPixmap square = iconSquare(drawn);
        if (drawn != side)
            square = square.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (mode == QIcon::Normal)
            return square;
        // Disabled and selected looks come from the style, as for any icon made of pixmaps.
        return QIcon(square).pixmap(QSize(side, side), mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min({size.width(), size.height(), kIconSides[std::size(kIconSides) - 1]});
        return QSize(side, side);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (int s : kIconSides)
            sizes.append(QSize(s, s));
        return sizes;
    }
    QIconEngine* clone() const override { return new LogoIconEngine; }
    QString key() const override { return QStringLiteral("VornixLogo"); }
    bool isNull() override { return false; }
};

}

QIcon BrandLogo::icon() { return QIcon(new LogoIconEngine); }

void BrandLogo::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    if (m_cache.isNull() || m_cache.devicePixelRatio() != dpr)
        m_cache = pixmap(m_height, dpr);
    QPainter p(this);
    const QSizeF logical = QSizeF(m_cache.size()) / dpr;
    p.drawPixmap(QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), m_cache);
}

}
