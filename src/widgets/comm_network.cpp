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
#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPolygonF>
#include <QRadialGradient>
#include <QWindow>

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#endif
#include <algorithm>
#include <cstring>
#include <limits>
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

// Where an op draws, in the frame's coordinates.
QRectF opExtent(const NetworkOp& op)
{
    const QRectF r = opBounds(op);
    return op.framed ? opFrame(op).mapRect(r) : r;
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
    // A copy is kept: a painted image holds on to its paint engine while it lives, some 2 KiB a
    // sprite, and the splash alone makes dozens of them.
    return *cache.insert(key, image.copy());
}

// The four channels of `x` times a/255, rounded as the raster engine rounds them.
inline uint byteMul(uint x, uint a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return uint(t) | uint(t >> 24);
}

// Source-over of a premultiplied colour.
inline void blendOver(uint& dest, uint src) { dest = src + byteMul(dest, 255 - qAlpha(src)); }

// A premultiplied colour at an opacity (0..1).
uint premultiplied(const QColor& color, double opacity)
{
    const int alpha = std::clamp(int(std::lround(opacity * 255)), 0, 255);
    return qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
}

// Floor and ceiling of a pixel coordinate (well inside int) as int: the library's versions
// take care of huge values and cost several times more, at every row and edge of every shape.
inline int floorToInt(double v)
{
    const int i = int(v);
    return i - int(v < i);
}
inline int ceilToInt(double v)
{
    const int i = int(v);
    return i + int(v > i);
}

// QRectF::toAlignedRect with the floors and ceilings above (the same sums, so the same edges).
inline QRect alignedRect(const QRectF& r)
{
    const int xmin = floorToInt(r.x()), xmax = ceilToInt(r.x() + r.width());
    const int ymin = floorToInt(r.y()), ymax = ceilToInt(r.y() + r.height());
    return QRect(xmin, ymin, xmax - xmin, ymax - ymin);
}

// The pixels a frame is drawn into: 32-bit premultiplied (or opaque) rows, a clip in device
// pixels, and the mapping from the ops' coordinates to device pixels (scale, then offset).
struct RasterTarget {
    uchar* bits = nullptr;
    qsizetype stride = 0;
    QRect clip;
    double scale = 1;
    QPointF offset;

    uint* row(int y) const { return reinterpret_cast<uint*>(bits + y * stride); }
    QPointF map(QPointF p) const { return p * scale + offset; }
    QRect deviceBounds(const QRectF& r) const
    {
        return alignedRect(QRectF(map(r.topLeft()), map(r.bottomRight()))).adjusted(-1, -1, 1, 1) & clip;
    }
};

// Exact area of the part of a circle (centre 0, radius R) that lies in the strip
// ya ≤ y ≤ yb (within −R … R) and left of x = X: the coverage a pixel takes from a circle is the
// difference of this at its two edges. The raster engine's own circles cover pixels by area
// too, so these come out as its anti-aliased edges.
class CircleStrip {
public:
    // `above`: the same circle's strip of the row above, whose lower edge is often this one's.
    CircleStrip(double radius, double ya, double yb, const CircleStrip* above = nullptr)
        : m_r(radius), m_r2(radius * radius), m_ya(ya), m_yb(yb),
          m_sa(above && above->m_yb == ya ? above->m_sb : segment(ya)), m_sb(segment(yb))
    {
        m_half = m_sb - m_sa;
    }

    // `memo`: where this column edge's segment at ±ys is kept for the circle's other rows (it
    // depends on the edge alone); NaN until known.
    double leftOf(double x, double* memo = nullptr) const { return m_half + clamped(x, memo); }

private:
    // ∫ sqrt(R² − y²) dy from 0 to y.
    double segment(double y) const
    {
        y = std::clamp(y, -m_r, m_r);
        return 0.5 * (y * std::sqrt(std::max(0.0, m_r2 - y * y)) + m_r2 * std::asin(y / m_r));
    }
    // ∫ clamp(x, −w(y), w(y)) dy over the strip, w(y) = sqrt(R² − y²).
    double clamped(double x, double* memo) const
    {
        if (x < 0)
            return -clamped(-x, memo);
        if (x >= m_r)
            return m_half;
        const double ys = std::sqrt(m_r2 - x * x);  // where w(y) = x
        const double lo = std::max(m_ya, -ys), hi = std::min(m_yb, ys);
        if (hi <= lo)
            return m_half;
        // The segment at ±ys, where w = x, only when the strip reaches it (odd in y).
        double atYs = 0;
        if (hi < m_yb || lo > m_ya) {
            if (memo && !std::isnan(*memo)) {
                atYs = *memo;
            } else {
                atYs = 0.5 * (ys * x + m_r2 * std::asin(std::min(1.0, ys / m_r)));
                if (memo)
                    *memo = atYs;
            }
        }
        const double sHi = hi < m_yb ? atYs : m_sb;
        const double sLo = lo > m_ya ? -atYs : m_sa;
        return x * (hi - lo) + m_half - (sHi - sLo);
    }

    double m_r, m_r2, m_ya, m_yb, m_sa, m_sb, m_half = 0;
};

// One pixel row of a circle: the columns it touches, those it covers fully, and the
// coverage of any column.
struct CircleRow {
    bool empty = true;
    int first = 0, last = -1;           // columns touched
    int fullFirst = 0, fullLast = -1;   // columns covered fully
    double cx = 0;
    std::optional<CircleStrip> strip;

    CircleRow(double cx_, double cy, double r, int y, const std::optional<CircleStrip>& above = std::nullopt) : cx(cx_)
    {
        if (r <= 0)
            return;
        const double ya = std::max(y - cy, -r), yb = std::min(y + 1 - cy, r);
        if (yb <= ya)
            return;
        empty = false;
        const double nearest = (ya <= 0 && yb >= 0) ? 0.0 : std::min(std::abs(ya), std::abs(yb));
        const double farthest = std::max(std::abs(ya), std::abs(yb));
        const double wide = std::sqrt(std::max(0.0, r * r - nearest * nearest));
        first = floorToInt(cx - wide);
        last = ceilToInt(cx + wide) - 1;
        if (yb - ya >= 1.0) {
            const double narrow = std::sqrt(std::max(0.0, r * r - farthest * farthest));
            fullFirst = ceilToInt(cx - narrow);
            fullLast = floorToInt(cx + narrow) - 1;
        }
        strip.emplace(r, ya, yb, above ? &*above : nullptr);
    }
};

inline int coverage8(double c) { return std::clamp(int(c * 255 + 0.5), 0, 255); }

inline void blendCovered(uint& dest, uint color, int cover)
{
    if (cover <= 0)
        return;
    blendOver(dest, cover >= 255 ? color : byteMul(color, uint(cover)));
}

// Area of a pixel on the inner side of a straight edge at signed distance `s` from the pixel's
// centre (positive inside), the edge's unit normal having components of sizes a ≥ b. Exact for
// a straight edge; a circle of a few pixels' radius or more is straight enough at a pixel.
inline double edgeCoverage(double s, double a, double b)
{
    const double h = 0.5 * (a + b);
    if (s >= h)
        return 1;
    if (s <= -h)
        return 0;
    const double k = 0.5 * (a - b);
    if (s > k) {
        const double u = h - s;
        return 1 - u * u / (2 * a * b);
    }
    if (s < -k) {
        const double u = h + s;
        return u * u / (2 * a * b);
    }
    return 0.5 + s / a;
}

