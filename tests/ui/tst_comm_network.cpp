/*
 * Tests the animated network backdrop at three levels: the scene generated from a seed, the
 * display list of drawing operations that buildFrame produces for an area, a time and an
 * intensity, and the widget's clock and repaints on screen. The pure tests get a frame through the
 * frame helper, then count and inspect its ops, or rasterise them with paintOps into QImages and
 * compare the result with references drawn by plain QPainter blending or by hand. The widget tests
 * show a CommNetwork inside a holder in a top-level window (Fixture), inside a Navigator page or
 * inside a NetworkBackground. They then watch isTicking, time, timeChanged, paint events and
 * screen grabs. Motion's reduced-motion override is global, so cleanup clears it after every test
 * function.
 */
#include "toolkit/motion.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "widgets/comm_network.h"
#include "widgets/theme.h"
#include "widgets/dashboard/common.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

using namespace vornix::ui;
using vornix::toolkit::Motion;
using Kind = NetworkOp::Kind;
using Element = NetworkOp::Element;

namespace {

// Returns one frame's display list in a fresh vector. The defaults for light and centerY are the
// values that backgroundPutsContentInGlass expects NetworkBackground to use (light on, centre at
// 0.4 of the height).
std::vector<NetworkOp> frame(QSizeF area, double t, double intensity, bool light = true, double centerY = 0.4)
{
    std::vector<NetworkOp> ops;
    CommNetwork::buildFrame(ops, area, t, intensity, light, centerY);
    return ops;
}

// Counts the ops of one kind. An empty element matches every element, so countOf(ops, Kind::Glyph)
// counts glyphs whatever they belong to.
int countOf(const std::vector<NetworkOp>& ops, Kind kind, std::optional<Element> element = {})
{
    int n = 0;
    for (const auto& op : ops)
        if (op.kind == kind && (!element || op.element == *element))
            ++n;
    return n;
}

// Collects the centres of the node discs in list order. widthScalesCloudHeightOnlyMovesIt pairs
// these by index across frames of different sizes, so it relies on the nodes keeping their order
// in the list.
std::vector<QPointF> nodeCores(const std::vector<NetworkOp>& ops)
{
    std::vector<QPointF> out;
    for (const auto& op : ops)
        if (op.element == Element::Node && op.kind == Kind::Disc)
            out.push_back(op.a);
    return out;
}

// Compares two scenes with exact equality of doubles, which a seeded generator must reproduce bit
// for bit. It compares the nodes over the fixed kNodeCount, the edges and travellers by size and
// then by index, and the two badge travellers by edge and offset. It does not compare traveller
// speeds.
bool sameScene(const NetworkScene& a, const NetworkScene& b)
{
    for (int i = 0; i < NetworkScene::kNodeCount; ++i) {
        const auto& x = a.nodes[size_t(i)];
        const auto& y = b.nodes[size_t(i)];
        if (x.x != y.x || x.y != y.y || x.z != y.z || x.phase != y.phase || x.speed != y.speed || x.color != y.color)
            return false;
    }
    // Checking the sizes first keeps the index loops below inside b's vectors.
    if (a.edges.size() != b.edges.size() || a.travelers.size() != b.travelers.size())
        return false;
    for (size_t i = 0; i < a.edges.size(); ++i)
        if (a.edges[i].i != b.edges[i].i || a.edges[i].j != b.edges[i].j)
            return false;
    for (size_t i = 0; i < a.travelers.size(); ++i)
        if (a.travelers[i].edge != b.travelers[i].edge || a.travelers[i].offset != b.travelers[i].offset)
            return false;
    return a.email.edge == b.email.edge && a.email.offset == b.email.offset && a.whatsapp.edge == b.whatsapp.edge
        && a.whatsapp.offset == b.whatsapp.offset;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    // Installs itself as an event filter on the widget, so the counter must be created before the
    // paints it should see. The tests reset count by hand to ignore earlier paints.
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // Returning false only observes the event: every paint still reaches the widget.
        return false;
    }
    int count = 0;
};

// A page holding a backdrop, shown in a top-level window.
struct Fixture {
    // The unique_ptr deletes the window at the end of the test, and with it the holder and the
    // network as its Qt children.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // The holder sits between the window and the network, so a test can hide the network's parent
    // (and so the network) while the window stays shown and exposed.
    QWidget* holder = new QWidget(window.get());
    CommNetwork* network = new CommNetwork(holder);

    Fixture()
    {
        window->resize(240, 400);
        auto* l = new QVBoxLayout(window.get());
        l->addWidget(holder);
        auto* h = new QVBoxLayout(holder);
        h->addWidget(network);
    }
};

}

