#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QPointF>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace vornix::ui {

class PanelGlass;

// Widgets in front of a CommNetwork that are fully opaque inside some rectangle (a white card)
// set this property to that QRect, in their own coordinates. The backdrop then leaves that
// area out of its frame updates, so the card and everything on it are not repainted 30 times
// a second for nothing.
inline constexpr const char* kOpaqueRectProperty = "vxOpaqueRect";

// The fixed cloud behind the animated backdrop: generated once from a seed, shared by every
// CommNetwork in the process.
struct NetworkScene {
    static constexpr int kNodeCount = 54;
    static constexpr int kMaxTravelers = 12;

    struct Node {
        double x = 0, y = 0, z = 0;  // scene units
        double phase = 0;            // radians
        double speed = 0;            // radians per second
        QColor color;
    };
    struct Edge {
        int i = 0, j = 0;  // i < j
    };
    struct Traveler {
        int edge = 0;
        double offset = 0;  // [0, 1)
        double speed = 0;   // edge lengths per second
    };

    std::array<Node, kNodeCount> nodes;
    std::vector<Edge> edges;
    std::vector<Traveler> travelers;  // at most kMaxTravelers
    Traveler email;
    Traveler whatsapp;

    static NetworkScene generate(quint64 seed);
    static const NetworkScene& shared();  // generate(46), built on first use
};

// One drawing instruction of a frame. A frame is built as a list of these and then painted,
// which keeps the painting free of per-frame decisions and lets tests read what was drawn.
struct NetworkOp {
    enum class Kind : quint8 { Line, Glow, Disc, Ring, Polygon, RoundRect, Glyph };
    enum class Element : quint8 { Edge, Node, Traveler, MailBadge, ChatBadge, Mast, Satellite };
    enum class Glyph : quint8 { None, Mail, Chat };

    Kind kind = Kind::Disc;
    Element element = Element::Edge;
    QColor color;          // opaque colour
    double opacity = 0;    // 0..1, intensity already applied
    QPointF a, b;          // line ends; circle/rect/glyph centre in a
    double radius = 0;     // circles; corner radius of a RoundRect
    double width = 0;      // stroke width of lines and rings
    double blur = 0;       // sigma of a Glow (imitated with a gradient)
    QSizeF size;           // RoundRect
    std::array<QPointF, 4> points{};
    int pointCount = 0;    // Polygon
    Glyph glyph = Glyph::None;
    // Satellite parts are given in a frame moved to `origin` and turned by `angle` radians.
    bool framed = false;
    QPointF origin;
    double angle = 0;
};

// The decorative animated backdrop: a turning cloud of glowing nodes and lines with pulses,
// two message badges, a radio mast and a satellite. Takes no input and shows no data.
//
// It ticks at most 30 times a second, and only while animation is on, reduced motion is off,
// the widget is visible, its page is not covered and its window is not minimised. Turning animation off keeps the last
// picture; turning it on again restarts the time at 0. A pause for visibility keeps the time.
class CommNetwork : public QWidget {
    Q_OBJECT
public:
    explicit CommNetwork(QWidget* parent = nullptr);
    ~CommNetwork() override;

    double intensity() const { return m_intensity; }
    void setIntensity(double intensity);
    bool animate() const { return m_animate; }
    void setAnimate(bool animate);
    bool light() const { return m_light; }
    void setLight(bool light);
    double centerY() const { return m_centerY; }
    void setCenterY(double fraction);

    // When set, the area is filled with this colour first and the widget paints opaquely, so
    // the widgets underneath are not repainted with every frame. Users on a plain background
    // should set it.
    void setBackgroundFill(std::optional<QColor> color);
    // The same for a page whose background is a picture (a gradient, a glow): `paint` draws
    // it once per size into a cached image, which each frame copies under the cloud.
    using BackdropPainter = std::function<void(QPainter& painter, QSize size)>;
    void setBackdrop(BackdropPainter paint);

    // Where the last frame drew, in widget coordinates: the tiles its shapes touch. A new frame
    // repaints only these and the new frame's own, so what stands in front elsewhere is left
    // alone.
    const QRegion& drawnRegion() const { return m_drawn; }
    // Where the given frame draws: the bounds of its cloud, mast and satellite.
    static QRegion frameBounds(const std::vector<NetworkOp>& ops);
    // Where the given frame draws, finer: the 32-pixel tiles its shapes touch in `area`.
    static QRegion frameTiles(const std::vector<NetworkOp>& ops, QSize area);