// The band between two circles of one centre (inner 0: a disc), radii in device pixels, with
// edges covered by the straight-edge rule above.
void bandRows(const RasterTarget& t, QPointF c, double ro, double ri, uint color)
{
    constexpr double kReach = 0.7072;  // half a pixel's diagonal
    const QRect box = alignedRect(QRectF(c.x() - ro - 1, c.y() - ro - 1, 2 * ro + 2, 2 * ro + 2)) & t.clip;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const double dy = y + 0.5 - c.y();
        const double outer = (ro + kReach) * (ro + kReach) - dy * dy;
        if (outer <= 0)
            continue;
        const double span = std::sqrt(outer);
        const int from = std::max(box.left(), floorToInt(c.x() - span));
        const int to = std::min(box.right(), ceilToInt(c.x() + span));
        // Inside the inner circle by more than half a diagonal: nothing there.
        double hole = -1;
        if (ri > kReach && std::abs(dy) < ri - kReach)
            hole = std::sqrt((ri - kReach) * (ri - kReach) - dy * dy);
        // Inside the outer circle by more than half a diagonal (and outside the inner): full.
        double solid = -1;
        if (ro > kReach && std::abs(dy) < ro - kReach)
            solid = std::sqrt((ro - kReach) * (ro - kReach) - dy * dy);
        const double innerReach = ri > 0 ? ri + kReach : 0.0;
        uint* line = t.row(y);
        for (int x = from; x <= to; ++x) {
            const double dx = x + 0.5 - c.x();
            const double ax = std::abs(dx);
            if (ax < hole) {
                // Skip to the far side of the hole.
                const int skipTo = ceilToInt(c.x() + hole - 0.5) - 1;
                x = std::max(x, skipTo);
                continue;
            }
            const double d2 = dx * dx + dy * dy;
            if (ax < solid && d2 >= innerReach * innerReach) {
                blendOver(line[x], color);
                continue;
            }
            const double d = std::sqrt(d2);
            if (d < 1e-9)
                continue;
            const double nx = ax / d, ny = std::abs(dy) / d;
            const double a = std::max(nx, ny), b = std::min(nx, ny);
            double cover = edgeCoverage(ro - d, a, b);
            if (ri > 0)
                cover -= edgeCoverage(ri - d, a, b);
            blendCovered(line[x], color, coverage8(cover));
        }
    }
}

// Circles smaller than this (device pixels) are covered by their exact area; the edges of
// larger ones are straight enough at a pixel.
constexpr double kExactBelow = 16;

// The band between two circles of one centre (inner 0: a disc) by exact areas.
void exactBand(const RasterTarget& t, QPointF c, double ro, double ri, uint color)
{
    const QRect box = alignedRect(QRectF(c.x() - ro, c.y() - ro, 2 * ro, 2 * ro)) & t.clip;
    if (box.isEmpty())
        return;
    // What every row of this circle shares: per column edge (box.left() … box.right() + 1), the
    // two circles' segments there, and the row above's strips.
    static std::vector<double> outMemo, inMemo;
    outMemo.assign(size_t(box.width()) + 1, std::numeric_limits<double>::quiet_NaN());
    inMemo.assign(size_t(box.width()) + 1, std::numeric_limits<double>::quiet_NaN());
    std::optional<CircleStrip> outAbove, inAbove;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const CircleRow out(c.x(), c.y(), ro, y, outAbove);
        if (out.empty)
            continue;
        const CircleRow in(c.x(), c.y(), ri, y, inAbove);
        outAbove = out.strip;
        inAbove = in.strip;
        uint* line = t.row(y);
        const int from = std::max(out.first, box.left()), to = std::min(out.last, box.right());
        // The areas left of each column edge, reused by the pixels on either side of it.
        auto areaLeft = [&](int x) {
            const size_t edge = size_t(x - box.left());
            const double o = out.strip->leftOf(x - c.x(), &outMemo[edge]);
            return in.empty ? o : o - in.strip->leftOf(x - c.x(), &inMemo[edge]);
        };
        double left = areaLeft(from);
        for (int x = from; x <= to; ++x) {
            const bool fullOut = x >= out.fullFirst && x <= out.fullLast;
            const bool untouchedIn = in.empty || x < in.first || x > in.last;
            if (fullOut && untouchedIn) {
                blendOver(line[x], color);
                left = -1;  // not carried over a full pixel
                continue;
            }
            // Covered fully by both circles: a ring's hole, whose coverage rounds to 0.
            if (fullOut && x >= in.fullFirst && x <= in.fullLast) {
                left = -1;
                continue;
            }
            if (left < 0)
                left = areaLeft(x);
            const double right = areaLeft(x + 1);
            blendCovered(line[x], color, coverage8(right - left));
            left = right;
        }
    }
}

// A filled circle of a premultiplied colour.
void rasterDisc(const RasterTarget& t, QPointF centre, double radius, uint color)
{
    const QPointF c = t.map(centre);
    const double r = radius * t.scale;
    if (r >= kExactBelow)
        bandRows(t, c, r, 0, color);
    else
        exactBand(t, c, r, 0, color);
}

// The band of a ring (radii in the ops' coordinates).
void rasterRing(const RasterTarget& t, QPointF centre, double outer, double inner, uint color)
{
    const QPointF c = t.map(centre);
    const double ro = outer * t.scale, ri = std::max(0.0, inner * t.scale);
    if (ri >= kExactBelow)
        bandRows(t, c, ro, ri, color);
    else
        exactBand(t, c, ro, ri, color);
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
// GCC's AVX code on Windows spills to a stack it does not align, so only elsewhere.
#define VORNIX_BACKDROP_AVX2 1
bool hasAvx2()
{
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

__attribute__((target("avx2"))) inline __m256i mulAvx2(__m256i x16, __m256i a16)
{
    const __m256i t = _mm256_mullo_epi16(x16, a16);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}

// Eight sprite pixels at a time from `i` on, as rasterSprite's four at a time (the same
// rounding); returns where it stopped.
__attribute__((target("avx2"))) int spriteRunAvx2(uint* line, const uint* src, const int* columns, int i, int last,
                                                  int constAlpha)
{
    const __m256i scale = _mm256_set1_epi16(short(std::min(constAlpha, 255)));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const auto mul = mulAvx2;
    for (; i + 7 <= last; i += 8) {
        const int* c = columns + i;
        const __m256i s = _mm256_setr_epi32(int(src[c[0]]), int(src[c[1]]), int(src[c[2]]), int(src[c[3]]),
                                            int(src[c[4]]), int(src[c[5]]), int(src[c[6]]), int(src[c[7]]));
        if (_mm256_testz_si256(s, s))
            continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + i));
        __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
        if (constAlpha < 255) {
            slo = mul(slo, scale);
            shi = mul(shi, scale);
        }
        const __m256i alo = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(slo, 0xFF), 0xFF));
        const __m256i ahi = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(shi, 0xFF), 0xFF));
        const __m256i dlo = mul(_mm256_unpacklo_epi8(d, zero), alo);
        const __m256i dhi = mul(_mm256_unpackhi_epi8(d, zero), ahi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + i),
                            _mm256_packus_epi16(_mm256_add_epi16(slo, dlo), _mm256_add_epi16(shi, dhi)));
    }
    return i;
}
#endif

