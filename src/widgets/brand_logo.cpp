#include "widgets/brand_logo.h"

#include <QImage>
#include <QPainter>
#ifdef VORNIX_HAVE_SVG
#include <QSvgRenderer>
#endif

#include <cmath>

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

QIcon BrandLogo::icon()
{
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap square(side, side);
        square.fill(Qt::transparent);
        // Fitted inside the square whatever the logo's aspect.
        const double a = aspect();
        const double h = a > 1 ? side / a : side;
        const QPixmap logo = pixmap(h);
        QPainter p(&square);
        p.drawPixmap(QPointF((side - logo.width()) / 2.0, (side - logo.height()) / 2.0), logo);
        p.end();
        icon.addPixmap(square);
    }
    return icon;
}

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