class TestCommNetwork : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a reduced-motion setting forced by one test never reaches
    // the next.
    void cleanup() { Motion::setOverride(std::nullopt); }

    void sceneIsFixedBySeed()
    {
        // The same seed must give the same scene, shared() must be the scene of seed 46, and any
        // other seed must change it.
        const NetworkScene a = NetworkScene::generate(46);
        QVERIFY(sameScene(a, NetworkScene::generate(46)));
        QVERIFY(sameScene(a, NetworkScene::shared()));
        QVERIFY(!sameScene(a, NetworkScene::generate(47)));

        // Edges are exactly the close pairs, in generation order.
        size_t k = 0;
        // Rebuilds the edge list by brute force: every pair i < j whose distance in 3D is under
        // 3.1, visited in i-then-j order. k walks the scene's edges in step, so both the set of
        // edges and their order must match.
        for (int i = 0; i < NetworkScene::kNodeCount; ++i) {
            for (int j = i + 1; j < NetworkScene::kNodeCount; ++j) {
                const auto& p = a.nodes[size_t(i)];
                const auto& q = a.nodes[size_t(j)];
                if (std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) < 3.1) {
                    QVERIFY(k < a.edges.size());
                    QCOMPARE(a.edges[k].i, i);
                    QCOMPARE(a.edges[k].j, j);
                    ++k;
                }
            }
        }
        // k reaching edges.size() means the scene holds no edge beyond the close pairs found
        // above.
        QCOMPARE(k, a.edges.size());
        QVERIFY(!a.edges.empty());
        // One traveller per edge, at most 12. For example, 30 edges give 12 travellers and 5 edges
        // give 5.
        QCOMPARE(a.travelers.size(), std::min<size_t>(a.edges.size(), 12));
        for (const auto& t : a.travelers) {
            QVERIFY(t.edge >= 0 && size_t(t.edge) < a.edges.size());
            QVERIFY(t.offset >= 0 && t.offset < 1);
            QVERIFY(t.speed >= 0.15 && t.speed < 0.4);
        }
        QCOMPARE(a.email.speed, 0.12);
        QCOMPARE(a.whatsapp.speed, 0.1);
        // Nodes fill the stretched, flattened ball pushed away from the viewer.
        for (const auto& n : a.nodes) {
            // Ellipsoid check with semi-axes 6.4 in x, 1.25 × 6.4 = 8.0 in y and 0.6 × 6.4 = 3.84
            // in z, centred at z = −1.5. The 1e-9 slack lets a node lying on the surface pass
            // despite rounding.
            const double r2 = std::pow(n.x / 6.4, 2) + std::pow(n.y / (1.25 * 6.4), 2) + std::pow((n.z + 1.5) / (0.6 * 6.4), 2);
            QVERIFY(r2 <= 1.0 + 1e-9);
        }
    }

    void displayListByIntensity_data()
    {
        QTest::addColumn<double>("intensity");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("glyphs");
        // Intensity at or below zero gives an empty list. Glyphs appear only above one half: 0.5
        // gives none, 0.51 already gives two.
        QTest::newRow("zero draws nothing") << 0.0 << false << 0;
        QTest::newRow("negative draws nothing") << -0.3 << false << 0;
        QTest::newRow("half: badges without glyphs") << 0.5 << true << 0;
        QTest::newRow("just above half") << 0.51 << true << 2;
        QTest::newRow("page background") << 0.9 << true << 2;
    }
    void displayListByIntensity()
    {
        QFETCH(double, intensity);
        QFETCH(bool, drawn);
        QFETCH(int, glyphs);
        const auto ops = frame(QSizeF(480, 860), 1.7, intensity);
        QCOMPARE(!ops.empty(), drawn);
        QCOMPARE(countOf(ops, Kind::Glyph), glyphs);
        if (!drawn)
            return;
        const NetworkScene& scene = NetworkScene::shared();
        // A frame that draws holds one line per edge, one disc and one glow per node, one disc per
        // traveller, one disc for each badge, and three rings each for the mast and the satellite.
        QCOMPARE(countOf(ops, Kind::Line, Element::Edge), int(scene.edges.size()));
        QCOMPARE(countOf(ops, Kind::Disc, Element::Node), NetworkScene::kNodeCount);
        QCOMPARE(countOf(ops, Kind::Glow, Element::Node), NetworkScene::kNodeCount);
        QCOMPARE(countOf(ops, Kind::Disc, Element::Traveler), int(scene.travelers.size()));
        QCOMPARE(countOf(ops, Kind::Disc, Element::MailBadge), 1);
        QCOMPARE(countOf(ops, Kind::Disc, Element::ChatBadge), 1);
        QCOMPARE(countOf(ops, Kind::Ring, Element::Mast), 3);
        QCOMPARE(countOf(ops, Kind::Ring, Element::Satellite), 3);
        // Drawing order: lines, nodes, travellers, mail, chat, mast, satellite.
        for (size_t i = 1; i < ops.size(); ++i)
            QVERIFY(int(ops[i - 1].element) <= int(ops[i].element));
        // Whatever the intensity, every op's opacity must stay within 0..1.
        for (const auto& op : ops)
            QVERIFY(op.opacity >= 0 && op.opacity <= 1);
    }

    void opacityScalesWithIntensity()
    {
        // The same time and area at intensity 0.8 and 0.4 must give the same shapes in the same
        // places, at exactly half the opacity.
        const auto full = frame(QSizeF(480, 860), 2.3, 0.8);
        const auto half = frame(QSizeF(480, 860), 2.3, 0.4);
        QCOMPARE(full.size(), half.size() + 2);  // the glyphs drop out at 0.4
        // j walks the half-intensity list, skipping only the glyphs of the full list, so every
        // other op must line up one to one.
        size_t j = 0;
        for (const auto& op : full) {
            if (op.kind == Kind::Glyph)
                continue;
            QCOMPARE(half[j].kind, op.kind);
            // Compared with a tolerance because the opacity is a product of doubles.
            QVERIFY(std::abs(half[j].opacity * 2 - op.opacity) < 1e-9);
            QCOMPARE(half[j].a, op.a);
            ++j;
        }
    }

    void lightAndDarkVariants()
    {
        const auto light = frame(QSizeF(300, 600), 0.5, 1.0, true);
        const auto dark = frame(QSizeF(300, 600), 0.5, 1.0, false);
        // Returns the first op of the given element and kind, or a default NetworkOp if there is
        // none.
        auto first = [](const std::vector<NetworkOp>& ops, Element e, Kind k) {
            for (const auto& op : ops)
                if (op.element == e && op.kind == k)
                    return op;
            return NetworkOp{};
        };
        QCOMPARE(first(light, Element::Traveler, Kind::Disc).color, QColor(0x63, 0x66, 0xF1));
        QCOMPARE(first(dark, Element::Traveler, Kind::Disc).color, QColor(Qt::white));
        const double l = first(light, Element::Edge, Kind::Line).opacity;
        const double d = first(dark, Element::Edge, Kind::Line).opacity;
        // Light edges must be 0.45 / 0.18 = 2.5 times as opaque as dark ones at the same time and
        // area.
        QVERIFY(std::abs(l / d - 0.45 / 0.18) < 1e-9);
    }

    void widthScalesCloudHeightOnlyMovesIt()
    {
        const auto base = nodeCores(frame(QSizeF(400, 800), 3.0, 0.9));
        const auto wide = nodeCores(frame(QSizeF(800, 800), 3.0, 0.9));
        const auto tall = nodeCores(frame(QSizeF(400, 1000), 3.0, 0.9));
        // The cloud's centre is at (width / 2, 0.4 × height): (200, 320) for 400 × 800, (400, 320)
        // for 800 × 800, and (200, 400) for 400 × 1000.
        const QPointF c(200, 320);
        const QPointF cWide(400, 320);
        const QPointF cTall(200, 400);
        // Each node's offset from the centre must double when the width doubles, and stay the same
        // when only the height grows: the scale follows the width alone.
        for (size_t i = 0; i < base.size(); ++i) {
            const QPointF d = base[i] - c;
            const QPointF dw = wide[i] - cWide;
            QVERIFY(std::abs(dw.x() - 2 * d.x()) < 1e-6 && std::abs(dw.y() - 2 * d.y()) < 1e-6);
            const QPointF dt = tall[i] - cTall;
            QVERIFY(std::abs(dt.x() - d.x()) < 1e-6 && std::abs(dt.y() - d.y()) < 1e-6);
        }
    }

    void paintsNothingAtZeroIntensity()
    {
        QImage image(200, 300, QImage::Format_ARGB32_Premultiplied);
        // Each pass repaints the same image after clearing it to transparent. At 0 no pixel may
        // gain alpha; at 0.9 at least one must.
        for (double intensity : {0.0, 0.9}) {
            image.fill(Qt::transparent);
            QPainter p(&image);
            CommNetwork::paintOps(p, frame(image.size(), 0.0, intensity));
            p.end();
            bool any = false;
            // The !any conditions stop both loops at the first inked pixel.
            for (int y = 0; y < image.height() && !any; ++y)
                for (int x = 0; x < image.width() && !any; ++x)
                    any = qAlpha(image.pixel(x, y)) != 0;
            QCOMPARE(any, intensity > 0);
        }
    }

    void fastPathsLookLikePlainBlending_data()
    {
        QTest::addColumn<QColor>("backdrop");
        QTest::addColumn<bool>("light");
        // Each backdrop colour is paired with the theme drawn on it: light on the page background,
        // dark on the dark one.
        QTest::newRow("page background") << QColor(0xF0, 0xF4, 0xFA) << true;
        QTest::newRow("dark background") << QColor(0x0D, 0x2D, 0x6B) << false;
    }
    void fastPathsLookLikePlainBlending()
    {
        // Lines go through a mask (no backdrop given) or are premixed (backdrop given); both
        // must come out as a plain translucent stroke would.
        QFETCH(QColor, backdrop);
        QFETCH(bool, light);
        const QSize size(240, 420);
        // Only the edge lines are kept, since these are what the mask and premixing paths draw.
        std::vector<NetworkOp> lines;
        for (const auto& op : frame(size, 0.7, 1.0, light))
            if (op.kind == Kind::Line && op.element == Element::Edge)
                lines.push_back(op);
        QVERIFY(!lines.empty());
        // Mode 0 is the reference, mode 1 is paintOps with no backdrop given, and mode 2 is
        // paintOps told the backdrop colour.
        auto render = [&](int mode) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(backdrop);
            QPainter p(&image);
            if (mode == 0) {  // reference: translucent strokes
                p.setRenderHint(QPainter::Antialiasing);
                QPen pen;
                pen.setCosmetic(true);
                for (const auto& op : lines) {
                    QColor c = op.color;
                    // The reference folds the line width into the alpha of a cosmetic one-pixel
                    // pen. A line of width 0.5 at opacity 0.4 is drawn at alpha 0.2.
                    c.setAlphaF(float(op.opacity * op.width));
                    pen.setColor(c);
                    p.setPen(pen);
                    p.drawLine(op.a, op.b);
                }
            } else {
                CommNetwork::paintOps(p, lines, mode == 2 ? std::optional<QColor>(backdrop) : std::nullopt);
            }
            return image;
        };
        const QImage reference = render(0);
        // Compared in 4 x 4 blocks: sub-pixel placement may differ from the engine's own
        // lines, but the amount of ink in every neighbourhood must match, crossings included.
        auto blocks = [&](const QImage& image) {
            std::vector<int> sums;
            // The blocks tile the image exactly because 240 and 420 are both multiples of 4. Each
            // sum adds 16 pixels × 3 channels = 48 values.
            for (int by = 0; by < size.height(); by += 4)
                for (int bx = 0; bx < size.width(); bx += 4) {
                    int sum = 0;
                    for (int y = by; y < by + 4; ++y)
                        for (int x = bx; x < bx + 4; ++x) {
                            const QRgb p = image.pixel(x, y);
                            sum += qRed(p) + qGreen(p) + qBlue(p);
                        }
                    sums.push_back(sum);
                }
            return sums;
        };
        const auto expected = blocks(reference);
        for (int mode : {1, 2}) {
            const QImage image = render(mode);
            const auto got = blocks(image);
            int worst = 0;
            for (size_t i = 0; i < got.size(); ++i)
                worst = std::max(worst, std::abs(got[i] - expected[i]) / 48);  // mean per channel and pixel
            QVERIFY2(worst <= 8, qPrintable(QStringLiteral("mode %1: a block differs by %2").arg(mode).arg(worst)));
            // The sum of a 4 × 4 block of untouched backdrop: 16 times its red, green and blue
            // added together.
            const int blank = 16 * (backdrop.red() + backdrop.green() + backdrop.blue());
            int inked = 0;
            for (int sum : got)
                inked += sum != blank;
            // More than 100 blocks must differ from the bare backdrop, so an empty rendering
            // cannot pass by matching an empty reference.
            QVERIFY(inked > 100);  // the lines are there
        }
    }

    // Circles are rasterised by the backdrop itself (see paintOps); every shape must land where
    // and as an exact translucent fill would, also when the painter is moved or the pixel ratio
    // is 2.
    void shapesLookLikePlainBlending_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<double>("dpr");
        // Moving the painter and doubling the pixel ratio check that paintOps follows the
        // painter's transform and the device ratio in its own rasterising.
        QTest::newRow("as it stands") << QPoint() << 1.0;
        QTest::newRow("painter moved") << QPoint(13, 7) << 1.0;
        QTest::newRow("pixel ratio 2") << QPoint() << 2.0;
    }
    void shapesLookLikePlainBlending()
    {
        QFETCH(QPoint, offset);
        QFETCH(double, dpr);
        const QSize size(240, 420);
        const QColor backdrop(0x0B, 0x0D, 0x17);
        std::vector<NetworkOp> shapes;
        for (const auto& op : frame(size, 0.7, 0.9, false))
            if (op.kind == Kind::Disc || op.kind == Kind::Ring || op.kind == Kind::Polygon || op.kind == Kind::RoundRect)
                shapes.push_back(op);
        // At least the three mast rings and the three satellite rings that displayListByIntensity
        // expects.
        QVERIFY(countOf(shapes, Kind::Ring) >= 6);
        QVERIFY(countOf(shapes, Kind::RoundRect) >= 3);  // the satellite, turned
        auto render = [&](bool reference) {
            // The image is allocated in device pixels (480 × 840 at ratio 2) and tagged with the
            // ratio, so painters on it keep working in logical coordinates.
            QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(backdrop);
            QPainter p(&image);
            p.translate(offset);
            if (!reference) {
                CommNetwork::paintOps(p, shapes);
                return image;
            }
            // Ends the painter so the reference below can write pixels directly and open its own
            // painters on the image.
            p.end();
            // Circles by their exact area: drawn eight times larger as a mask, whose 8 x 8 blocks
            // give each pixel's coverage, then blended at their opacity (the engine flattens
            // curves into polygons a few hundredths of a pixel inside). The other shapes are the
            // engine's own, as a plain translucent fill.
            constexpr int kUp = 8;
            // Maps logical coordinates to device pixels: first the painter's offset, then the
            // ratio. With offset (13, 7) and ratio 2, the point (10, 10) lands at (46, 34).
            const QTransform toDevice = QTransform::fromTranslate(offset.x(), offset.y()) * QTransform::fromScale(dpr, dpr);
            for (const auto& op : shapes) {
                QPainterPath path;
                // Two concentric ellipses; the path's default odd-even fill makes the inner one a
                // hole, leaving a band of width op.width centred on op.radius.
                if (op.kind == Kind::Ring) {
                    path.addEllipse(op.a, op.radius + op.width / 2, op.radius + op.width / 2);
                    path.addEllipse(op.a, op.radius - op.width / 2, op.radius - op.width / 2);
                } else if (op.kind == Kind::Disc) {
                    path.addEllipse(op.a, op.radius, op.radius);
                } else if (op.kind == Kind::Polygon) {
                    // Only the first pointCount entries of points belong to the polygon.
                    path.addPolygon(QPolygonF(QList<QPointF>(op.points.begin(), op.points.begin() + op.pointCount)));
                } else {
                    // The rounded rectangle is centred on op.a.
                    path.addRoundedRect(QRectF(op.a - QPointF(op.size.width(), op.size.height()) / 2, op.size), op.radius,
                                        op.radius);
                }
                QTransform shape = toDevice;
                // A framed shape is given in its own frame: it is turned by op.angle about that
                // frame's origin, then moved to op.origin, and only then mapped to the device.
                if (op.framed)
                    shape = QTransform().translate(op.origin.x(), op.origin.y()).rotateRadians(op.angle) * toDevice;
                // Polygons and rounded rectangles have no curve flattening to correct for, so the
                // engine's own antialiased fill serves as their reference.
                if (op.kind != Kind::Ring && op.kind != Kind::Disc) {
                    QColor c = op.color;
                    c.setAlphaF(float(op.opacity));
                    QPainter plain(&image);
                    plain.setRenderHint(QPainter::Antialiasing);
                    plain.setPen(Qt::NoPen);
                    plain.setBrush(c);
                    plain.setTransform(shape * QTransform::fromScale(1 / dpr, 1 / dpr));  // the painter scales by the ratio
                    plain.drawPath(path);
                    continue;
                }
                // The shape's device-pixel bounds are widened by one pixel on each side for
                // antialiasing and clipped to the image. A shape lying wholly off the image is
                // skipped.
                const QRect box = shape.map(path).boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1) & image.rect();
                if (box.isEmpty())
                    continue;
                // Every device pixel of the box covers an 8 × 8 block of this Alpha8 mask.
                QImage mask(box.size() * kUp, QImage::Format_Alpha8);
                mask.fill(0);
                QPainter m(&mask);
                m.setRenderHint(QPainter::Antialiasing);
                m.setPen(Qt::NoPen);
                m.setBrush(Qt::black);
                // Maps the shape to device pixels, moves the box's corner to the origin, then
                // scales by 8 into the mask.
                m.setTransform(shape * QTransform::fromTranslate(-box.left(), -box.top()) * QTransform::fromScale(kUp, kUp));
                m.drawPath(path);
                m.end();
                // The op's colour at its opacity, rounded to 0..255 and premultiplied for the
                // blend below.
                const QRgb color = qPremultiply(qRgba(op.color.red(), op.color.green(), op.color.blue(),
                                                      int(std::lround(op.opacity * 255))));
                for (int y = 0; y < box.height(); ++y) {
                    for (int x = 0; x < box.width(); ++x) {
                        int area = 0;
                        for (int sy = 0; sy < kUp; ++sy) {
                            const uchar* row = mask.constScanLine(y * kUp + sy) + x * kUp;
                            for (int sx = 0; sx < kUp; ++sx)
                                area += row[sx];
                        }
                        // The coverage is the mean of the 64 mask samples, in 0..1; a pixel half
                        // inside the circle gives about 0.5.
                        const double cover = area / (255.0 * kUp * kUp);
                        if (cover <= 0)
                            continue;
                        const QRgb d = image.pixel(box.left() + x, box.top() + y);
                        // Source-over with premultiplied colour, scaled by coverage. With under
                        // 100, premultiplied over 200, alpha 255 and cover 0.5: 200 × 0.5 + 100 ×
                        // 0.5 = 150. The backdrop is opaque, so the result keeps alpha 255.
                        auto mix = [&](int under, int over, int alpha) {
                            return int(std::lround(over * cover + under * (1 - alpha / 255.0 * cover)));
                        };
                        const int a = qAlpha(color);
                        image.setPixel(box.left() + x, box.top() + y,
                                       qRgba(mix(qRed(d), qRed(color), a), mix(qGreen(d), qGreen(color), a),
                                             mix(qBlue(d), qBlue(color), a), 255));
                    }
                }
            }
            return image;
        };
        const QImage expected = render(true);
        const QImage got = render(false);
        int worst = 0, inked = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
                // inked counts the pixels the reference changed, so the test fails if almost
                // nothing was drawn.
                inked += b != backdrop.rgb();
            }
        }
        QVERIFY(inked > 2000);
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("a pixel differs by %1").arg(worst)));
    }

    void ticksOnlyWhenItShouldRun_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("ticking");
        QTest::newRow("shown and animated") << "none" << true;
        QTest::newRow("reduced motion") << "reduced" << false;
        QTest::newRow("animate off") << "animateOff" << false;
        QTest::newRow("holder hidden") << "hidden" << false;
        QTest::newRow("window minimised") << "minimised" << false;
    }
    void ticksOnlyWhenItShouldRun()
    {
        QFETCH(QString, condition);
        QFETCH(bool, ticking);
        // Every row sets the override, so the platform's own motion setting never decides the
        // outcome. Only the reduced row asks for reduced motion.
        Motion::setOverride(condition == QLatin1String("reduced"));
        Fixture f;
        if (condition == QLatin1String("animateOff"))
            f.network->setAnimate(false);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Hiding happens after the window is exposed, so the row checks that a clock already
        // running stops, not only that it never starts.
        if (condition == QLatin1String("hidden"))
            f.holder->hide();
        if (condition == QLatin1String("minimised"))
            f.window->setWindowState(Qt::WindowMinimized);
        // 150 ms is long enough for a running clock to move time above zero.
        QTest::qWait(150);
        QCOMPARE(f.network->isTicking(), ticking);
        // A clock that never ticked leaves time at exactly 0.
        QCOMPARE(f.network->time() > 0, ticking);
    }

    void reducedMotionKeepsTheFirstPicture()
    {
        Motion::setOverride(true);
        Fixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // With reduced motion the first frame is drawn once. Its ops must keep their positions and
        // time must stay 0 while the event loop runs.
        const auto before = f.network->displayList();
        QTest::qWait(120);
        const auto after = f.network->displayList();
        QCOMPARE(f.network->time(), 0.0);
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            QCOMPARE(after[i].a, before[i].a);
        // Turning reduced motion off starts the clock; turning it on again stops it.
        Motion::setOverride(false);
        // Checked at once, without waiting, so a change of the override must start or stop the
        // clock synchronously.
        QVERIFY(f.network->isTicking());
        Motion::setOverride(true);
        QVERIFY(!f.network->isTicking());
    }

    void pausingKeepsTimeRestartingResetsIt()
    {
        Motion::setOverride(false);
        Fixture f;
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // Waits until the clock has really advanced before pausing it.
        QTRY_VERIFY(f.network->time() > 0.1);
        f.holder->hide();
        const double paused = f.network->time();
        QTest::qWait(100);
        // Exact equality: while the holder is hidden, time must not move at all.
        QCOMPARE(f.network->time(), paused);
        // Started just before the holder is shown again, so its reading bounds from above how long
        // the clock can have run since.
        QElapsedTimer resumed;
        resumed.start();
        f.holder->show();
        QTRY_VERIFY(f.network->time() > paused);
        // Resumed where it stopped, not by wall time: it ran no longer than it was shown again,
        // however late a loaded machine let the first tick come.
        const double shownAgain = double(resumed.nsecsElapsed()) / 1e9;
        // 1e-3 s of slack for rounding between the two clocks.
        QVERIFY2(f.network->time() - paused <= shownAgain + 1e-3,
                 qPrintable(QStringLiteral("ran %1 s in %2 s").arg(f.network->time() - paused).arg(shownAgain)));

        f.network->setAnimate(false);
        const double stopped = f.network->time();
        QVERIFY(stopped > 0);
        QTest::qWait(80);
        QCOMPARE(f.network->time(), stopped);  // the picture keeps its last time
        f.network->setAnimate(true);
        // Turning animation back on restarts the picture from time 0 and starts ticking at once.
        QCOMPARE(f.network->time(), 0.0);  // and jumps back to the start when turned on
        QVERIFY(f.network->isTicking());
    }

    void coveredPageStopsTicking()
    {
        Motion::setOverride(false);
        vornix::toolkit::Navigator nav;
        nav.resize(300, 500);
        auto* below = new vornix::toolkit::Page;
        auto* network = new CommNetwork(below);
        (new QVBoxLayout(below))->addWidget(network);
        // The page holding the network becomes the only page. The push below covers it, and the
        // pop shows it again.
        nav.resetTo(below);
        nav.show();
        QVERIFY(QTest::qWaitForWindowExposed(&nav));
        QTRY_VERIFY(network->isTicking());
        auto pushed = nav.push(new vornix::toolkit::Page);
        QTRY_VERIFY(!network->isTicking());
        nav.pop();
        QTRY_VERIFY(network->isTicking());
    }

    void framesAreCappedAtThirtyASecond()
    {
        Motion::setOverride(false);
        Fixture f;
        // The spy is attached before the window is shown, so the very first frame's signal is
        // counted too.
        QSignalSpy spy(f.network, &CommNetwork::timeChanged);
        f.window->show();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(700);
        const double seconds = clock.elapsed() / 1000.0;
        QVERIFY(spy.count() > 0);
        // At most 30 signals per elapsed second plus one; 0.7 s allows 22.
        QVERIFY2(spy.count() <= int(seconds * 30) + 1, qPrintable(QString::number(spy.count())));
    }

    // The frames repaint neither the page underneath (its picture is the backdrop's own) nor
    // content in front where nothing moves; and repainting only where frames draw leaves no
    // trail: what is on the screen is the current frame.
    // A frame repaints only its tiles: every pixel it changes must lie in one, also in a window
    // wider than 64 tiles and on either side of a tile edge.
    void tilesHoldEveryPixelAFrameDraws_data()
    {
        QTest::addColumn<QSize>("area");
        QTest::newRow("phone") << QSize(480, 860);
        QTest::newRow("wide") << QSize(2600, 700);
    }
    void tilesHoldEveryPixelAFrameDraws()
    {
        QFETCH(QSize, area);
        // The untouched background every frame is compared against; the wide row checks an area
        // more than 64 tiles across.
        QImage blank(area, QImage::Format_ARGB32_Premultiplied);
        blank.fill(QColor(0xF0, 0xF4, 0xFA));
        // Three different times give three different layouts of the shapes over the tiles.
        for (const double t : {0.0, 1.3, 7.9}) {
            const auto ops = frame(QSizeF(area), t, 0.9);
            const QRegion tiles = CommNetwork::frameTiles(ops, area);
            QVERIFY(!tiles.isEmpty());
            QImage image = blank.copy();
            QPainter p(&image);
            CommNetwork::paintOps(p, ops);
            p.end();
            int outside = 0, drawn = 0;
            for (int y = 0; y < area.height(); ++y) {
                // Whole pixels are compared as raw premultiplied values, so any change at all
                // counts as drawn.
                const auto* a = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(blank.constScanLine(y));
                for (int x = 0; x < area.width(); ++x) {
                    if (a[x] != b[x]) {
                        ++drawn;
                        // A changed pixel outside every tile would stay stale on screen after a
                        // tiled repaint.
                        outside += !tiles.contains(QPoint(x, y));
                    }
                }
            }
            QVERIFY(drawn > 1000);
            QCOMPARE(outside, 0);
            // Not the whole area either: the tiles follow the shapes.
            qint64 covered = 0;
            // QRegion's rectangles never overlap, so summing their areas gives the region's true
            // area.
            for (const QRect& r : tiles)
                covered += qint64(r.width()) * r.height();
            // For the phone area: 480 × 860 = 412 800 pixels, so the tiles must stay below 309
            // 600.
            QVERIFY(covered < qint64(area.width()) * area.height() * 3 / 4);
        }
    }

    void framesRepaintOnlyWhereTheyDraw_data()
    {
        QTest::addColumn<QString>("under");
        QTest::addColumn<bool>("underRepaints");
        // With a page colour or a page picture given, the backdrop draws its own underlay and the
        // holder must not be repainted. With nothing given, the holder repaints.
        QTest::newRow("page colour") << "fill" << false;
        QTest::newRow("page picture") << "picture" << false;
        QTest::newRow("nothing given") << "none" << true;
    }
    void framesRepaintOnlyWhereTheyDraw()
    {
        QFETCH(QString, under);
        QFETCH(bool, underRepaints);
        Motion::setOverride(false);
        Fixture f;
        f.window->resize(480, 860);
        if (under == QLatin1String("fill"))
            f.network->setBackgroundFill(QColor(0xF0, 0xF4, 0xFA));
        if (under == QLatin1String("picture"))
            f.network->setBackdrop([](QPainter& p, QSize size) { p.fillRect(QRect(QPoint(), size), QColor(20, 20, 60)); });
        // A small label in front, where no frame of the first two seconds draws.
        QRegion drawn;
        // The union of every frame's bounds from 0 to 2.5 s in 20 ms steps; the wait below keeps
        // time under 2.0, so the label's spot is free in every frame that can be drawn.
        for (double t = 0; t < 2.5; t += 0.02)
            drawn += CommNetwork::frameBounds(frame(QSizeF(480, 860), t, 0.9));
        const QRegion free = QRegion(0, 0, 480, 860) - drawn;
        QVERIFY2(!free.isEmpty(), "every pixel is drawn on");
        QRect spot;
        // The first free rectangle big enough for the 20 × 12 label.
        for (const QRect& r : free) {
            if (r.width() >= 20 && r.height() >= 12) {
                spot = QRect(r.topLeft(), QSize(20, 12));
                break;
            }
        }
        QVERIFY(spot.isValid());
        auto* front = new QWidget(f.holder);
        front->setGeometry(spot);
        // Raised so the label stands in front of the network within the holder.
        front->raise();
        PaintCounter underCount(f.holder), frontCount(front);
        f.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QTRY_VERIFY(f.network->time() > 0.1);
        // Counting restarts only after the clock is running, so the paints of the first show do
        // not count.
        underCount.count = frontCount.count = 0;
        QTest::qWait(400);
        // Keeps the frames painted within the span that was checked for a free spot.
        QVERIFY(f.network->time() < 2.0);
        QCOMPARE(frontCount.count, 0);
        QCOMPARE(underCount.count > 5, underRepaints);

        f.network->setAnimate(false);  // keeps the last frame
        QTest::qWait(60);
        // The network's rectangle in window coordinates, so the screen grab and a fresh full
        // render can be compared pixel for pixel.
        const QRect area(f.network->mapTo(f.window.get(), QPoint()), f.network->size());
        const QImage screen = f.window->screen()->grabWindow(f.window->winId()).toImage().copy(area);
        const QImage fresh = f.window->grab(area).toImage();
        QCOMPARE(screen.size(), fresh.size());
        // Partial repaints blend a hair differently at band edges; a trail differs by a line's
        // full colour.
        int stale = 0, worst = 0;
        for (int y = 0; y < screen.height(); ++y) {
            for (int x = 0; x < screen.width(); ++x) {
                const QColor a = screen.pixelColor(x, y), b = fresh.pixelColor(x, y);
                const int d = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
                worst = std::max(worst, d);
                // Only differences above 24 in some channel count as stale; smaller ones are the
                // blending differences at band edges.
                stale += d > 24;
            }
        }
        QCOMPARE(stale, 0);
    }

    // Text in front of the backdrop keeps its own pixels where a badge passes behind it, in a
    // still picture and while frames reach the screen by themselves (the backdrop then draws
    // what stands in front over each frame).
    void textStandsInFrontOfTheBackdrop_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::newRow("still picture") << false;
        QTest::newRow("frames running") << true;
    }
    void textStandsInFrontOfTheBackdrop()
    {
        QFETCH(bool, animated);
        // Reduced motion is forced on for the still row and off for the animated one.
        Motion::setOverride(!animated);
        NetworkBackground bg;
        bg.resize(480, 860);
        auto* content = new QWidget;
        auto* label = new QLabel(QStringLiteral("VORNIX VORNIX"), content);
        label->setFont(pxFont(26, 800));
        setTextColor(label, colors::navy);
        label->adjustSize();
        bg.setContent(content);
        bg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bg));
        if (animated)
            QTRY_VERIFY(bg.network()->time() > 0.1);
        // The centre of the mail badge's disc in the current display list, or the origin if there
        // is none.
        auto badgeAt = [&] {
            for (const NetworkOp& op : bg.network()->displayList())
                if (op.element == Element::MailBadge && op.kind == Kind::Disc)
                    return op.a;
            return QPointF();
        };
        // The label's middle on the mail badge.
        const QPointF badge = badgeAt();
        // Centres the label on the badge.
        label->move((badge - QPointF(label->width() / 2.0, label->height() / 2.0)).toPoint());
        QTest::qWait(animated ? 300 : 30);  // frames come and go over it
        // The text's own pixels: the same on white and on black.
        auto alone = [&](const QColor& under) {
            QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(under);
            label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage onWhite = alone(Qt::white), onBlack = alone(Qt::black);
        // While frames run, they reach the screen on their own, so only a screen grab shows what
        // the user sees. The still picture can use the widget's own grab.
        const QImage shown = animated ? bg.screen()->grabWindow(bg.winId()).toImage() : bg.grab().toImage();
        const QPoint at = label->mapTo(&bg, QPoint());
        // Read again after the wait, because the badge moves while frames run.
        QPointF disc = badgeAt() - QPointF(at);
        int text = 0, overBadge = 0, wrong = 0;
        for (int y = 0; y < label->height(); ++y) {
            for (int x = 0; x < label->width(); ++x) {
                // Only pixels that are identical over white and over black are fully opaque text;
                // text edges and empty pixels are skipped.
                if (onWhite.pixel(x, y) != onBlack.pixel(x, y))
                    continue;  // not text, or its edge
                ++text;
                // Counts text pixels within 11 px of the badge's centre, to prove that the badge
                // actually passed behind the text.
                if (std::hypot(x + 0.5 - disc.x(), y + 0.5 - disc.y()) < 11)
                    ++overBadge;
                // Each text pixel on screen must match its colour drawn alone, within 2 per
                // channel.
                const QRgb got = shown.pixel(at.x() + x, at.y() + y), want = onWhite.pixel(x, y);
                wrong += std::max({std::abs(qRed(got) - qRed(want)), std::abs(qGreen(got) - qGreen(want)),
                                   std::abs(qBlue(got) - qBlue(want))}) > 2;
            }
        }
        QVERIFY(text > 200);
        QVERIFY2(overBadge > 10, "the badge is not behind the text");
        QCOMPARE(wrong, 0);
    }

    // A widget in front that changes while frames run shows its change, and the frames after it
    // keep showing it.
    void frontChangesShowWhileFramesRun()
    {
        Motion::setOverride(false);
        NetworkBackground bg;
        bg.resize(480, 860);
        auto* content = new QWidget;
        auto* label = new QLabel(QStringLiteral("Before"), content);
        label->setFont(pxFont(24, 700));
        label->setGeometry(40, 300, 400, 60);
        bg.setContent(content);
        bg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bg));
        QTRY_VERIFY(bg.network()->time() > 0.2);
        // The text changes while frames are running, so later frames must show the new text rather
        // than an older picture of it.
        label->setText(QStringLiteral("After, and longer"));
        QTest::qWait(300);
        bg.network()->setAnimate(false);  // keeps the last frame
        QTest::qWait(60);
        // Both images are converted to RGB32 so that the comparison sees colour only, whatever
        // format each grab came in.
        const QImage screen = bg.screen()->grabWindow(bg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = bg.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.size(), fresh.size());
        int stale = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x) {
                const QRgb a = screen.pixel(x, y), b = fresh.pixel(x, y);
                stale += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                   std::abs(qBlue(a) - qBlue(b))}) > 24;
            }
        QCOMPARE(stale, 0);
    }

    // Checks what a NetworkBackground sets up by itself. The panel is created inside the content
    // after setContent, so the glass value must reach panels that are added later.
    void backgroundPutsContentInGlass()
    {
        NetworkBackground bg;
        auto* content = new QWidget;
        bg.setContent(content);
        auto* panel = new DashPanel(20, std::nullopt, content);
        QCOMPARE(PanelGlass::of(panel), 0.86);
        QCOMPARE(bg.network()->intensity(), 0.9);
        QVERIFY(bg.network()->light());
        QCOMPARE(bg.network()->centerY(), 0.4);
        // The backdrop lets mouse events pass through to whatever lies beneath it.
        QVERIFY(bg.network()->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include supplies the
// Q_OBJECT code for a class declared in a .cpp file.
QTEST_MAIN(TestCommNetwork)
#include "tst_comm_network.moc"