// A sprite scaled onto a rectangle, sampled as the raster engine samples an image drawn
// without smoothing or anti-aliasing: the pixels whose centres fall inside, each taking the
// sprite pixel under its centre. `opacity` scales it as a painter's opacity does.
void rasterSprite(const RasterTarget& t, const QImage& sprite, const QRectF& target, double opacity)
{
    const QPointF tl = t.map(target.topLeft()), br = t.map(target.bottomRight());
    const double w = br.x() - tl.x(), h = br.y() - tl.y();
    if (w <= 0 || h <= 0)
        return;
    const QRect box = QRect(QPoint(ceilToInt(tl.x() - 0.5), ceilToInt(tl.y() - 0.5)),
                            QPoint(ceilToInt(br.x() - 0.5) - 1, ceilToInt(br.y() - 0.5) - 1))
        & t.clip;
    if (box.isEmpty())
        return;
    const int constAlpha = (255 * int(std::lround(std::clamp(opacity, 0.0, 1.0) * 256))) >> 8;
    const double sx = sprite.width() / w, sy = sprite.height() / h;
    const int sw = sprite.width() - 1, sh = sprite.height() - 1;
    // The sprite column of each device column, found once.
    static std::vector<int> columns;
    columns.resize(size_t(box.width()));
    for (int x = box.left(); x <= box.right(); ++x)
        columns[size_t(x - box.left())] = std::clamp(floorToInt((x + 0.5 - tl.x()) * sx), 0, sw);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const int v = std::clamp(floorToInt((y + 0.5 - tl.y()) * sy), 0, sh);
        const uint* src = reinterpret_cast<const uint*>(sprite.constBits() + v * sprite.bytesPerLine());
        // The sprite is a disc: skip the columns at both ends of its row that add nothing at
        // this opacity (every channel of such a pixel scales to 0).
        auto faint = [&](uint p) { return qAlpha(p) * std::min(constAlpha, 255) <= 126; };
        int first = 0, last = box.width() - 1;
        while (first <= last && faint(src[columns[size_t(first)]]))
            ++first;
        while (last >= first && faint(src[columns[size_t(last)]]))
            --last;
        uint* line = t.row(y) + box.left();
        int i = first;
#if defined(VORNIX_BACKDROP_AVX2)
        if (hasAvx2())
            i = spriteRunAvx2(line, src, columns.data(), i, last, constAlpha);
#endif
#if defined(__SSE2__)
        // Four pixels at a time, with the same rounding as byteMul.
        const __m128i scale = _mm_set1_epi16(short(std::min(constAlpha, 255)));
        const __m128i round = _mm_set1_epi16(0x80);
        const __m128i zero = _mm_setzero_si128();
        const __m128i full = _mm_set1_epi16(255);
        auto mul = [&](__m128i x16, __m128i a16) {
            const __m128i t = _mm_mullo_epi16(x16, a16);
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round), 8);
        };
        for (; i + 3 <= last; i += 4) {
            // Put together in registers: four stores read back as one stall the load.
            const __m128i s = _mm_setr_epi32(int(src[columns[size_t(i)]]), int(src[columns[size_t(i + 1)]]),
                                             int(src[columns[size_t(i + 2)]]), int(src[columns[size_t(i + 3)]]));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF)
                continue;
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
            __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
            if (constAlpha < 255) {
                slo = mul(slo, scale);
                shi = mul(shi, scale);
            }
            // Each pixel's alpha in its four lanes, then 255 − alpha.
            const __m128i alo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(slo, 0xFF), 0xFF));
            const __m128i ahi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(shi, 0xFF), 0xFF));
            const __m128i dlo = mul(_mm_unpacklo_epi8(d, zero), alo);
            const __m128i dhi = mul(_mm_unpackhi_epi8(d, zero), ahi);
            const __m128i out = _mm_packus_epi16(_mm_add_epi16(slo, dlo), _mm_add_epi16(shi, dhi));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(line + i), out);
        }
#endif
        for (; i <= last; ++i) {
            const uint s = src[columns[size_t(i)]];
            if (s)
                blendOver(line[i], constAlpha >= 255 ? s : byteMul(s, uint(constAlpha)));
        }
    }
}

// A colour at each of the 256 coverages, premultiplied: one table per colour, made once.
const std::array<uint, 256>& inkRamp(QRgb rgb)
{
    static QHash<QRgb, std::array<uint, 256>> ramps;
    auto it = ramps.find(rgb);
    if (it == ramps.end()) {
        std::array<uint, 256> ramp{};
        const uint opaque = rgb | 0xFF000000u;
        for (uint a = 0; a < 256; ++a)
            ramp[a] = byteMul(opaque, a);
        it = ramps.insert(rgb, ramp);
    }
    return *it;
}

// A one-pixel line, Wu-style: along the major axis each pixel column shares one unit of
// coverage between the two pixels nearest the line. Crossing lines pile up as translucent
// strokes do.
void rasterHairline(const RasterTarget& t, const NetworkOp& op)
{
    const double alpha = std::clamp(op.opacity * std::min(op.width, 1.0), 0.0, 1.0);
    if (alpha <= 0)
        return;
    const std::array<uint, 256>& ramp = inkRamp(op.color.rgb());
    QPointF a = t.map(op.a);
    QPointF b = t.map(op.b);
    // Clipped to the target (Liang–Barsky), so lines reaching far outside cost nothing there.
    const QRect& clip = t.clip;
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - (clip.left() - 1), clip.right() + 2 - a.x(), a.y() - (clip.top() - 1),
                         clip.bottom() + 2 - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return;
        } else {
            const double r = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            if (t0 > t1)
                return;
        }
    }
    b = a + t1 * QPointF(dx, dy);
    a = a + t0 * QPointF(dx, dy);
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    double x0 = steep ? a.y() : a.x(), y0 = steep ? a.x() : a.y();
    double x1 = steep ? b.y() : b.x(), y1 = steep ? b.x() : b.y();
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const double gradient = x1 - x0 > 1e-9 ? (y1 - y0) / (x1 - x0) : 0.0;
    const float scaled = float(alpha * 255.0);
    const int majorLo = steep ? clip.top() : clip.left(), majorHi = steep ? clip.bottom() : clip.right();
    const int minorLo = steep ? clip.left() : clip.top(), minorHi = steep ? clip.right() : clip.bottom();
    // Every pixel column the line touches, ends included, as the engine's own lines do.
    const int from = std::max(majorLo, floorToInt(x0));
    const int to = std::min(majorHi, floorToInt(x1));
    if (from > to)
        return;
    uchar* const bits = t.bits;
    const qsizetype stride = t.stride;
    // The pixel (major, minor): a step along the major axis moves by `majorStep` bytes, one
    // along the minor axis by `minorStep`.
    const qsizetype majorStep = steep ? stride : 4, minorStep = steep ? 4 : stride;
    // In fixed point: the minor coordinate in 1/256 pixels, the line's alpha in 1/256.
    const int alpha256 = std::clamp(int(scaled * 256.0f / 255.0f + 0.5f), 0, 256);
    auto blend = [&](qsizetype offset, int cover256) {
        const int a8 = (cover256 * alpha256 * 255 + (1 << 15)) >> 16;
        if (a8 > 0)
            blendOver(*reinterpret_cast<uint*>(bits + offset), ramp[size_t(std::min(a8, 255))]);
    };
    double yc = y0 + gradient * (from + 0.5 - x0) - 0.5;
    const qint64 step = qint64(std::llround(gradient * 256.0));
    qint64 fixed = qint64(std::llround(yc * 256.0));
    // Both pixels of every column inside the clip (the usual case: only a line cut by the clip
    // reaches past it): no checks, and the pixels found by stepping.
    const int yFirst = int(fixed >> 8), yLast = int((fixed + step * (to - from)) >> 8);
    if (std::min(yFirst, yLast) >= minorLo && std::max(yFirst, yLast) + 1 <= minorHi) {
        const int k = alpha256 * 255;
        const uint* const inks = ramp.data();
        uchar* column = bits + qsizetype(from) * majorStep;
#if defined(__SSE2__)
        // Both pixels of a column at once, with the same rounding as byteMul; the ink at
        // coverage 0 is 0, which leaves a pixel as it is.
        const __m128i zero = _mm_setzero_si128();
        const __m128i round = _mm_set1_epi16(0x80);
        const __m128i full = _mm_set1_epi16(255);
#endif
        for (int n = to - from + 1; n > 0; --n, fixed += step, column += majorStep) {
            const int f = int(fixed & 0xFF);
            uint* const near = reinterpret_cast<uint*>(column + qsizetype(fixed >> 8) * minorStep);
            uint* const far = reinterpret_cast<uint*>(reinterpret_cast<uchar*>(near) + minorStep);
            // Coverage times the line's alpha, at most 255.
            const uint inkNear = inks[((256 - f) * k + (1 << 15)) >> 16], inkFar = inks[(f * k + (1 << 15)) >> 16];
#if defined(__SSE2__)
            const __m128i s = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(inkNear)), _mm_cvtsi32_si128(int(inkFar))), zero);
            const __m128i d = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(*near)), _mm_cvtsi32_si128(int(*far))), zero);
            const __m128i a = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF));
            __m128i m = _mm_mullo_epi16(d, a);
            m = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(m, _mm_srli_epi16(m, 8)), round), 8);
            const __m128i out = _mm_packus_epi16(_mm_add_epi16(s, m), zero);
            *near = uint(_mm_cvtsi128_si32(out));
            *far = uint(_mm_cvtsi128_si32(_mm_srli_si128(out, 4)));
