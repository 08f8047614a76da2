#include "widgets/brand_logo.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// The logo lives in a static library's resources; register them before the first use.
static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace vornix::ui {
namespace {

QSvgRenderer& renderer()
{
    static const bool registered = (initAssets(), true);
    Q_UNUSED(registered);
    static QSvgRenderer* r = new QSvgRenderer(BrandLogo::assetPath());
    return *r;
}

double aspect()
{
    const QSizeF s = renderer().defaultSize();
    return s.height() > 0 ? s.width() / s.height() : 1.0;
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
    const QSize px(int(std::ceil(height * aspect() * dpr)), int(std::ceil(height * dpr)));
    QPixmap pm(px);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer().render(&p, QRectF(QPointF(0, 0), QSizeF(px)));
    p.end();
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
