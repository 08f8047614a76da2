/*
 * Shows the animated brand splash, then hands over to the sign-in page. A CommNetwork backdrop and
 * a transparent SplashCanvas share one grid cell, and two QVariantAnimations drive them: a
 * one-shot intro and a loop that repeats without end. Each tick turns the intro's progress and the
 * loop's phase into a SplashValues snapshot. Each field of the snapshot is an eased window of the
 * intro, and the snapshot goes to the canvas while its glow goes to the network. Reduced motion
 * stops both animations and pins the intro at its end. After the first mount and first paint, run
 * starts the session, waits the hold time while the page lives, and then resets the navigator to
 * signInPage.
 */
#include "screens/splash_screen.h"

#include "screens/shared/page_work.h"

#include "widgets/theme.h"
#include "data/session.h"
#include "toolkit/first_paint.h"
#include "platform/async.h"
#include "screens/shared/nav.h"
#include "toolkit/completion.h"
#include "toolkit/motion.h"
#include "widgets/brand_logo.h"
#include "widgets/comm_network.h"

#include <QGridLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vornix::ui {
namespace {

// The least time on screen in ms, shared by every SplashScreen; setHold clamps negative values to
// 0.
int g_holdMs = 1900;

// Sizes in logical pixels. The cached tile pixmap is kTile plus the glow reach on each side: 132 +
// 2 × (60 + 4) = 260 px square.
constexpr double kTile = 132;
constexpr double kTileRadius = 38;
constexpr double kTileMargin = 26;
constexpr double kGlowBlur = 60;
constexpr double kGlowSpread = 4;
constexpr double kRise = 14;
constexpr double kBarWidth = 120;
constexpr double kBarHeight = 3;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// A stretch of the intro with its own curve.
double segment(double t, double from, double to, const QEasingCurve& curve)
{
    // Maps t into the window [from, to] and eases it. For example, intro 0.45 in the window
    // 0.35–0.7 gives 0.10 / 0.35 ≈ 0.286 before easing; t before `from` gives 0 and t after `to`
    // gives 1.
    return curve.valueForProgress(clamp01((t - from) / (to - from)));
}

// An elastic curve overshoots past 1 before it settles, so logoScale briefly exceeds 1. That is
// why paintLogo uses the raw value for scale while opacities go through clamp01.
QEasingCurve elasticOut()
{
    QEasingCurve c(QEasingCurve::OutElastic);
    c.setAmplitude(1.0);
    c.setPeriod(0.4);
    return c;
}

// One frame's progress for each element, each 0 at its start and 1 when fully in, plus the loop
// phase and whether motion is allowed.
struct SplashValues {
    double logoScale = 0;
    double logoFade = 0;
    double glow = 0;
    double word = 0;
    double tag = 0;
    double bar = 0;
    double loop = 0;
    bool animate = true;

    static SplashValues at(double intro, double loop, bool animate)
    {
        // The elastic curve is built once and shared; the windows overlap, so with kIntroMs 1500
        // the word starts at 525 ms and the bar at 900 ms, after the logo has begun.
        static const QEasingCurve elastic = elasticOut();
        const QEasingCurve cubic = toolkit::Motion::easeOut();
        SplashValues v;
        v.logoScale = segment(intro, 0.0, 0.55, elastic);
        v.logoFade = segment(intro, 0.0, 0.25, cubic);
        v.glow = segment(intro, 0.05, 0.6, cubic);
        v.word = segment(intro, 0.35, 0.7, cubic);
        v.tag = segment(intro, 0.5, 0.85, cubic);
        v.bar = segment(intro, 0.6, 1.0, cubic);
        v.loop = loop;
        v.animate = animate;
        return v;
    }
};

QLinearGradient amberToOrange(double x0, double x1)
{
    // The gradient spans only x0 to x1, so callers pass the horizontal extent of what they fill;
    // outside it Qt pads with the end colours.
    QLinearGradient g(QPointF(x0, 0), QPointF(x1, 0));
    g.setColorAt(0, colors::brandAmber);
    g.setColorAt(1, colors::secondary);
    return g;
}

}

// Everything in front of the network: the glow and rings behind the logo, the logo tile, the
// wordmark, the tagline, the loading bar and the maker line. Drawn in one place because the
// logo's glow and the rings reach far beyond the elements they belong to.
class SplashCanvas : public QWidget {
public:
    explicit SplashCanvas(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("splashCanvas"));
        // Mouse events pass through to the page, so the splash has nothing to press; the
        // translucent background lets the network behind show.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