#else
            blendOver(*near, inkNear);
            blendOver(*far, inkFar);
#endif
        }
        return;
    }
    for (int xi = from; xi <= to; ++xi, fixed += step) {
        const int yi = int(fixed >> 8);  // floor, also below zero
        const int f = int(fixed & 0xFF);
        const qsizetype at = qsizetype(xi) * majorStep + qsizetype(yi) * minorStep;
        if (yi >= minorLo && yi <= minorHi)
            blend(at, 256 - f);
        if (yi + 1 >= minorLo && yi + 1 <= minorHi)
            blend(at + minorStep, f);
    }
}

// Fills the shape of a Polygon, RoundRect or Glyph op with `brush`, in the painter's current
// frame.
void fillShape(QPainter& painter, const NetworkOp& op, const QBrush& brush)
{
    using Kind = NetworkOp::Kind;
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    switch (op.kind) {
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
    default:
        break;
    }
}

// The few shapes the raster engine draws (the mast, the satellite, the glyphs), each into a
// small picture of its own in CompositionMode_Source and then blended over the target here.
// That is the engine's own source-over of a colour at a coverage (the colour times the
// coverage, over), so the pixels come out the same as painting onto the target; but a
// source-over fill of more than 95 spans is handed to the global thread pool, whose wake-ups
// cost more than the shapes, and a Source fill is not.
class ShapeLayer {
public:
    ~ShapeLayer() { end(); }

    // Draws `op` at `opacity`, clipped to `box` (device pixels of `t`), over `t`'s pixels.
    void draw(const RasterTarget& t, const QRect& box, const NetworkOp& op, double opacity)
    {
        using Kind = NetworkOp::Kind;
        if (m_image.width() < box.width() || m_image.height() < box.height()) {
            end();
            m_image = QImage(std::max(m_image.width(), box.width() + 16), std::max(m_image.height(), box.height() + 16),
                             QImage::Format_ARGB32_Premultiplied);
        }
        // A shape that stands still (the mast) comes out the same every frame: its picture is
        // kept, found by everything its pixels depend on.
        const Key key = keyOf(t, box, op, opacity);
        if (const QImage* kept = find(key)) {
            blendPicture(t, box, *kept);
            return;
        }
        const size_t bytes = size_t(box.width()) * 4;
        for (int y = 0; y < box.height(); ++y)
            std::memset(m_image.scanLine(y), 0, bytes);
        if (!m_painter.isActive()) {
            m_painter.begin(&m_image);
            m_painter.setRenderHint(QPainter::Antialiasing, true);
            m_painter.setCompositionMode(QPainter::CompositionMode_Source);
        }
        QPainter& p = m_painter;
        p.save();
        p.setClipRect(QRect(QPoint(), box.size()));
        // The target's mapping, moved by whole pixels to the box.
        p.setWorldTransform(QTransform(t.scale, 0, 0, t.scale, t.offset.x() - box.left(), t.offset.y() - box.top()));
        if (op.framed)
            p.setWorldTransform(opFrame(op), true);
        QColor c = op.color;
        c.setAlphaF(float(opacity));
        if (op.kind == Kind::Line) {
            QPen pen(c, op.width);
            pen.setCapStyle(Qt::FlatCap);
            p.setPen(pen);
            p.drawLine(op.a, op.b);
        } else if (op.kind == Kind::Disc || op.kind == Kind::Ring) {
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            const double half = op.kind == Kind::Ring ? op.width / 2 : 0.0;
            path.addEllipse(op.a, op.radius + half, op.radius + half);
            if (op.kind == Kind::Ring)
                path.addEllipse(op.a, std::max(0.0, op.radius - half), std::max(0.0, op.radius - half));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(path);
        } else {
            fillShape(p, op, c);
        }
        p.restore();
        blendPicture(t, box, m_image);
        keep(key, m_image.copy(QRect(QPoint(), box.size())));
    }

private:
    using Key = std::array<double, 34>;
    struct Kept {
        Key key;
        QImage picture;
        quint64 used = 0;
    };

    static Key keyOf(const RasterTarget& t, const QRect& box, const NetworkOp& op, double opacity)
    {
        Key k{};
        size_t n = 0;
        auto put = [&](double v) { k[n++] = v; };
        put(double(op.kind));
        put(double(op.color.rgba()));
        put(opacity);
        put(op.a.x()), put(op.a.y()), put(op.b.x()), put(op.b.y());
        put(op.radius), put(op.width), put(op.blur), put(op.size.width()), put(op.size.height());
        put(op.pointCount);
        for (const QPointF& q : op.points)
            put(q.x()), put(q.y());
        put(double(op.glyph)), put(op.framed ? 1 : 0), put(op.origin.x()), put(op.origin.y()), put(op.angle);
        put(box.left()), put(box.top()), put(box.width()), put(box.height());
        put(t.scale), put(t.offset.x()), put(t.offset.y());
        return k;
    }

    static std::array<Kept, 16>& kept()
    {
        static std::array<Kept, 16> pictures;
        return pictures;
    }
    static quint64& clock()
    {
        static quint64 now = 0;
        return now;
    }

    static const QImage* find(const Key& key)
    {
        for (Kept& k : kept()) {
            if (!k.picture.isNull() && std::memcmp(k.key.data(), key.data(), sizeof(Key)) == 0) {
                k.used = ++clock();
                return &k.picture;
            }
        }
        return nullptr;
    }

    // Into the least recently used place: shapes that move each frame take turns there, while
    // one used every frame stays.
    static void keep(const Key& key, QImage picture)
    {
        Kept& oldest = *std::min_element(kept().begin(), kept().end(),
                                         [](const Kept& a, const Kept& b) { return a.used < b.used; });
        oldest.key = key;
        oldest.picture = std::move(picture);
        oldest.used = ++clock();
    }

