#include "widgets/comm_network.h"

#include "widgets/theme.h"
#include "toolkit/motion.h"
#include "toolkit/page.h"
#include "widgets/dashboard/common.h"

#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPaintEvent>
#include <QPolygonF>
#include <QRadialGradient>
#include <QWindow>

#include <cmath>
#include <numbers>
#include <random>

namespace vornix::ui {
namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

const QColor kWarmStart{0xFF, 0xC8, 0x45};
const QColor kWarmEnd{0xF8, 0x5A, 0x40};
const QColor kLine{0xF8, 0xA2, 0x4A};
const QColor kIndigo{0x63, 0x66, 0xF1};
const QColor kMailBlue{0x25, 0x63, 0xEB};
const QColor kChatGreen{0x25, 0xD3, 0x66};
const QColor kPanelBlue{0x60, 0xA5, 0xFA};

// Uniform numbers in [0, 1) from a generator whose output the standard fixes, so the scene is
// the same with every compiler and library.
class Uniform {
public:
    explicit Uniform(quint64 seed) : m_engine(seed) {}
    double next() { return double(m_engine() >> 11) * 0x1.0p-53; }
    int below(int n) { return std::min(n - 1, int(next() * n)); }

private:
    std::mt19937_64 m_engine;
};

QColor blend(const QColor& from, const QColor& to, double u)
{
    auto mix = [u](int a, int b) { return int(std::lround(a + (b - a) * u)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

double positiveFraction(double v)
{
    const double f = std::fmod(v, 1.0);
    return f < 0 ? f + 1.0 : f;
}

// Material-style mail and chat glyphs on a 24-unit grid, laid out once and scaled to a
// 13-point icon.
const QPainterPath& glyphPath(NetworkOp::Glyph glyph)
{
    static const auto build = [](bool mail) {
        QPainterPath path;
        if (mail) {
            path.addRoundedRect(QRectF(2, 4, 20, 16), 2, 2);
            QPainterPath flap;
            flap.moveTo(4.9, 7.6);
            flap.lineTo(12, 12.1);
            flap.lineTo(19.1, 7.6);
            QPainterPathStroker stroker;
            stroker.setWidth(1.8);
            stroker.setCapStyle(Qt::RoundCap);
            stroker.setJoinStyle(Qt::RoundJoin);
            path = path.subtracted(stroker.createStroke(flap));
        } else {
            path.addRoundedRect(QRectF(2, 2, 20, 16), 2, 2);
            QPainterPath tail;
            tail.moveTo(2, 15);
            tail.lineTo(2, 22);
            tail.lineTo(8, 16);
            tail.lineTo(8, 15);
            tail.closeSubpath();
            path = path.united(tail);
            QPainterPath bars;
            bars.addRoundedRect(QRectF(6, 6, 12, 2), 1, 1);
            bars.addRoundedRect(QRectF(6, 9, 12, 2), 1, 1);
            bars.addRoundedRect(QRectF(6, 12, 8, 2), 1, 1);
            path = path.subtracted(bars);
        }
        // 13 pt at the usual 96 dpi is about 17.3 px for the 24-unit em box.
        const double scale = 13.0 * 96.0 / 72.0 / 24.0;
        QTransform t;
        t.scale(scale, scale);
        t.translate(-12, -12);
        return t.map(path);
    };
    static const QPainterPath mail = build(true);
    static const QPainterPath chat = build(false);
    return glyph == NetworkOp::Glyph::Chat ? chat : mail;
}

NetworkOp circleOp(NetworkOp::Kind kind, NetworkOp::Element element, QPointF centre, double radius,
                   const QColor& color, double opacity)
{
    NetworkOp op;
    op.kind = kind;
    op.element = element;
    op.a = centre;
    op.radius = radius;
    op.color = color;
    op.opacity = opacity;
    return op;
}

NetworkOp lineOp(NetworkOp::Element element, QPointF a, QPointF b, double width, const QColor& color,
                 double opacity)
{
    NetworkOp op;
    op.kind = NetworkOp::Kind::Line;
    op.element = element;
    op.a = a;
    op.b = b;
    op.width = width;
    op.color = color;
    op.opacity = opacity;
    return op;
}

void addRings(std::vector<NetworkOp>& out, NetworkOp::Element element, QPointF centre, const QColor& color,
              double growth, double period, double t, double intensity)
{
    for (int i = 0; i < 3; ++i) {
        const double m = positiveFraction(i / 3.0 + t / period);
        NetworkOp op = circleOp(NetworkOp::Kind::Ring, element, centre, 4 + m * growth, color,
                                (1 - m) * 0.5 * intensity);
        op.width = 1.6;
        out.push_back(op);
    }
}

}

NetworkScene NetworkScene::generate(quint64 seed)
{
    NetworkScene scene;
    Uniform u(seed);
    for (Node& n : scene.nodes) {
        const double theta = u.next() * kTau;
        const double phi = std::acos(2 * u.next() - 1);
        const double r = 6.4 * std::cbrt(u.next());
        n.phase = u.next() * kTau;
        n.speed = 0.6 + 0.8 * u.next();
        n.color = blend(kWarmStart, kWarmEnd, u.next());
        n.x = r * std::sin(phi) * std::cos(theta);
        n.y = 1.25 * r * std::sin(phi) * std::sin(theta);
        n.z = 0.6 * r * std::cos(phi) - 1.5;
    }
    for (int i = 0; i < kNodeCount; ++i) {
        for (int j = i + 1; j < kNodeCount; ++j) {
            const Node& a = scene.nodes[size_t(i)];
            const Node& b = scene.nodes[size_t(j)];
            const double d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
            if (d < 3.1)
                scene.edges.push_back({i, j});
        }
    }
    const int edgeCount = int(scene.edges.size());
    const int travelers = std::min(edgeCount, kMaxTravelers);
    for (int k = 0; k < travelers; ++k) {
        Traveler t;
        t.edge = u.below(edgeCount);
        t.offset = u.next();
        t.speed = 0.15 + 0.25 * u.next();
        scene.travelers.push_back(t);
    }
    if (edgeCount > 0) {
        scene.email.edge = u.below(edgeCount);
        scene.email.offset = u.next();
        scene.email.speed = 0.12;
        scene.whatsapp.edge = u.below(edgeCount);
        scene.whatsapp.offset = u.next();
        scene.whatsapp.speed = 0.1;
    }
    return scene;
}

const NetworkScene& NetworkScene::shared()
{
    static const NetworkScene scene = generate(46);
    return scene;
}

void CommNetwork::buildFrame(std::vector<NetworkOp>& out, QSizeF area, double t, double intensity, bool light,
                             double centerY)
{
    using Kind = NetworkOp::Kind;
    using Element = NetworkOp::Element;
    out.clear();
    if (!(intensity > 0))
        return;
    const double I = std::min(intensity, 1.0);
    const double W = area.width();
    const double H = area.height();
    const NetworkScene& scene = NetworkScene::shared();

    const QPointF C(W / 2, centerY * H);
    const double F = 0.95 * W;
    const double yaw = 0.12 * t;
    const double pitch = 0.12 * std::sin(0.5 * t);
    const double sa = std::sin(yaw), ca = std::cos(yaw), sb = std::sin(pitch), cb = std::cos(pitch);

    std::array<QPointF, NetworkScene::kNodeCount> S;
    std::array<double, NetworkScene::kNodeCount> D;
    std::array<double, NetworkScene::kNodeCount> P;
    for (int k = 0; k < NetworkScene::kNodeCount; ++k) {
        const auto& n = scene.nodes[size_t(k)];
        const double z1 = -n.x * sa + n.z * ca;
        const double x1 = n.x * ca + n.z * sa;
        const double z2 = n.y * sb + z1 * cb;
        const double y2 = n.y * cb - z1 * sb;
        D[size_t(k)] = std::clamp((z2 + 6) / 8, 0.25, 1.0);
        P[size_t(k)] = F / (9 - z2);
        S[size_t(k)] = C + QPointF(x1 * P[size_t(k)], -y2 * P[size_t(k)]);
    }

    const double lineFactor = light ? 0.45 : 0.18;
    for (const auto& e : scene.edges) {
        out.push_back(lineOp(Element::Edge, S[size_t(e.i)], S[size_t(e.j)], 0.8, kLine,
                             (D[size_t(e.i)] + D[size_t(e.j)]) / 2 * lineFactor * I));
    }

    for (int k = 0; k < NetworkScene::kNodeCount; ++k) {
        const auto& n = scene.nodes[size_t(k)];
        const double R = std::max(1.2, (0.12 + 0.02 * std::sin(n.speed * t + n.phase)) * P[size_t(k)] * 0.22);
        NetworkOp glow = circleOp(Kind::Glow, Element::Node, S[size_t(k)], 3 * R, n.color, D[size_t(k)] * 0.12 * I);
        glow.blur = 4;
        out.push_back(glow);
        out.push_back(circleOp(Kind::Disc, Element::Node, S[size_t(k)], R, n.color, D[size_t(k)] * 0.95 * I));
    }

    auto pointOf = [&](const NetworkScene::Traveler& tr) {
        const auto& e = scene.edges[size_t(tr.edge)];
        const double f = positiveFraction(tr.offset + tr.speed * t);
        return S[size_t(e.i)] + f * (S[size_t(e.j)] - S[size_t(e.i)]);
    };

    const QColor pulse = light ? kIndigo : QColor(Qt::white);
    for (const auto& tr : scene.travelers) {
        const QPointF p = pointOf(tr);
        out.push_back(circleOp(Kind::Disc, Element::Traveler, p, 2.2, pulse, 0.9 * I));
        NetworkOp glow = circleOp(Kind::Glow, Element::Traveler, p, 4.5, pulse, 0.25 * I);
        glow.blur = 3;
        out.push_back(glow);
    }

    if (!scene.edges.empty()) {
        auto badge = [&](const NetworkScene::Traveler& tr, Element element, const QColor& color, NetworkOp::Glyph glyph) {
            const QPointF p = pointOf(tr);
            NetworkOp shadow = circleOp(Kind::Glow, element, p + QPointF(0, 3), 14, Qt::black, 0.3 * I);
            shadow.blur = 6;
            out.push_back(shadow);
            out.push_back(circleOp(Kind::Disc, element, p, 13, color, I));
            NetworkOp ring = circleOp(Kind::Ring, element, p, 13, Qt::white, 0.7 * I);
            ring.width = 2;
            out.push_back(ring);
            if (I > 0.5) {
                NetworkOp g = circleOp(Kind::Glyph, element, p, 0, Qt::white, 1.0);
                g.glyph = glyph;
                out.push_back(g);
            }
        };
        badge(scene.email, Element::MailBadge, kMailBlue, NetworkOp::Glyph::Mail);
        badge(scene.whatsapp, Element::ChatBadge, kChatGreen, NetworkOp::Glyph::Chat);
    }

    // Mast at the lower left.
    {
        const QPointF B(0.13 * W, 0.8 * H);
        const QPointF T = B - QPointF(0, 78);
        NetworkOp mast;
        mast.kind = Kind::Polygon;
        mast.element = Element::Mast;
        mast.color = kLine;
        mast.opacity = 0.6 * I;
        mast.points = {QPointF(B.x() - 5, B.y()), QPointF(B.x() + 5, B.y()), QPointF(T.x() + 1, T.y()),
                       QPointF(T.x() - 1, T.y())};
        mast.pointCount = 4;
        out.push_back(mast);
        constexpr std::array<std::pair<double, double>, 3> bars{{{0.28, 15}, {0.43, 11}, {0.58, 8}}};
        for (const auto& [f, w] : bars) {
            const double y = B.y() - (1 - f) * 78;
            out.push_back(lineOp(Element::Mast, QPointF(B.x() - w, y), QPointF(B.x() + w, y), 1.5, kLine, 0.6 * I));
        }
        NetworkOp glow = circleOp(Kind::Glow, Element::Mast, T, 7, kWarmStart, 0.5 * I);
        glow.blur = 5;
        out.push_back(glow);
        out.push_back(circleOp(Kind::Disc, Element::Mast, T, 3, kWarmStart, I));
        addRings(out, Element::Mast, T, kWarmStart, 70, 2.8, t, I);
    }

    // Satellite at the upper right.
    {
        const QPointF E(0.85 * W, 0.15 * H);
        addRings(out, Element::Satellite, E, kWarmEnd, 64, 3.2, t, I);
        const double angle = 0.15 * std::sin(0.3 * t) - 0.35;
        const double L = (0.3 + 0.7 * std::abs(std::cos(0.9 * t))) * 26;
        auto framed = [&](NetworkOp op) {
            op.framed = true;
            op.origin = E;
            op.angle = angle;
            op.element = Element::Satellite;
            return op;
        };
        auto roundRect = [&](QPointF centre, QSizeF size, double radius, const QColor& color, double opacity) {
            NetworkOp op;
            op.kind = Kind::RoundRect;
            op.a = centre;
            op.size = size;
            op.radius = radius;
            op.color = color;
            op.opacity = opacity;
            return framed(op);
        };
        out.push_back(roundRect(QPointF(-(12 + L / 2), 0), QSizeF(L, 10), 1.5, kPanelBlue, 0.55 * I));
        out.push_back(roundRect(QPointF(12 + L / 2, 0), QSizeF(L, 10), 1.5, kPanelBlue, 0.55 * I));
        out.push_back(framed(lineOp(Element::Satellite, QPointF(-9, 0), QPointF(-12, 0), 1, kPanelBlue, 0.5 * I)));
        out.push_back(framed(lineOp(Element::Satellite, QPointF(9, 0), QPointF(12, 0), 1, kPanelBlue, 0.5 * I)));
        out.push_back(roundRect(QPointF(0, 0), QSizeF(18, 18), 3, kWarmEnd, 0.75 * I));
        NetworkOp dish;
        dish.kind = Kind::Polygon;
        dish.color = kWarmStart;
        dish.opacity = 0.8 * I;
        dish.points = {QPointF(-6, -15), QPointF(6, -15), QPointF(0, -9), QPointF()};
        dish.pointCount = 3;
        out.push_back(framed(dish));
    }
}

namespace {

// The raster engine hands a fill or blend of 96 spans or more to worker threads, whose
// wake-ups cost more than the whole work at these sizes, many times a frame. A span is a row
// of a rectangle, or a piece of one where the repaint's clip (a few boxes) cuts it, or a run
// of equal coverage along an anti-aliased edge. So larger work goes in bands of rows: one
// rectangle of the repaint at a time in kFillBand rows, an image that may cross the repaint's
// boxes (three at most on a row) in kBlendBand rows.
constexpr int kFillBand = 64;
constexpr int kBlendBand = 24;

// Where an op draws, in its own coordinates (before the frame of a framed op).
QRectF opBounds(const NetworkOp& op)
{
    using Kind = NetworkOp::Kind;
    switch (op.kind) {
    case Kind::Line:
        return QRectF(op.a, op.b).normalized().adjusted(-op.width, -op.width, op.width, op.width);
    case Kind::Glow: {
        const double outer = op.radius + 2 * op.blur;
        return QRectF(op.a.x() - outer, op.a.y() - outer, 2 * outer, 2 * outer);
    }
    case Kind::Disc:
    case Kind::Ring: {
        const double outer = op.radius + op.width / 2;
        return QRectF(op.a.x() - outer, op.a.y() - outer, 2 * outer, 2 * outer);
    }
    case Kind::Polygon: {
        QPolygonF poly;
        for (int i = 0; i < op.pointCount; ++i)
            poly << op.points[size_t(i)];
        return poly.boundingRect();
    }
    case Kind::RoundRect:
        return QRectF(op.a.x() - op.size.width() / 2, op.a.y() - op.size.height() / 2, op.size.width(),
                      op.size.height());
    case Kind::Glyph:
        return QRectF(op.a.x() - 12, op.a.y() - 12, 24, 24);
    }
    return {};
}

// The frame a framed op is drawn in.
QTransform opFrame(const NetworkOp& op)
{
    QTransform local;
    local.translate(op.origin.x(), op.origin.y());
    local.rotateRadians(op.angle);
    return local;
}

// A blurred disc, drawn once per colour and shape and then scaled: flat to radius − σ, half
// strength at the radius, gone at radius + 2σ. Gradients per glow per frame cost far more.
const QImage& glowSprite(QRgb rgb, double radius, double blur)
{
    constexpr int kSize = 48;
    // The shape only depends on radius/σ; a coarse step keeps the cache small and bounded.
    const int ratioStep = std::clamp(int(std::lround(radius / std::max(blur, 0.1) * 2)), 0, 12);
    const quint64 key = (quint64(rgb & 0xFFFFFF) << 8) | quint64(ratioStep);
    static QHash<quint64, QImage> cache;
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const double ratio = ratioStep / 2.0;  // radius in units of σ
    const double outer = ratio + 2.0;
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(kSize / 2.0, kSize / 2.0);
    QRadialGradient g(c, kSize / 2.0);
    const QColor solid = QColor::fromRgb(rgb);
    QColor half = solid;
    half.setAlphaF(0.5f);
    QColor clear = solid;
    clear.setAlpha(0);
    g.setColorAt(0, solid);
    g.setColorAt(std::max(0.0, ratio - 1.0) / outer, solid);
    g.setColorAt(ratio / outer, half);
    g.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, kSize / 2.0, kSize / 2.0);
    p.end();
    return *cache.insert(key, image);
}

// Draws a run of one-pixel lines of one colour and varying opacity. The raster engine is very
// slow at translucent anti-aliased edges (and at every composition mode but plain opaque
// drawing), so the lines are rasterised here into a buffer of the transparency left at each
// pixel, multiplied down line by line the way translucent strokes pile up where they cross;
// the buffer is then tinted and blended in one pass.
void paintHairlineRun(QPainter& painter, const NetworkOp* first, const NetworkOp* last)
{
    static std::vector<float> clear;  // transparency left, 1 = untouched
    static std::vector<int> rowFrom, rowTo;  // touched columns per row
    static QImage layer;
    QPaintDevice* device = painter.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QSize pixels = (QSizeF(painter.window().size()) * dpr).toSize();
    if (pixels.isEmpty())
        return;

    const QTransform toDevice = painter.worldTransform() * QTransform::fromScale(dpr, dpr);
    QRectF bounds;
    for (const NetworkOp* op = first; op != last; ++op)
        bounds |= QRectF(toDevice.map(op->a), toDevice.map(op->b)).normalized();
    const QRect box = bounds.toAlignedRect().adjusted(-2, -2, 2, 2).intersected(QRect(QPoint(), pixels));
    if (box.isEmpty())
        return;
    const int w = box.width();
    const int h = box.height();
    // Kept at 1 between runs (the tinting below puts back what it read), so only what lines
    // touch is written each frame.
    if (clear.size() < size_t(w) * size_t(h))
        clear.resize(size_t(w) * size_t(h), 1.0f);
    rowFrom.assign(size_t(h), w);
    rowTo.assign(size_t(h), -1);
    if (layer.size() != pixels)
        layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);

    for (const NetworkOp* op = first; op != last; ++op) {
        const float alpha = float(std::clamp(op->opacity * std::min(op->width, 1.0), 0.0, 1.0));
        if (alpha <= 0)
            continue;
        QPointF a = toDevice.map(op->a) - QPointF(box.topLeft());
        QPointF b = toDevice.map(op->b) - QPointF(box.topLeft());
        // Clip to the box (Liang–Barsky), so lines reaching far outside cost nothing there.
        double t0 = 0, t1 = 1;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x() + 1, w + 1 - a.x(), a.y() + 1, h + 1 - a.y()};
        bool visible = true;
        for (int k = 0; k < 4 && visible; ++k) {
            if (p[k] == 0) {
                visible = q[k] >= 0;
            } else {
                const double r = q[k] / p[k];
                if (p[k] < 0)
                    t0 = std::max(t0, r);
                else
                    t1 = std::min(t1, r);
                visible = t0 <= t1;
            }
        }
        if (!visible)
            continue;
        b = a + t1 * QPointF(dx, dy);
        a = a + t0 * QPointF(dx, dy);

        // Wu-style: along the major axis, each pixel column shares one unit of coverage
        // between the two pixels nearest the line.
        const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
        double x0 = steep ? a.y() : a.x(), y0 = steep ? a.x() : a.y();
        double x1 = steep ? b.y() : b.x(), y1 = steep ? b.x() : b.y();
        if (x0 > x1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double gradient = x1 - x0 > 1e-9 ? (y1 - y0) / (x1 - x0) : 0.0;
        auto plot = [&](int major, int minor, float coverage) {
            const int x = steep ? minor : major;
            const int y = steep ? major : minor;
            if (x < 0 || y < 0 || x >= w || y >= h || coverage <= 0)
                return;
            clear[size_t(y) * size_t(w) + size_t(x)] *= 1.0f - coverage * alpha;
            rowFrom[size_t(y)] = std::min(rowFrom[size_t(y)], x);
            rowTo[size_t(y)] = std::max(rowTo[size_t(y)], x);
        };
        // Every pixel column the line touches, ends included, as the engine's own lines do.
        const int from = int(std::floor(x0));
        const int to = int(std::floor(x1));
        for (int xi = from; xi <= to; ++xi) {
            const double yc = y0 + gradient * (xi + 0.5 - x0) - 0.5;
            const int yi = int(std::floor(yc));
            const float f = float(yc - yi);
            plot(xi, yi, 1.0f - f);
            plot(xi, yi + 1, f);
        }
    }

    // The premultiplied colour at each of the 256 coverages.
    static std::array<QRgb, 256> tint{};
    static QRgb tinted = 0;
    const QRgb rgb = first->color.rgb();
    if (tint[255] == 0 || tinted != rgb) {
        for (int a = 0; a < 256; ++a)
            tint[size_t(a)] = qPremultiply(qRgba(qRed(rgb), qGreen(rgb), qBlue(rgb), a));
        tinted = rgb;
    }
    painter.save();
    painter.resetTransform();
    uchar* bits = layer.bits();  // detached once, not per row
    const size_t stride = size_t(layer.bytesPerLine());
    // Tinted and blended only where lines are, in bands of rows.
    for (int band = 0; band < h; band += kBlendBand) {
        const int bandEnd = std::min(h, band + kBlendBand);
        int left = w, right = -1;
        for (int y = band; y < bandEnd; ++y) {
            const int from = rowFrom[size_t(y)], to = rowTo[size_t(y)];
            if (to < from)
                continue;
            left = std::min(left, from);
            right = std::max(right, to);
            float* in = clear.data() + size_t(y) * size_t(w);
            QRgb* out = reinterpret_cast<QRgb*>(bits + size_t(box.top() + y) * stride) + box.left();
            for (int x = from; x <= to; ++x) {
                out[x] = tint[size_t(int((1.0f - in[x]) * 255.0f + 0.5f))];
                in[x] = 1.0f;
            }
        }
        if (right < left)
            continue;
        // Rows inside the band may span less than [left, right]; clear the rest of it.
        for (int y = band; y < bandEnd; ++y) {
            QRgb* out = reinterpret_cast<QRgb*>(bits + size_t(box.top() + y) * stride) + box.left();
            const int from = rowFrom[size_t(y)], to = rowTo[size_t(y)];
            if (to < from) {
                std::fill(out + left, out + right + 1, 0u);
                continue;
            }
            std::fill(out + left, out + from, 0u);
            std::fill(out + to + 1, out + right + 1, 0u);
        }
        const QRect source(box.left() + left, box.top() + band, right - left + 1, bandEnd - band);
        painter.drawImage(QRectF(QPointF(source.topLeft()) / dpr, QSizeF(source.size()) / dpr), layer, QRectF(source));
    }
    painter.restore();
}

}

namespace {

// Fills the shape of a Disc, Ring, Polygon, RoundRect or Glyph op with `brush`, in the
// painter's current frame.
void fillShape(QPainter& painter, const NetworkOp& op, const QBrush& brush, QPainterPath& ring)
{
    using Kind = NetworkOp::Kind;
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    switch (op.kind) {
    case Kind::Disc:
        painter.drawEllipse(op.a, op.radius, op.radius);
        break;
    case Kind::Ring: {
        // Filled as an annulus: the path stroker is the slow part of a stroked circle.
        const double half = op.width / 2;
        ring.clear();
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(op.a, op.radius + half, op.radius + half);
        ring.addEllipse(op.a, std::max(0.0, op.radius - half), std::max(0.0, op.radius - half));
        painter.drawPath(ring);
        break;
    }
    case Kind::Polygon:
        painter.drawPolygon(op.points.data(), op.pointCount);
        break;
    case Kind::RoundRect:
        painter.drawRoundedRect(QRectF(op.a.x() - op.size.width() / 2, op.a.y() - op.size.height() / 2,
                                       op.size.width(), op.size.height()),
                                op.radius, op.radius);
        break;
    case Kind::Glyph:
        painter.translate(op.a);
        painter.drawPath(glyphPath(op.glyph));
        painter.translate(-op.a);
        break;
    case Kind::Line:
    case Kind::Glow:
        break;
    }
}

// The raster engine hands a translucent anti-aliased fill of more than about 96 spans (a
// dozen rows of a circle) to worker threads, and waking them costs far more than the fill
// itself, some twenty times a frame. Such a shape is drawn opaque instead, which stays on this
// thread, onto a transparent layer of its size; the layer is then blended at the shape's
// opacity in bands of rows, which also stays here. The pixels come out as a translucent fill's.
// Returns false where that does not apply (the painter turns or scales), to draw as usual.
bool fillThroughLayer(QPainter& painter, const NetworkOp& op, const QColor& opaque, double opacity,
                      QPainterPath& ring)
{
    constexpr int kDirectRows = 12;
    static QImage layer;  // grows to the largest shape, a ring of some 150 pixels
    const QTransform world = painter.worldTransform();
    if (world.type() > QTransform::TxTranslate)
        return false;
    QPaintDevice* device = painter.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QTransform toDevice = (op.framed ? opFrame(op) : QTransform()) * world * QTransform::fromScale(dpr, dpr);
    const QSize pixels = (QSizeF(painter.window().size()) * dpr).toSize();
    const QRect box = toDevice.mapRect(opBounds(op)).toAlignedRect().adjusted(-1, -1, 1, 1).intersected(
        QRect(QPoint(), pixels));
    if (box.height() <= kDirectRows)
        return box.isEmpty();  // nothing to draw when empty; small shapes go the usual way
    if (layer.width() < box.width() || layer.height() < box.height())
        layer = QImage(std::max(layer.width(), box.width()), std::max(layer.height(), box.height()),
                       QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < box.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(layer.scanLine(y));
        std::fill(row, row + box.width(), 0u);
    }
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setClipRect(QRect(QPoint(), box.size()));
        p.setWorldTransform(toDevice * QTransform::fromTranslate(-box.left(), -box.top()));
        fillShape(p, op, opaque, ring);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(opacity);
    for (int band = 0; band < box.height(); band += kBlendBand) {
        const int rows = std::min(kBlendBand, box.height() - band);
        painter.drawImage(QRectF(QPointF(box.left(), box.top() + band) / dpr, QSizeF(box.width(), rows) / dpr), layer,
                          QRectF(0, band, box.width(), rows));
    }
    painter.restore();
    return true;
}

}

void CommNetwork::paintOps(QPainter& painter, const std::vector<NetworkOp>& ops, std::optional<QColor> backdrop)
{
    // Over a known opaque backdrop, rings are drawn in the opaque colour they would blend to:
    // translucent anti-aliased edges are the raster engine's slowest path.
    auto premixed = [&backdrop](const QColor& c, double alpha) {
        const QColor& b = *backdrop;
        auto mix = [alpha](int under, int over) { return int(std::lround(under + (over - under) * alpha)); };
        return QColor(mix(b.red(), c.red()), mix(b.green(), c.green()), mix(b.blue(), c.blue()));
    };
    if (backdrop && backdrop->alpha() != 255)
        backdrop.reset();
    using Kind = NetworkOp::Kind;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Glow sprites are soft gradients: scaling them without filtering looks the same and costs
    // a fraction.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QTransform base = painter.worldTransform();
    QPen pen;
    pen.setCapStyle(Qt::FlatCap);
    QPainterPath ring;
    auto isHairline = [](const NetworkOp& op) { return op.kind == Kind::Line && op.width <= 1.0 && !op.framed; };
    for (size_t index = 0; index < ops.size(); ++index) {
        const NetworkOp& op = ops[index];
        if (isHairline(op)) {
            size_t end = index + 1;
            while (end < ops.size() && isHairline(ops[end]) && ops[end].color == op.color)
                ++end;
            paintHairlineRun(painter, &ops[index], ops.data() + end);
            index = end - 1;
            continue;
        }
        const double opacity = std::clamp(op.opacity, 0.0, 1.0);
        if (opacity <= 0)
            continue;
        QColor c = op.color;
        c.setAlphaF(float(opacity));
        if (op.kind != Kind::Line && op.kind != Kind::Glow) {
            QColor opaque = op.color;
            opaque.setAlpha(255);
            if (op.kind == Kind::Ring && backdrop)
                c = premixed(op.color, opacity);
            else if (c.alpha() < 255 && fillThroughLayer(painter, op, opaque, opacity, ring))
                continue;
        }
        if (op.framed)
            painter.setWorldTransform(opFrame(op) * base);
        switch (op.kind) {
        case Kind::Line:
            pen.setColor(c);
            pen.setWidthF(op.width);
            painter.setPen(pen);
            painter.drawLine(op.a, op.b);
            break;
        case Kind::Glow: {
            // Without anti-aliasing the scaled sprite is one span a row instead of three (see
            // kFillBand); its edge is clear, so the pixel-snapped rim does not show.
            const double outer = op.radius + 2 * op.blur;
            painter.setOpacity(opacity);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.drawImage(QRectF(op.a.x() - outer, op.a.y() - outer, 2 * outer, 2 * outer),
                              glowSprite(op.color.rgb(), op.radius, op.blur));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setOpacity(1.0);
            break;
        }
        default:
            fillShape(painter, op, c, ring);
            break;
        }
        if (op.framed)
            painter.setWorldTransform(base);
    }
    painter.restore();
}

CommNetwork::CommNetwork(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("commNetwork"));
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kFrameIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CommNetwork::tick);
    connect(&toolkit::Motion::instance(), &toolkit::Motion::changed, this, &CommNetwork::onMotionChanged);
    m_wasAnimating = effectiveAnimate();
    m_clock.start();
    m_ops.reserve(NetworkScene::shared().edges.size() + 4 * NetworkScene::kNodeCount);
}