    void setValues(const SplashValues& v)
    {
        m_v = v;
        update();
    }
    const SplashValues& values() const { return m_v; }
    // Rings need both motion and some glow, so reduced motion gives a still picture without them.
    bool ringsShown() const { return m_v.animate && m_v.glow != 0; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        paintBackdrop(p);
        // The backdrop glow uses the same 43 % height for its centre, so the glow sits behind the
        // logo.
        const QPointF logoCentre(width() / 2.0, 0.43 * height());
        paintLogo(p, logoCentre);
        // Until the words fade in (the first frames) there is no text to place: measuring it
        // would load the fonts, and set up the font configuration, for nothing.
        if (clamp01(m_v.word) <= 0 && clamp01(m_v.tag) <= 0 && clamp01(m_v.bar) <= 0)
            return;
        // The text starts below the tile: centre + 66 px half tile + 34 px gap; each paint step
        // returns the y below itself so the next one follows.
        double y = logoCentre.y() + kTile / 2 + 34;
        y = paintWordmark(p, y);
        y = paintTagline(p, y + 6);
        paintBar(p, y + 30);
        paintMaker(p);
    }

private:
    void paintBackdrop(QPainter& p)
    {
        const double w = width();
        const double h = height();
        const double g = m_v.glow;
        const QPointF c(w / 2, 0.43 * h);
        const double radius = 0.75 * w;
        // A radial glow 0.75 × width in radius, scaled in strength by glow, so it brightens as the
        // intro advances.
        if (g > 0) {
            QRadialGradient fill(c, radius);
            fill.setColorAt(0, withOpacity(colors::secondary, 0.28 * g));
            fill.setColorAt(0.45, withOpacity(colors::brandAmber, 0.08 * g));
            fill.setColorAt(1, Qt::transparent);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawEllipse(c, radius, radius);
        }
        if (!ringsShown())
            return;
        p.setBrush(Qt::NoBrush);
        for (int i = 0; i < 3; ++i) {
            // Three rings a third of a round apart: at loop 0.5 the phases are 0.5, 0.833 and
            // 0.167. fmod wraps each back to 0 after it reaches full size.
            const double t = std::fmod(i / 3.0 + m_v.loop, 1.0);
            p.setPen(QPen(withOpacity(colors::brandAmber, (1 - t) * 0.35 * g), 1.4));
            // A ring grows from 80 px to 80 + 0.42 × width, and its opacity falls from 0.35 × glow
            // towards 0 as t rises.
            const double r = 80 + t * w * 0.42;
            p.drawEllipse(c, r, r);
        }
    }

    const QPixmap& tilePixmap(qreal dpr)
    {
        // The tile and its glow are drawn once per device pixel ratio; a change of screen ratio
        // rebuilds them.
        if (!m_tile.isNull() && m_tile.devicePixelRatio() == dpr)
            return m_tile;
        const double extent = kTile + 2 * (kGlowBlur + kGlowSpread);
        // The pixmap holds physical pixels: 260 logical px at ratio 2 gives 520 × 520.
        QPixmap pm(QSize(int(std::ceil(extent * dpr)), int(std::ceil(extent * dpr))));
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF tile((extent - kTile) / 2, (extent - kTile) / 2, kTile, kTile);
        // The orange glow, imitated with stacked translucent outlines that fall off outwards.
        constexpr int steps = 24;
        // Layers go from the widest (i = 24, fall 0, invisible) inwards, each denser than the
        // last. At i = 1 the alpha is 0.35 × (23/24)² × 0.22 ≈ 0.071, and overlapping layers add
        // up near the tile.
        for (int i = steps; i >= 1; --i) {
            const double grow = kGlowSpread + kGlowBlur * i / double(steps);
            const double fall = 1.0 - i / double(steps);
            p.setBrush(withOpacity(colors::secondary, 0.35 * fall * fall * 0.22));
            p.drawRoundedRect(tile.adjusted(-grow, -grow, grow, grow), kTileRadius + grow, kTileRadius + grow);
        }
        QLinearGradient fill(tile.topLeft(), tile.bottomRight());
        fill.setColorAt(0, colors::logoTileTop);
        fill.setColorAt(1, colors::logoTileBottom);
        p.setBrush(fill);
        p.setPen(QPen(withOpacity(colors::onDark, 0.12), 1));
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
        // The logo leaves a 26 px margin inside the 132 px tile: 132 − 52 = 80 px.
        const double logoSide = kTile - 2 * kTileMargin;
        const QPixmap logo = BrandLogo::pixmap(logoSide, dpr);
        // BrandLogo returns physical pixels; dividing by dpr gives the logical size needed to
        // centre it.
        const QSizeF logical = QSizeF(logo.size()) / dpr;
        p.drawPixmap(QPointF(tile.center().x() - logical.width() / 2, tile.center().y() - logical.height() / 2), logo);
        p.end();
        // Drawn once: a copy keeps the pixels without the paint engine the picture was drawn with.
        m_tile = pm.copy();
        return m_tile;
    }