    static void blendPicture(const RasterTarget& t, const QRect& box, const QImage& picture)
    {
        for (int y = 0; y < box.height(); ++y) {
            const uint* from = reinterpret_cast<const uint*>(picture.constScanLine(y));
            uint* to = t.row(box.top() + y) + box.left();
            for (int x = 0; x < box.width(); ++x)
                if (from[x])
                    blendOver(to[x], from[x]);
        }
    }

    void end()
    {
        if (m_painter.isActive())
            m_painter.end();
    }

    QImage m_image;
    QPainter m_painter;
};

// Draws `ops` into the pixels of `base`, inside each of `clips` (device pixels, apart from one
// another). Circles, glows and one-pixel lines are rasterised here, straight into the pixels:
// the raster engine's set-up per shape costs more than these small shapes, and it hands larger
// ones to worker threads whose wake-ups cost more still. The few other shapes (the mast, the
// satellite, the glyphs, all small) go through a ShapeLayer.
void rasterOps(const RasterTarget& base, const std::vector<QRect>& clips, const std::vector<NetworkOp>& ops)
{
    using Kind = NetworkOp::Kind;
    QRect all;
    for (const QRect& c : clips)
        all |= c;
    RasterTarget t = base;
    std::optional<ShapeLayer> shapes;
    for (const NetworkOp& op : ops) {
        const double opacity = std::clamp(op.opacity, 0.0, 1.0);
        if (opacity <= 0)
            continue;
        t.clip = all;
        const QRect extent = t.deviceBounds(opExtent(op));
        if (extent.isEmpty())
            continue;
        const bool hairline = op.kind == Kind::Line && op.width <= 1.0 && !op.framed;
        const uint color = hairline ? 0u : premultiplied(op.color, opacity);  // a hairline takes its ink ramp
        for (const QRect& clip : clips) {
            if (!clip.intersects(extent))
                continue;
            t.clip = clip;
            if (hairline) {
                rasterHairline(t, op);
                continue;
            }
            if (!op.framed) {
                if (op.kind == Kind::Disc) {
                    rasterDisc(t, op.a, op.radius, color);
                    continue;
                }
                if (op.kind == Kind::Ring) {
                    rasterRing(t, op.a, op.radius + op.width / 2, op.radius - op.width / 2, color);
                    continue;
                }
                if (op.kind == Kind::Glow) {
                    const double outer = op.radius + 2 * op.blur;
                    rasterSprite(t, glowSprite(op.color.rgb(), op.radius, op.blur),
                                 QRectF(op.a.x() - outer, op.a.y() - outer, 2 * outer, 2 * outer), opacity);
                    continue;
                }
            }
            if (!shapes)
                shapes.emplace();
            shapes->draw(t, extent & clip, op, opacity);
        }
    }
}

// The pixels behind `painter` when they can be written straight: a raster image not shared
// with anything else, reached through a transformation that only moves and scales evenly.
// `clip` comes back in device pixels: the image, the painter's system clip and its own clip.
std::optional<RasterTarget> directTarget(QPainter& painter, bool insideSystemClip = false)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return std::nullopt;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        || !image->isDetached())
        return std::nullopt;
    const QTransform m = painter.deviceTransform();
    if (m.type() > QTransform::TxScale || m.m11() != m.m22() || m.m11() <= 0)
        return std::nullopt;
    QRect clip = image->rect();
    const QRegion system = insideSystemClip ? QRegion() : engine->systemClip();
    if (!system.isEmpty()) {
        if (system.rectCount() != 1)
            return std::nullopt;
        clip &= system.boundingRect();
    }
    if (painter.hasClipping()) {
        const QRegion own = painter.clipRegion();
        if (own.rectCount() > 1)
            return std::nullopt;
        clip &= m.mapRect(own.boundingRect());
    }
    RasterTarget t;
    t.bits = image->bits();  // not shared: no copy
    t.stride = image->bytesPerLine();
    t.clip = clip;
    t.scale = m.m11();
    t.offset = QPointF(m.dx(), m.dy());
    return t;
}

}