    double time() const { return m_time; }  // seconds
    bool isTicking() const { return m_timer.isActive(); }

    // The instructions of the frame for the current size and time.
    const std::vector<NetworkOp>& displayList();

    static void buildFrame(std::vector<NetworkOp>& out, QSizeF area, double t, double intensity,
                           bool light, double centerY);
    // Paints the ops in the painter's coordinates. The colour underneath is no longer needed
    // (every shape blends the same way over any backdrop) and is ignored.
    static void paintOps(QPainter& painter, const std::vector<NetworkOp>& ops,
                         std::optional<QColor> backdrop = std::nullopt);

    static constexpr int kFrameIntervalMs = 34;  // keeps it under 30 frames a second

    // Something in its window was repainted over `region` of `widget`: the picture of what
    // stands in front is stale there.
    void frontRepainted(QWidget* widget, const QRegion& region);

Q_SIGNALS:
    void timeChanged(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool effectiveAnimate() const;
    void onMotionChanged();
    void restartTime();
    void updateTicker();
    void tick();
    void watchWindow();
    void findOccluders();
    QRegion frameRegion() const;
    bool opaquePaint() const;
    // The pictures below are laid on the window's device pixels: their pixel (0,0) is the device
    // pixel of a window point that falls on a whole one, so at a fractional ratio they round
    // every edge as a repaint of the window does.
    void placePictures(qreal dpr);
    QRegion picturePixels(const QRegion& local, qreal dpr) const;
    void ensureBackdropImage(qreal dpr);
    void renderFrame(const QRegion& region, const std::vector<NetworkOp>& ops);
    bool copyPicture(QPainter& painter, const QImage& picture, const QRegion& region);
    void paintAfresh(QPainter& painter, const QRegion& region, const std::vector<NetworkOp>& ops);
    bool paintFrameItself(const QRegion& wanted);
    std::vector<QWidget*> frontWidgets() const;
    void watchPage();
    bool pageCovered() const;

    double m_intensity = 0.9;
    bool m_animate = true;
    bool m_light = true;
    double m_centerY = 0.4;
    std::optional<QColor> m_fill;
    BackdropPainter m_backdrop;
    QImage m_backdropImage;  // what `m_backdrop` paints, once per size
    QPoint m_gridOffset;     // where the widget starts on its pictures, in logical pixels
    QSize m_pictureSize;     // device pixels the pictures span
    QRegion m_drawn;
    // The current frame as painted, and the part of it that is painted yet (a frame is painted
    // only where a repaint asks for it).
    QImage m_frame;
    QRegion m_frameValid;
    quint64 m_frameVersion = 0;
    // What stands in front of it, as drawn (transparent elsewhere), and where it is current.
    QImage m_layer;
    QRegion m_layerValid;
    std::vector<quint8> m_layerInk;  // per row of the picture: whether it holds anything

    bool m_wasAnimating = false;
    double m_time = 0;
    double m_base = 0;  // time accumulated before the current running stretch
    QElapsedTimer m_clock;
    QTimer m_timer;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWidget> m_page;  // the enclosing page, whose covered state pauses the ticker
    QMetaObject::Connection m_pageConnection;

    std::vector<QPointer<QWidget>> m_occluders;
    int m_ticksSinceScan = 0;

    std::vector<NetworkOp> m_ops;
    QRegion m_opsBounds;
    QSizeF m_opsSize;
    double m_opsTime = -1;
    bool m_opsDirty = true;
    quint64 m_opsVersion = 1;  // counts the frames built
};

// The light page background: the backdrop at intensity 0.9, light, centre height 0.4, with the
// page's content in front of it inside a PanelGlass of 0.86.
class NetworkBackground : public QWidget {
    Q_OBJECT
public:
    explicit NetworkBackground(QWidget* parent = nullptr);

    CommNetwork* network() const { return m_network; }
    PanelGlass* glass() const { return m_glass; }
    // Places `content` in front of the backdrop, filling the area (replaces an earlier one).
    void setContent(QWidget* content);

private:
    CommNetwork* m_network = nullptr;
    PanelGlass* m_glass = nullptr;
    QPointer<QWidget> m_content;
};

}