CommNetwork::~CommNetwork() = default;

void CommNetwork::setIntensity(double intensity)
{
    if (intensity == m_intensity)
        return;
    m_intensity = intensity;
    m_opsDirty = true;
    update();
}

void CommNetwork::setLight(bool light)
{
    if (light == m_light)
        return;
    m_light = light;
    m_opsDirty = true;
    update();
}

void CommNetwork::setCenterY(double fraction)
{
    if (fraction == m_centerY)
        return;
    m_centerY = fraction;
    m_opsDirty = true;
    update();
}

void CommNetwork::setBackgroundFill(std::optional<QColor> color)
{
    m_fill = color;
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop) || (color.has_value() && color->alpha() == 255));
    update();
}

void CommNetwork::setBackdrop(BackdropPainter paint)
{
    m_backdrop = std::move(paint);
    m_backdropCache = {};
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop) || (m_fill && m_fill->alpha() == 255));
    update();
}

QRegion CommNetwork::frameBounds(const std::vector<NetworkOp>& ops)
{
    using Element = NetworkOp::Element;
    // Cloud, mast, satellite: apart on the screen, so three boxes leave the space between free.
    std::array<QRectF, 3> boxes;
    for (const NetworkOp& op : ops) {
        QRectF r = opBounds(op);
        if (op.framed)
            r = opFrame(op).mapRect(r);
        const size_t group = op.element == Element::Mast ? 1 : op.element == Element::Satellite ? 2 : 0;
        boxes[group] = boxes[group].isNull() ? r : boxes[group].united(r);
    }
    QRegion out;
    for (const QRectF& box : boxes) {
        if (!box.isNull())
            out += box.toAlignedRect().adjusted(-2, -2, 2, 2);  // anti-aliased edges
    }
    return out;
}