void CommNetwork::paintOps(QPainter& painter, const std::vector<NetworkOp>& ops, std::optional<QColor>)
{
    if (const auto target = directTarget(painter)) {
        rasterOps(*target, {target->clip}, ops);
        return;
    }
    // Anything else (a printer, a scaled or turned painter): drawn into a layer of the
    // painter's area first.
    QPaintDevice* device = painter.device();
    const qreal dpr = device ? device->devicePixelRatioF() : 1.0;
    const QRect area = painter.window();
    QImage layer((QSizeF(area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    RasterTarget t;
    t.bits = layer.bits();
    t.stride = layer.bytesPerLine();
    t.clip = layer.rect();
    t.scale = dpr;
    t.offset = -QPointF(area.topLeft()) * dpr;
    rasterOps(t, {t.clip}, ops);
    painter.drawImage(QRectF(area), layer);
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
    m_frameValid = QRegion();
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop) || (color.has_value() && color->alpha() == 255));
    update();
}

void CommNetwork::setBackdrop(BackdropPainter paint)
{
    m_backdrop = std::move(paint);
    m_backdropImage = {};
    m_frameValid = QRegion();
    setAttribute(Qt::WA_OpaquePaintEvent, bool(m_backdrop) || (m_fill && m_fill->alpha() == 255));
    update();
}

QRegion CommNetwork::frameTiles(const std::vector<NetworkOp>& ops, QSize area)
{
    // The tiles of a grid that the frame draws on: the cloud's lines are thin and far apart, so
    // most of its bounding box is left alone from one frame to the next.
    constexpr int kTile = 32;
    const int columns = (area.width() + kTile - 1) / kTile, rows = (area.height() + kTile - 1) / kTile;
    if (columns <= 0 || rows <= 0)
        return {};
    // One bit per tile, a row of tiles in `words` 64-bit words: a box marks each of its rows
    // with a mask or two, which the thousands of steps along the lines can afford.
    const int words = (columns + 63) / 64;
    std::vector<quint64> marked(size_t(words) * size_t(rows), 0);
    const int right = area.width() - 1, bottom = area.height() - 1;
    // Floor and ceiling of a coordinate on the screen (well inside int), without the library's
    // care for huge values.
    auto floorInt = [](double v) {
        const int i = int(v);
        return i - int(v < i);
    };
    auto ceilInt = [](double v) {
        const int i = int(v);
        return i + int(v > i);
    };
    auto markBox = [&](double x0, double y0, double x1, double y1) __attribute__((always_inline)) {
        const int l = std::max(0, floorInt(x0) - 2), t = std::max(0, floorInt(y0) - 2);
        const int r = std::min(right, ceilInt(x1) + 2), b = std::min(bottom, ceilInt(y1) + 2);
        if (l > r || t > b)
            return;
        // All four are at least 0 here, so a shift divides.
        static_assert(kTile == 32);
        const int tl = l >> 5, tr = r >> 5;
        quint64* row = marked.data() + size_t(t >> 5) * size_t(words);
        quint64* const last = marked.data() + size_t(b >> 5) * size_t(words);
        if (words == 1) {
            const quint64 mask = (~0ULL >> (63 - tr)) & (~0ULL << tl);
            for (; row <= last; ++row)
                *row |= mask;
            return;
        }
        for (; row <= last; row += words) {
            for (int tx = tl; tx <= tr; ++tx)
                row[tx >> 6] |= 1ULL << (tx & 63);
        }
    };
    for (const NetworkOp& op : ops) {
        if (op.kind == NetworkOp::Kind::Line && !op.framed) {
            // Along the line, a few pixels at a time.
            const double ax = op.a.x(), ay = op.a.y();
            const double dx = op.b.x() - ax, dy = op.b.y() - ay;
            const int steps = std::max(1, ceilToInt(std::max(std::abs(dx), std::abs(dy)) / 8));
            for (int i = 0; i <= steps; ++i) {
                const double x = ax + dx * i / steps, y = ay + dy * i / steps;
                markBox(x - 5, y - 5, x + 5, y + 5);
            }
            continue;
        }
        const QRectF e = opExtent(op);
        markBox(e.left(), e.top(), e.right(), e.bottom());
    }
    auto isMarked = [&](int tx, int ty) { return (marked[size_t(ty) * size_t(words) + size_t(tx >> 6)] >> (tx & 63)) & 1; };
    // Runs of tiles, row by row: already the bands a region is made of.
    std::vector<QRect> runs;
    for (int ty = 0; ty < rows; ++ty) {
        for (int tx = 0; tx < columns;) {
            if (!isMarked(tx, ty)) {
                ++tx;
                continue;
            }
            int end = tx;
            while (end < columns && isMarked(end, ty))
                ++end;
            runs.push_back(QRect(tx * kTile, ty * kTile, (end - tx) * kTile, kTile) & QRect(QPoint(), area));
            tx = end;
        }
    }
    QRegion out;
    out.setRects(runs.data(), int(runs.size()));
    return out;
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
    const QRegion region = frameRegion() & (before | m_drawn);
    if (!paintFrameItself(region))
        update(region);
    Q_EMIT timeChanged(m_time);
}

// ---- the frame as its own repaint layer ----
//
// A frame changes only the backdrop, yet a repaint of it through the widget system repaints
// everything in front of it there (the translucent panels, every label and icon on them), many
// times the cost of the frame. So a frame is put on the screen by the backdrop itself: its own
// picture, with a picture of what stands in front of it drawn over, straight into the window's
// pixels. The picture of the front is drawn again only where something in the window was
// repainted since (a widget changed, moved or was uncovered), which the widget system does as
// usual, over the current frame.

namespace {

// Backdrops painting their frames themselves, and whether one is drawing its front now.
struct FrameLayers : QObject {
    std::vector<QPointer<CommNetwork>> networks;
    bool rendering = false;

    static FrameLayers& instance()
    {
        static FrameLayers* layers = [] {
            auto* made = new FrameLayers;
            made->setParent(qApp);
            qApp->installEventFilter(made);
            return made;
        }();
        return *layers;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || rendering || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        for (const auto& network : networks) {
            if (network)
                network->frontRepainted(widget, static_cast<QPaintEvent*>(event)->region());
        }
        return false;
    }
};

// Source-over of premultiplied `layer` pixels onto `under`, into `out`.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
// The same eight pixels at a time, where the processor has AVX2 (GCC's AVX code on Windows
// spills to a stack it does not align, so not there). Returns how many it did.

__attribute__((target("avx2"))) int compositeAvx2(uint* out, const uint* under, const uint* layer, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(layer + i));
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
        if (_mm256_testz_si256(l, l)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), u);
            continue;
        }
        // Within each 128-bit half, as the SSE2 version does.
        const __m256i llo = _mm256_unpacklo_epi8(l, zero), lhi = _mm256_unpackhi_epi8(l, zero);
        const __m256i alo = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(llo, 0xFF), 0xFF));
        const __m256i ahi = _mm256_sub_epi16(full, _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(lhi, 0xFF), 0xFF));
        const __m256i ulo = mulAvx2(_mm256_unpacklo_epi8(u, zero), alo);
        const __m256i uhi = mulAvx2(_mm256_unpackhi_epi8(u, zero), ahi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_add_epi16(llo, ulo), _mm256_add_epi16(lhi, uhi)));
    }
    return i;
}

#endif

void composite(uint* out, const uint* under, const uint* layer, int n)
{
    int i = 0;
#if defined(__GNUC__) && defined(__x86_64__) && !defined(_WIN32)
    if (hasAvx2())
        i = compositeAvx2(out, under, layer, n);
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(0x80);
    const __m128i full = _mm_set1_epi16(255);
    auto mul = [&](__m128i x16, __m128i a16) {
        const __m128i t = _mm_mullo_epi16(x16, a16);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round), 8);
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(l, zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), u);
            continue;
        }
        const __m128i llo = _mm_unpacklo_epi8(l, zero), lhi = _mm_unpackhi_epi8(l, zero);
        const __m128i alo = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(llo, 0xFF), 0xFF));
        const __m128i ahi = _mm_sub_epi16(full, _mm_shufflehi_epi16(_mm_shufflelo_epi16(lhi, 0xFF), 0xFF));
        const __m128i ulo = mul(_mm_unpacklo_epi8(u, zero), alo);
        const __m128i uhi = mul(_mm_unpackhi_epi8(u, zero), ahi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packus_epi16(_mm_add_epi16(llo, ulo), _mm_add_epi16(lhi, uhi)));
    }
#endif
    for (; i < n; ++i) {
        uint d = under[i];
        if (layer[i])
            blendOver(d, layer[i]);
        out[i] = d;
    }
}

}

namespace {
// `region` and one logical pixel around each of its rectangles.
QRegion widened(const QRegion& region)
{
    QRegion out;
    for (const QRect& r : region)
        out += r.adjusted(-1, -1, 1, 1);
    return out;
}
}

void CommNetwork::frontRepainted(QWidget* widget, const QRegion& region)
{
    if (widget->window() != window())
        return;
    const QWidget* top = window();
    const QRegion here = region.translated(widget->mapTo(top, QPoint()) - mapTo(top, QPoint())) & rect();
    // Pixels shared with its neighbours at a fractional ratio show the repaint too.
    m_layerValid -= widened(here);
}

std::vector<QWidget*> CommNetwork::frontWidgets() const
{
    // Everything drawn after the backdrop over its area: its later siblings, then the later
    // siblings of each of its parents, in the order they are drawn.
    std::vector<QWidget*> front;
    const QWidget* top = window();
    const QRect mine(mapTo(top, QPoint()), size());
    for (const QWidget* w = this; w && w != top && w->parentWidget(); w = w->parentWidget()) {
        const QObjectList& siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            auto* sibling = qobject_cast<QWidget*>(siblings[i]);
            if (!sibling || sibling->isWindow() || !sibling->isVisible())
                continue;
            if (QRect(sibling->mapTo(top, QPoint()), sibling->size()).intersects(mine))
                front.push_back(sibling);
        }
    }
    return front;
}