    void paintLogo(QPainter& p, QPointF centre)
    {
        // Nothing is drawn, and the tile is not built, until the logo starts to fade in.
        const double opacity = clamp01(m_v.logoFade);
        if (opacity <= 0)
            return;
        const QPixmap& tile = tilePixmap(devicePixelRatioF());
        const QSizeF logical = QSizeF(tile.size()) / tile.devicePixelRatio();
        // The tile grows from 40 % to full size, overshooting with the elastic curve.
        const double scale = 0.4 + 0.6 * m_v.logoScale;
        // One sine bob per loop round, up to 4 px, scaled by bar progress, so the logo stays still
        // until the loading bar appears.
        const double bob = std::sin(2 * std::numbers::pi * m_v.loop) * 4 * m_v.bar;
        p.save();
        p.setOpacity(opacity);
        p.translate(centre.x(), centre.y() + bob);
        p.scale(scale, scale);
        p.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), tile);
        p.restore();
    }

    // Returns the y below the wordmark.
    double paintWordmark(QPainter& p, double top)
    {
        const QFont font = pxFont(38, 800, -1);
        const QFontMetricsF fm(font);
        const QString first = QStringLiteral("Vorn");
        const QString second = QStringLiteral("SMS");
        const double w1 = fm.horizontalAdvance(first);
        const double w2 = fm.horizontalAdvance(second);
        // Both words are measured so "Vorn" and "SMS" together are centred as one wordmark.
        const double x = (width() - w1 - w2) / 2;
        const double a = clamp01(m_v.word);
        // The words rise kRise (14 px) into place as they fade in: at a = 0 the baseline is 14 px
        // lower, and at a = 1 it is at rest.
        const double baseline = top + fm.ascent() + (1 - a) * kRise;
        if (a > 0) {
            p.save();
            p.setOpacity(a);
            QPainterPath words;
            words.addText(QPointF(x, baseline), font, first);
            p.fillPath(words, colors::onDark);
            QPainterPath accent;
            accent.addText(QPointF(x + w1, baseline), font, second);
            // The second word gets the amber-to-orange gradient across its own width only.
            p.fillPath(accent, amberToOrange(x + w1, x + w1 + w2));
            p.restore();
        }
        // The returned y does not depend on progress, so the tagline and bar keep a fixed place
        // while the wordmark rises.
        return top + fm.height();
    }

    double paintTagline(QPainter& p, double top)
    {
        const QFont font = pxFont(14, QFont::Medium, 0.6);
        const QFontMetricsF fm(font);
        const double a = clamp01(m_v.tag);
        if (a > 0) {
            p.save();
            p.setOpacity(a);
            p.setFont(font);
            p.setPen(withOpacity(colors::onDark, 0.7));
            // The tagline rises by the same kRise as it fades in, within a full-width rect centred
            // horizontally.
            p.drawText(QRectF(0, top + (1 - a) * kRise, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                       QStringLiteral("SMS Gateway Portal"));
            p.restore();
        }
        return top + fm.height();
    }

    void paintBar(QPainter& p, double top)
    {
        const double a = clamp01(m_v.bar);
        if (a <= 0)
            return;
        // The 120 × 3 px track is centred and rises into place like the text above it.
        const QRectF track((width() - kBarWidth) / 2, top + (1 - a) * kRise, kBarWidth, kBarHeight);
        p.save();
        p.setOpacity(a);
        QPainterPath clip;
        clip.addRoundedRect(track, kBarHeight, kBarHeight);
        p.setClipPath(clip);
        p.fillRect(track, withOpacity(colors::onDark, 0.10));
        // A segment of 40 % of the track sweeps across it once per round.
        const double s = 0.4 * kBarWidth;
        const double e = toolkit::Motion::easeInOut().valueForProgress(m_v.loop);
        // The sweep runs from fully left of the track (x = left − 48) at e = 0 to fully right (x =
        // left + 120) at e = 1, a travel of 168 px; the rounded clip hides the parts outside the
        // track.
        const double x = track.left() - s + (kBarWidth + s) * e;
        p.fillRect(QRectF(x, track.top(), s, kBarHeight), amberToOrange(x, x + s));
        p.restore();
    }

    void paintMaker(QPainter& p)
    {
        // The maker line fades in with the tagline, since both read tag.
        const double a = clamp01(m_v.tag);
        if (a <= 0)
            return;
        const QFont font = pxFont(11, QFont::DemiBold, 3);
        const QFontMetricsF fm(font);
        p.save();
        p.setOpacity(a);
        p.setFont(font);
        p.setPen(withOpacity(colors::onDark, 0.45));
        // The maker line's text sits 40 px above the bottom edge.
        p.drawText(QRectF(0, height() - 40 - fm.height(), width(), fm.height()), Qt::AlignCenter,
                   QStringLiteral("VORNIX"));
        p.restore();
    }

    SplashValues m_v;
    QPixmap m_tile;
};