void CommNetwork::setAnimate(bool animate)
{
    if (animate == m_animate)
        return;
    m_animate = animate;
    onMotionChanged();
}

bool CommNetwork::effectiveAnimate() const { return m_animate && !toolkit::Motion::reduced(); }

void CommNetwork::onMotionChanged()
{
    const bool now = effectiveAnimate();
    if (now && !m_wasAnimating)
        restartTime();
    m_wasAnimating = now;
    updateTicker();
}

void CommNetwork::restartTime()
{
    m_timer.stop();
    m_base = 0;
    if (m_time != 0) {
        m_time = 0;
        m_opsDirty = true;
        update();
        Q_EMIT timeChanged(m_time);
    }
}

void CommNetwork::updateTicker()
{
    const QWidget* win = window();
    const bool minimised = win && (win->windowState() & Qt::WindowMinimized);
    const bool run = m_wasAnimating && isVisible() && !minimised && !pageCovered();
    if (run && !m_timer.isActive()) {
        m_base = m_time;
        m_clock.restart();
        m_timer.start();
    } else if (!run && m_timer.isActive()) {
        m_timer.stop();
        m_base = m_time;
    }
}

void CommNetwork::tick()
{
    m_time = m_base + double(m_clock.nsecsElapsed()) / 1e9;
    m_opsDirty = true;
    if (++m_ticksSinceScan >= 30)
        findOccluders();  // about once a second: pages add and remove cards rarely
    // What the last frame drew must be wiped, and what this one draws painted.
    const QRegion before = m_drawn;
    displayList();
    m_drawn = m_opsBounds;
    update(frameRegion() & (before | m_drawn));
    Q_EMIT timeChanged(m_time);
}