bool CommNetwork::paintFrameItself(const QRegion& wanted)
{
    // Also where the window was repainted since the last frame: that repaint showed the frame
    // before this one, and nothing says another repaint follows.
    const QRegion& region = wanted;
    QWidget* top = window();
    if (!opaquePaint() || !top || top == this || !top->windowHandle() || wanted.isEmpty()
        || top->testAttribute(Qt::WA_TranslucentBackground) || m_frame.isNull())
        return false;
    for (const QWidget* w = this; w; w = w->parentWidget()) {
        if (w->graphicsEffect() || (w != top && w->testAttribute(Qt::WA_NativeWindow)))
            return false;
    }
    QBackingStore* store = top->backingStore();
    const qreal dpr = devicePixelRatioF();
    if (!store)
        return false;
    placePictures(dpr);  // a move since the last repaint drops the pictures
    if (m_frame.isNull() || m_frame.size() != m_pictureSize)
        return false;
    // The frame, where it is not drawn yet.
    if (m_frameVersion != m_opsVersion) {
        m_frameVersion = m_opsVersion;
        m_frameValid = QRegion();
    }
    const QRegion missing = region - m_frameValid;
    if (!missing.isEmpty()) {
        renderFrame(missing, displayList());
        m_frameValid += missing;
    }
    // The front, where something was repainted since it was drawn.
    const std::vector<QWidget*> front = frontWidgets();
    if (front.empty()) {
        m_layer = QImage();
        m_layerValid = QRegion();
    } else if (m_layer.size() != m_frame.size() || m_layer.devicePixelRatio() != dpr) {
        m_layer = QImage(m_frame.size(), QImage::Format_ARGB32_Premultiplied);
        m_layer.setDevicePixelRatio(dpr);
        m_layerValid = QRegion();
        m_layerInk.assign(size_t(m_layer.height()), 0);
    }
    QRegion stale = front.empty() ? QRegion() : region - m_layerValid;
    // A new picture of the front is drawn whole at once: each render walks every widget in
    // front (their pending moves and resizes) whatever the part, so the frames that follow would
    // each pay that for the few tiles they reach first.
    if (!stale.isEmpty() && m_layerValid.isEmpty())
        stale = QRegion(rect());
    if (!stale.isEmpty()) {
        // A device pixel on the edge of the stale part can hold a widget just outside it too
        // (an edge on half a device pixel): every pixel the stale part touches is drawn
        // again, with all that reaches one logical pixel further; the rest of that reach
        // keeps its pixels.
        const QRegion reach = widened(stale) & rect();
        QRegion stalePixels;
        for (const QRect& r : stale.translated(m_gridOffset))
            stalePixels += QRect(QPoint(int(std::floor(r.left() * dpr)), int(std::floor(r.top() * dpr))),
                                 QPoint(int(std::ceil((r.right() + 1) * dpr)) - 1, int(std::ceil((r.bottom() + 1) * dpr)) - 1));
        const QRegion reachPixels = picturePixels(reach, dpr) | stalePixels;
        const QRegion rim = (reachPixels - stalePixels) & m_layer.rect();
        const QImage kept = rim.isEmpty() ? QImage() : m_layer.copy(rim.boundingRect());
        for (const QRect& r : reachPixels) {
            const QRect box = r & m_layer.rect();
            for (int y = box.top(); y <= box.bottom(); ++y)
                std::memset(m_layer.scanLine(y) + size_t(box.left()) * 4, 0, size_t(box.width()) * 4);
        }
        FrameLayers& layers = FrameLayers::instance();
        layers.rendering = true;
        const QPoint origin = mapTo(top, QPoint());
        for (QWidget* w : front) {
            const QPoint at = w->mapTo(top, QPoint()) - origin;
            const QRegion part = reach.translated(-at) & w->rect();
            if (!part.isEmpty())
                w->render(&m_layer, m_gridOffset + at + part.boundingRect().topLeft(), part, QWidget::DrawChildren);
        }
        layers.rendering = false;
        const QPoint from = rim.boundingRect().topLeft();
        for (const QRect& r : rim) {
            for (int y = r.top(); y <= r.bottom(); ++y)
                std::memcpy(m_layer.scanLine(y) + size_t(r.left()) * 4,
                            kept.constScanLine(y - from.y()) + size_t(r.left() - from.x()) * 4, size_t(r.width()) * 4);
        }
        m_layerValid += stale;
        // Which rows hold anything of the front: the others are the frame alone.
        m_layerInk.resize(size_t(m_layer.height()), 0);
        const QRect inked = reachPixels.boundingRect();
        const QRect rows = QRect(0, inked.top(), 1, inked.height()) & QRect(0, 0, 1, m_layer.height());
        for (int y = rows.top(); y <= rows.bottom(); ++y) {
            const uint* line = reinterpret_cast<const uint*>(m_layer.constScanLine(y));
            m_layerInk[size_t(y)] = std::any_of(line, line + m_layer.width(), [](uint p) { return p != 0; });
        }
    }
    // Both, into the window's pixels.
    const QPoint origin = mapTo(top, QPoint());
    const QRegion onWindow = region.translated(origin);
    store->beginPaint(onWindow);
    QPaintDevice* device = store->paintDevice();
    auto* image = device && device->devType() == QInternal::Image ? static_cast<QImage*>(device) : nullptr;
    const bool fits = image && image->devicePixelRatio() == dpr
        && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32_Premultiplied);
    if (fits) {
        // The window point where the pictures start lies on a whole device pixel.
        const QPointF start = QPointF(origin - m_gridOffset) * dpr;
        const QPoint shift(int(std::lround(start.x())), int(std::lround(start.y())));
        // Rows found from the first: a scan line a row checks and detaches its image each time.
        uchar* const windowBits = image->bits();
        const qsizetype windowStride = image->bytesPerLine();
        const uchar* const frameBits = m_frame.constBits();
        const qsizetype frameStride = m_frame.bytesPerLine();
        const uchar* const layerBits = m_layer.isNull() ? nullptr : m_layer.constBits();
        const qsizetype layerStride = m_layer.bytesPerLine();
        for (const QRect& pixels : picturePixels(region, dpr)) {
            const QRect box = pixels & m_frame.rect() & image->rect().translated(-shift);
            for (int y = box.top(); y <= box.bottom(); ++y) {
                uint* out = reinterpret_cast<uint*>(windowBits + (y + shift.y()) * windowStride) + box.left() + shift.x();
                const uint* frame = reinterpret_cast<const uint*>(frameBits + y * frameStride) + box.left();
                if (!layerBits || !m_layerInk[size_t(y)])
                    std::memcpy(out, frame, size_t(box.width()) * 4);
                else
                    composite(out, frame, reinterpret_cast<const uint*>(layerBits + y * layerStride) + box.left(), box.width());
            }
        }
    }
    store->endPaint();
    if (!fits)
        return false;
    store->flush(onWindow, top->windowHandle());
    auto& networks = FrameLayers::instance().networks;
    if (std::find(networks.begin(), networks.end(), this) == networks.end()) {
        networks.erase(std::remove(networks.begin(), networks.end(), nullptr), networks.end());
        networks.emplace_back(this);
    }
    return true;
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
        m_opsBounds = frameTiles(m_ops, size());
        m_opsSize = area;
        m_opsTime = m_time;
        m_opsDirty = false;
        ++m_opsVersion;
    }
    return m_ops;
}

namespace {

// The point at or before `p` (window coordinates) whose device pixel is whole at `dpr`.
QPoint wholePixelPoint(QPoint p, qreal dpr)
{
    for (int k = 1; k <= 16; ++k) {
        const double d = k * dpr;
        if (std::abs(d - std::round(d)) < 1e-9) {
            auto down = [k](int v) { return v >= 0 ? v / k * k : -((-v + k - 1) / k) * k; };
            return QPoint(down(p.x()), down(p.y()));
        }
    }
    return QPoint();  // the window's own corner always is
}

}

void CommNetwork::placePictures(qreal dpr)
{
    const QWidget* top = window();
    const QPoint origin = top == this ? QPoint() : mapTo(top, QPoint());
    const QPoint offset = origin - wholePixelPoint(origin, dpr);
    const QRect span(QPoint(), QSize(offset.x() + width(), offset.y() + height()));
    const QSize size = span.isEmpty() ? QSize() : QTransform::fromScale(dpr, dpr).map(QRegion(span)).boundingRect().size();
    if (offset == m_gridOffset && size == m_pictureSize && (m_frame.isNull() || m_frame.devicePixelRatio() == dpr))
        return;
    m_gridOffset = offset;
    m_pictureSize = size;
    m_frame = QImage();
    m_frameValid = QRegion();
    m_backdropImage = QImage();
    m_layer = QImage();
    m_layerValid = QRegion();
    m_layerInk.clear();
}