int SplashScreen::hold() { return g_holdMs; }

// Negative values become 0, so setHold(-5) removes the wait.
void SplashScreen::setHold(int ms) { g_holdMs = std::max(0, ms); }

SplashScreen::SplashScreen(data::Session* session, QWidget* parent)
    : toolkit::Page(parent)
    , m_session(session)
    , m_intro(new QVariantAnimation(this))
    , m_loop(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SplashScreen"));

    // The network starts dark with intensity 0; tick raises it with the glow.
    m_network = new CommNetwork(this);
    m_network->setLight(false);
    m_network->setCenterY(0.45);
    m_network->setIntensity(0);
    m_canvas = new SplashCanvas(this);
    auto* stack = new QGridLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    // Both widgets occupy cell (0, 0); the canvas, added later, lies over the network.
    stack->addWidget(m_network, 0, 0);
    stack->addWidget(m_canvas, 0, 0);

    m_intro->setStartValue(0.0);
    m_intro->setEndValue(1.0);
    m_intro->setDuration(kIntroMs);
    m_loop->setStartValue(0.0);
    m_loop->setEndValue(1.0);
    m_loop->setDuration(kLoopMs);
    // -1 makes the loop repeat until stopped.
    m_loop->setLoopCount(-1);
    connect(m_intro, &QVariantAnimation::valueChanged, this, &SplashScreen::tick);
    connect(m_loop, &QVariantAnimation::valueChanged, this, &SplashScreen::tick);
    connect(&toolkit::Motion::instance(), &toolkit::Motion::changed, this, &SplashScreen::applyMotion);

    // Under reduced motion neither animation starts; the applyMotion below pins the final picture.
    if (!toolkit::Motion::reduced()) {
        m_intro->start();
        m_loop->start();
    }
    // applyMotion ends in tick, which gives the canvas its first snapshot before any animation
    // value arrives.
    applyMotion();

    // The hand-over starts once the page is on the navigator's stack, so it can leave it, and
    // has drawn its first frame: the session's start reads the secure store, which the frame
    // does not need.
    whenFirstMounted([this] {
        toolkit::afterFirstPaint(this, [this] {
            // The QPointer lets run notice if the page is deleted during its waits.
            platform::fireAndForget(run(QPointer<SplashScreen>(this), m_session), "splash hand-over");
        });
    });
}

SplashScreen::~SplashScreen() = default;

// Connected to Motion::changed, so switching reduced motion at run time stops or restarts the
// animations on a live splash.
void SplashScreen::applyMotion()
{
    const bool reduced = toolkit::Motion::reduced();
    m_network->setAnimate(!reduced);
    if (reduced) {
        // The final still picture: the intro at its end, no loop.
        m_intro->stop();
        // Puts the intro at its end, so every element shows fully with no rise or fade.
        m_intro->setCurrentTime(kIntroMs);
        m_loop->stop();
    } else if (m_loop->state() != QAbstractAnimation::Running && isVisible()) {
        m_loop->start();
    }
    tick();
}