void CommNetwork::findOccluders()
{
    m_ticksSinceScan = 0;
    m_occluders.clear();
    QWidget* scope = parentWidget();
    if (!scope)
        return;
    const auto candidates = scope->findChildren<QWidget*>();
    for (QWidget* w : candidates) {
        if (w != this && !isAncestorOf(w) && w->property(kOpaqueRectProperty).isValid())
            m_occluders.emplace_back(w);
    }
}

QRegion CommNetwork::frameRegion() const
{
    QRegion region(rect());
    for (const auto& w : m_occluders) {
        if (!w || !w->isVisible())
            continue;
        // Only the part the user can see covers anything: a card scrolled half out of its
        // viewport covers half.
        const QRect opaque = w->property(kOpaqueRectProperty).toRect() & w->visibleRegion().boundingRect();
        if (opaque.isEmpty())
            continue;
        region -= QRect(mapFromGlobal(w->mapToGlobal(opaque.topLeft())), opaque.size());
    }
    return region;
}

bool CommNetwork::pageCovered() const
{
    const auto* page = qobject_cast<const toolkit::Page*>(m_page.data());
    return page && page->covered();
}

void CommNetwork::watchPage()
{
    toolkit::Page* page = nullptr;
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<toolkit::Page*>(w);
    if (page == m_page)
        return;
    disconnect(m_pageConnection);
    m_page = page;
    if (page)
        m_pageConnection = connect(page, &toolkit::Page::coveredChanged, this, &CommNetwork::updateTicker);
}