QRegion CommNetwork::picturePixels(const QRegion& local, qreal dpr) const
{
    // As the widget system maps a repaint's region to device pixels (each edge rounded).
    return QTransform::fromScale(dpr, dpr).map(local.translated(m_gridOffset));
}

void CommNetwork::ensureBackdropImage(qreal dpr)
{
    if (!m_backdrop || (m_backdropImage.size() == m_pictureSize && m_backdropImage.devicePixelRatio() == dpr))
        return;
    m_backdropImage = QImage(m_pictureSize, QImage::Format_RGB32);
    m_backdropImage.setDevicePixelRatio(dpr);
    m_backdropImage.fill(Qt::black);
    QPainter cache(&m_backdropImage);
    cache.translate(m_gridOffset);
    m_backdrop(cache, size());
}

void CommNetwork::paintEvent(QPaintEvent* event)
{
    const qreal dpr = devicePixelRatioF();
    placePictures(dpr);
    if (m_pictureSize.isEmpty())
        return;
    const QRegion wanted = event->region() & rect();
    const std::vector<NetworkOp>& ops = displayList();
    QPainter painter(this);
    if (ops.empty()) {
        // Nothing to draw (intensity 0, as the splash starts): no frame is kept for it.
        m_frame = QImage();
        m_frameValid = QRegion();
        if (m_backdrop) {
            ensureBackdropImage(dpr);
            if (!copyPicture(painter, m_backdropImage, wanted))
                paintAfresh(painter, wanted, ops);
        } else if (m_fill) {
            for (const QRect& r : wanted)
                painter.fillRect(r, *m_fill);
        }
        return;
    }
    // The frame is kept in a picture of its own: a repaint at the same time and size (a widget
    // in front changed, the window was uncovered) only copies it.
    const QImage::Format format = opaquePaint() ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied;
    if (m_frame.size() != m_pictureSize || m_frame.format() != format || m_frame.devicePixelRatio() != dpr) {
        m_frame = QImage(m_pictureSize, format);
        m_frame.setDevicePixelRatio(dpr);
        m_frameValid = QRegion();
    }
    if (m_frameVersion != m_opsVersion) {
        m_frameVersion = m_opsVersion;
        m_frameValid = QRegion();
    }
    if (!copyPicture(painter, m_frame, QRegion())) {
        // A painter on other pixels (a grab of part of the window): drawn there afresh.
        paintAfresh(painter, wanted, ops);
        return;
    }
    const QRegion missing = wanted - m_frameValid;
    if (!missing.isEmpty()) {
        renderFrame(missing, ops);
        m_frameValid += missing;
    }
    copyPicture(painter, m_frame, wanted);
    m_drawn |= m_opsBounds;  // a full repaint (first show, resize) drew this frame too
}

bool CommNetwork::opaquePaint() const { return bool(m_backdrop) || (m_fill && m_fill->alpha() == 255); }

void CommNetwork::renderFrame(const QRegion& region, const std::vector<NetworkOp>& ops)
{
    const qreal dpr = m_frame.devicePixelRatio();
    ensureBackdropImage(dpr);
    const uint under = m_backdrop ? 0u : m_fill ? qPremultiply(m_fill->rgba()) : 0u;
    RasterTarget t;
    t.bits = m_frame.bits();
    t.stride = m_frame.bytesPerLine();
    t.scale = dpr;
    t.offset = QPointF(m_gridOffset) * dpr;
    std::vector<QRect> clips;
    for (const QRect& pixels : picturePixels(region, dpr)) {
        const QRect box = pixels & m_frame.rect();
        if (box.isEmpty())
            continue;
        const size_t bytes = size_t(box.width()) * 4;
        const uchar* const backdropBits = m_backdrop ? m_backdropImage.constBits() : nullptr;
        const qsizetype backdropStride = m_backdropImage.bytesPerLine();
        for (int y = box.top(); y <= box.bottom(); ++y) {
            uint* row = t.row(y) + box.left();
            if (backdropBits)
                std::memcpy(row, backdropBits + y * backdropStride + size_t(box.left()) * 4, bytes);
            else if (y == box.top())
                std::fill(row, row + box.width(), under);
            else
                std::memcpy(row, t.row(box.top()) + box.left(), bytes);  // far faster than filling
        }
        clips.push_back(box);
    }
    if (m_frameValid.isEmpty() && clips.size() > 1) {
        // Nothing of this frame is painted yet: its shapes may go through one clip around all
        // of it. Where that reaches beyond the parts just cleared, no shape draws (the parts are
        // every tile a shape touches) or the pixels are not painted yet, to be cleared before use.
        QRect all;
        for (const QRect& c : clips)
            all |= c;
        clips.assign(1, all);
    }
    rasterOps(t, clips, ops);
}

bool CommNetwork::copyPicture(QPainter& painter, const QImage& picture, const QRegion& region)
{
    // Straight into the painter's pixels when they lie on the picture's grid: the repaint's own
    // rectangles as the widget system rounds them, within its clip. With an empty region: only
    // whether they do.
    std::optional<RasterTarget> target = directTarget(painter, true);
    if (!target || target->scale != picture.devicePixelRatio())
        return false;
    const QPointF at = target->offset - QPointF(m_gridOffset) * target->scale;
    const QPoint shift(int(std::lround(at.x())), int(std::lround(at.y())));
    if (std::abs(at.x() - shift.x()) > 1e-6 || std::abs(at.y() - shift.y()) > 1e-6)
        return false;
    if (region.isEmpty())
        return true;
    const bool opaque = picture.format() == QImage::Format_RGB32;
    const QRegion system = painter.paintEngine()->systemClip();
    std::vector<QRect> dests;
    for (const QRect& pixels : picturePixels(region, target->scale)) {
        const QRect box = (pixels & picture.rect()).translated(shift) & target->clip;
        if (box.isEmpty())
            continue;
        if (system.isEmpty()) {
            dests.push_back(box);
            continue;
        }
        for (const QRect& c : system) {
            if (const QRect part = box & c; !part.isEmpty())
                dests.push_back(part);
        }
    }
    for (const QRect& dest : dests) {
        for (int y = dest.top(); y <= dest.bottom(); ++y) {
            const uint* from = reinterpret_cast<const uint*>(picture.constScanLine(y - shift.y())) + (dest.left() - shift.x());
            uint* to = target->row(y) + dest.left();
            if (opaque) {
                std::memcpy(to, from, size_t(dest.width()) * 4);
            } else {
                for (int x = 0; x < dest.width(); ++x)
                    if (from[x])
                        blendOver(to[x], from[x]);
            }
        }
    }
    return true;
}

void CommNetwork::paintAfresh(QPainter& painter, const QRegion& region, const std::vector<NetworkOp>& ops)
{
    painter.save();
    painter.setClipRegion(region);
    if (m_backdrop)
        m_backdrop(painter, size());
    else if (m_fill)
        painter.fillRect(rect(), *m_fill);
    if (!ops.empty())
        paintOps(painter, ops);
    painter.restore();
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
    // Hidden, it shows nothing: the pictures are made again when it is shown.
    m_frame = QImage();
    m_frameValid = QRegion();
    m_backdropImage = QImage();
    m_layer = QImage();
    m_layerValid = QRegion();
    m_layerInk.clear();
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