double SplashScreen::intro() const
{
    // Linear from 0 to 1; a stopped intro keeps its time (the end, once it has run).
    return clamp01(double(m_intro->currentTime()) / kIntroMs);
}

double SplashScreen::loop() const
{
    // A stopped loop reads 0; a paused one keeps its phase, so hiding the page freezes the rings
    // and bar where they were.
    if (toolkit::Motion::reduced() || m_loop->state() == QAbstractAnimation::Stopped)
        return 0.0;
    // currentLoopTime is the time within the current round: 1300 ms of 2600 gives 0.5.
    return clamp01(double(m_loop->currentLoopTime()) / kLoopMs);
}

void SplashScreen::tick()
{
    const bool animate = !toolkit::Motion::reduced();
    const SplashValues v = SplashValues::at(intro(), loop(), animate);
    // The network's brightness follows the logo glow, so the two come up together.
    m_network->setIntensity(v.glow);
    m_canvas->setValues(v);
}

double SplashScreen::glow() const { return m_canvas->values().glow; }
// These accessors read the last snapshot handed to the canvas, not the animations, so they match
// what was drawn.
double SplashScreen::logoOpacity() const { return clamp01(m_canvas->values().logoFade); }
double SplashScreen::wordOpacity() const { return clamp01(m_canvas->values().word); }
double SplashScreen::tagOpacity() const { return clamp01(m_canvas->values().tag); }
double SplashScreen::barOpacity() const { return clamp01(m_canvas->values().bar); }
bool SplashScreen::ringsShown() const { return m_canvas->ringsShown(); }

void SplashScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The page paints a vertical dark gradient; the network and translucent canvas are drawn over
    // it.
    QLinearGradient fill(QPointF(0, 0), QPointF(0, height()));
    fill.setColorAt(0, colors::darkBackdrop);
    fill.setColorAt(0.55, colors::nightSurface);
    fill.setColorAt(1, colors::darkBackdrop);
    p.fillRect(rect(), fill);
}

void SplashScreen::showEvent(QShowEvent* event)
{
    toolkit::Page::showEvent(event);
    // Only a paused loop is resumed; a stopped one (reduced motion) stays stopped.
    if (!toolkit::Motion::reduced() && m_loop->state() == QAbstractAnimation::Paused)
        m_loop->resume();
}

void SplashScreen::hideEvent(QHideEvent* event)
{
    toolkit::Page::hideEvent(event);
    // Pausing while hidden keeps the loop's phase and stops ticks on an unseen page.
    if (m_loop->state() == QAbstractAnimation::Running)
        m_loop->pause();
}

namespace {

// A failed start only logs a warning; the hand-over still goes ahead.
QCoro::Task<void> startSession(data::Session* session)
{
    // Without a readable store the device simply looks signed out.
    if (!co_await work::succeeded(session->start()))
        qWarning("splash: the session could not start");
}

// Waits `ms`, or less when `page` goes first: a wait of its own would keep the hand-over
// suspended, and its frame alive, after the page and its session are gone.
QCoro::Task<void> holdWhileShown(QPointer<SplashScreen> page, int ms)
{
    // If the page is already gone, the hold ends at once.
    if (!page)
        co_return;
    const auto done = toolkit::Completion::create();
    // The timer is a child of the page, so deleting the page deletes the timer. Its destroyed
    // signal then resolves the wait early, and the QPointer becomes null.
    QPointer<QTimer> timer = new QTimer(page);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [done] { done->resolve(std::nullopt); });
    QObject::connect(timer, &QObject::destroyed, [done] { done->resolve(std::nullopt); });
    timer->start(ms);
    co_await *done;
    // Deletes the timer while the page still exists; when the page has gone, the pointer is null
    // and the delete does nothing.
    delete timer.data();
}

}

QCoro::Task<void> SplashScreen::run(QPointer<SplashScreen> page, data::Session* session)
{
    // The session starts before the hold, so the two overlap and the total wait is the longer of
    // the hold and the start.
    QCoro::Task<void> started = startSession(session);
    co_await holdWhileShown(page, hold());
    co_await std::move(started);
    // If the page was deleted or has left the navigator during the waits, no hand-over happens.
    if (!page || !page->mounted())
        co_return;
    // Replaces the whole stack with the sign-in page, fading it in over kHandOverMs (450 ms).
    resetTo(page, signInPage(session), toolkit::Transition::fade(kHandOverMs));
}

}