void CommNetwork::watchWindow()
{
    QWidget* win = window();
    if (win == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = win;
    if (win && win != this)
        win->installEventFilter(this);
}

const std::vector<NetworkOp>& CommNetwork::displayList()
{
    const QSizeF area = size();
    if (m_opsDirty || area != m_opsSize || m_time != m_opsTime) {
        buildFrame(m_ops, area, m_time, m_intensity, m_light, m_centerY);
        m_opsBounds = frameBounds(m_ops);
        m_opsSize = area;
        m_opsTime = m_time;
        m_opsDirty = false;
    }
    return m_ops;
}

void CommNetwork::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_backdrop) {
        const qreal dpr = devicePixelRatioF();
        if (m_backdropCache.size() != size() * dpr) {
            m_backdropCache = QPixmap(size() * dpr);
            m_backdropCache.setDevicePixelRatio(dpr);
            m_backdropCache.fill(Qt::black);
            QPainter cache(&m_backdropCache);
            m_backdrop(cache, size());
        }
        // Only the parts to repaint, in bands.
        for (const QRect& dirty : event->region()) {
            for (int y = dirty.top(); y <= dirty.bottom(); y += kFillBand) {
                const QRect band(dirty.left(), y, dirty.width(), std::min(kFillBand, dirty.bottom() + 1 - y));
                painter.drawPixmap(band, m_backdropCache,
                                   QRectF(QPointF(band.topLeft()) * dpr, QSizeF(band.size()) * dpr).toRect());
            }
        }
    } else if (m_fill) {
        for (const QRect& dirty : event->region()) {
            for (int y = dirty.top(); y <= dirty.bottom(); y += kFillBand)
                painter.fillRect(QRect(dirty.left(), y, dirty.width(), std::min(kFillBand, dirty.bottom() + 1 - y)), *m_fill);
        }
    }
    paintOps(painter, displayList(), m_fill);
    m_drawn |= m_opsBounds;  // a full repaint (first show, resize) drew this frame too
}

void CommNetwork::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    watchWindow();
    watchPage();
    findOccluders();
    updateTicker();
}

void CommNetwork::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicker();
}

bool CommNetwork::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        watchWindow();
        watchPage();
        updateTicker();
    } else if (event->type() == QEvent::WindowStateChange && window() == this) {
        updateTicker();
    }
    return QWidget::event(event);
}

bool CommNetwork::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateTicker();
    return QWidget::eventFilter(watched, event);
}

NetworkBackground::NetworkBackground(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("networkBackground"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_network = new CommNetwork(this);
    m_network->setIntensity(0.9);
    m_network->setLight(true);
    m_network->setCenterY(0.4);
    m_network->setBackgroundFill(colors::page);
    m_glass = new PanelGlass(0.86, this);
    layout->addWidget(m_network, 0, 0);
    layout->addWidget(m_glass, 0, 0);
    m_network->lower();
}

void NetworkBackground::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content)
        m_content->deleteLater();
    m_content = content;
    if (content)
        m_glass->setContent(content);
}

}
