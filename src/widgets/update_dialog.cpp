/*
 * Builds the update offer shown in an overlay dialog, runs the download and install from it, and
 * repeats update checks on a timer. UpdateDialogContent keeps three pieces of state (downloading,
 * progress, error), and render() rewrites every label, block and button from them, so each change
 * sets that state and then calls render(). runUpdate changes the state across its awaits through a
 * QPointer, touching the widget only while it exists and its overlay is open. showUpdateDialog
 * lets only one dialog show at a time through a file-wide flag, and PeriodicUpdateCheck calls it
 * after each check that finds a build not offered before.
 */
#include "widgets/update_dialog.h"

#include "widgets/layouts.h"
#include "widgets/theme.h"
#include "platform/async.h"
#include "toolkit/motion.h"
#include "platform/gui/url_launcher.h"
#include "toolkit/overlay_host.h"
#include "widgets/ui_services.h"
#include "widgets/labels.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vornix::ui {

namespace {

// Set for the whole of one showUpdateDialog call; isUpdateDialogShowing reads it.
bool g_dialogShowing = false;

const QColor kErrorRed{0xB9, 0x1C, 0x1C};
// Determinate range of the bar: a fraction of 0.4567 becomes value 457 of 1000, so the bar moves
// in tenths of a percent.
constexpr int kProgressSteps = 1000;

// The 4 px download bar: filled to the progress, or, while the size is unknown, a segment of
// 40 % of the track sweeping across it (a still segment with reduced motion), so waiting
// never looks like a finished download.
class DownloadBar : public QProgressBar {
public:
    // One sweep of the busy segment takes 1.4 s; paintEvent turns the elapsed time modulo this
    // into t.
    static constexpr int kSweepMs = 1400;

    explicit DownloadBar(QWidget* parent) : QProgressBar(parent)
    {
        // About 60 repaints a second while sweeping; the timer only asks for a paint, and the
        // segment's place comes from m_clock.
        m_timer.setInterval(16);
        connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        // A change of the reduced-motion setting starts or stops the sweep at once.
        connect(&toolkit::Motion::instance(), &toolkit::Motion::changed, this, &DownloadBar::updateTimer);
        m_clock.start();
    }

    // A 0–0 range is Qt's busy state, which render() sets while the size is unknown.
    bool indeterminate() const { return minimum() == 0 && maximum() == 0; }
    bool sweeping() const { return m_timer.isActive(); }

    // Left edge and width of the segment, as fractions of the track, at `t` (0 … 1 of a sweep).
    static std::pair<double, double> segmentAt(double t)
    {
        // The segment starts fully left of the track and ends fully right of it: t = 0 gives left
        // −0.4, t = 0.5 gives 0.3 (the segment over 0.3–0.7), t = 1 gives 1.0.
        const double e = QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
        const double s = 0.4;
        return {-s + (1 + s) * e, s};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF track = rect();
        const double r = track.height() / 2;
        QPainterPath clip;
        clip.addRoundedRect(track, r, r);
        // The clip cuts off the segment where it slides past either end and keeps the fill inside
        // the track's round caps.
        p.setClipPath(clip);
        p.fillRect(track, colors::track);
        QRectF fill;
        if (indeterminate()) {
            // Reduced motion freezes t at 0.5, the centred segment.
            const double t = toolkit::Motion::reduced() ? 0.5
                                                        : double(m_clock.elapsed() % kSweepMs) / kSweepMs;
            const auto [x, w] = segmentAt(t);
            fill = QRectF(track.left() + x * track.width(), track.top(), w * track.width(), track.height());
        } else {
            // max(1, …) keeps an empty range from dividing by zero.
            const double span = std::max(1, maximum() - minimum());
            fill = QRectF(track.left(), track.top(), track.width() * (value() - minimum()) / span, track.height());
        }
        p.setBrush(colors::primary);
        p.drawRoundedRect(fill, r, r);
    }

    void showEvent(QShowEvent* event) override
    {
        QProgressBar::showEvent(event);
        updateTimer();
    }
    void hideEvent(QHideEvent* event) override
    {
        QProgressBar::hideEvent(event);
        updateTimer();
    }
public:
    void updateTimer()
    {
        // The sweep runs only while the bar is visible, busy and motion is allowed; show, hide,
        // motion changes and render() all come here.
        const bool run = isVisible() && indeterminate() && !toolkit::Motion::reduced();
        if (run && !m_timer.isActive()) {
            // The clock restarts only when the timer starts, so each new sweep begins at the left.
            m_clock.restart();
            m_timer.start();
        } else if (!run) {
            m_timer.stop();
        }
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

}

// An updater passed in options replaces the shared instance.
UpdateDialogContent::UpdateDialogContent(data::WindowsRelease release, UpdateDialogOptions options,
                                         QWidget* parent)
    : QWidget(parent)
    , m_release(std::move(release))
    , m_updater(options.updater ? options.updater : &data::WindowsUpdater::instance())
{
    setObjectName(QStringLiteral("updateDialog"));

    auto* layout = layoutOn<QVBoxLayout>(this, {24, 24, 24, 20}, 0);

    auto* title = textLabel(QStringLiteral("Update available"), pxFont(22, QFont::DemiBold), colors::navy,
                            {.name = "updateTitle", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    layout->addWidget(title);
    layout->addSpacing(16);

    m_versionLine = textLabel({}, pxFont(14), {},
                              {.name = "updateVersionLine", .wrap = true, .parent = this, .kind = LabelKind::fixed});
    layout->addWidget(m_versionLine);

    // Each optional block carries its own top gap, so a hidden block leaves no hole.
    auto block = [this, layout](const QString& name, int gap) {
        auto* w = new QWidget(this);
        w->setObjectName(name);
        auto* inner = layoutOn<QVBoxLayout>(w, {0, gap, 0, 0}, 0);
        layout->addWidget(w);
        return std::pair{w, inner};
    };

    auto [notesBlock, notesLayout] = block(QStringLiteral("updateNotesBlock"), 12);
    m_notesBlock = notesBlock;
    m_notesHeading = textLabel(
        QStringLiteral("What's new"), pxFont(14, QFont::Bold), {},
        {.name = "updateNotesHeading", .wrap = true, .parent = notesBlock, .kind = LabelKind::fixed});
    m_notes = textLabel({}, pxFont(14), {},
                        {.name = "updateNotes", .wrap = true, .parent = notesBlock, .kind = LabelKind::fixed});
    m_notes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notesLayout->addWidget(m_notesHeading);
    notesLayout->addSpacing(4);
    notesLayout->addWidget(m_notes);

    auto [progressBlock, progressLayout] = block(QStringLiteral("updateProgressBlock"), 16);
    m_progressBlock = progressBlock;
    m_progressBar = new DownloadBar(progressBlock);
    m_progressBar->setObjectName(QStringLiteral("updateProgressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(4);
    m_progressLabel = textLabel(
        {}, pxFont(12), {},
        {.name = "updateProgressLabel", .wrap = true, .parent = progressBlock, .kind = LabelKind::fixed});
    progressLayout->addWidget(m_progressBar);
    progressLayout->addSpacing(6);
    progressLayout->addWidget(m_progressLabel);

    auto [errorBlock, errorLayout] = block(QStringLiteral("updateErrorBlock"), 12);
    m_errorBlock = errorBlock;
    m_errorLabel = textLabel({}, pxFont(14), kErrorRed,
                             {.name = "updateError", .wrap = true, .parent = errorBlock, .kind = LabelKind::fixed});
    m_websiteLink = new QPushButton(QStringLiteral("Download from the website instead"), errorBlock);
    m_websiteLink->setObjectName(QStringLiteral("updateWebsiteLink"));
    m_websiteLink->setFlat(true);
    m_websiteLink->setCursor(Qt::PointingHandCursor);
    setRole(m_websiteLink, "text");
    // No side padding, so the link's text lines up with the error text above it.
    m_websiteLink->setStyleSheet(QStringLiteral("QPushButton { padding-left: 0px; padding-right: 0px; }"));
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addSpacing(4);
    errorLayout->addWidget(m_websiteLink, 0, Qt::AlignLeft);

    layout->addSpacing(20);
    auto* buttons = nestedLayout<QHBoxLayout>(8);
    buttons->addStretch(1);
    m_laterButton = new QPushButton(QStringLiteral("Later"), this);
    m_laterButton->setObjectName(QStringLiteral("updateLaterButton"));
    m_laterButton->setFlat(true);
    setRole(m_laterButton, "text");
    m_mainButton = new QPushButton(this);
    m_mainButton->setObjectName(QStringLiteral("updateMainButton"));
    setRole(m_mainButton, "primary");
    buttons->addWidget(m_laterButton);
    buttons->addWidget(m_mainButton);
    layout->addLayout(buttons);

    // Both buttons also ignore presses while downloading, besides being disabled by render().
    connect(m_laterButton, &QPushButton::clicked, this, [this] {
        if (!m_downloading)
            toolkit::closeOverlay(this);
    });
    // runUpdate gets a QPointer because the dialog may close or be deleted while the download is
    // awaited.
    connect(m_mainButton, &QPushButton::clicked, this, [this] {
        if (!m_downloading)
            platform::fireAndForget(runUpdate(QPointer<UpdateDialogContent>(this)), "update");
    });
    // The page address is read from the updater at the moment of the press.
    connect(m_websiteLink, &QPushButton::clicked, this,
            [this] { platform::fireAndForget(openDownloadPage(m_updater->downloadPageUrl()), "download page"); });

    render();
}

QString UpdateDialogContent::progressText(std::optional<double> progress)
{
    const QString busy = QStringLiteral("Downloading…");
    if (!progress)
        return busy;
    // 0.456 gives "Downloading… 46%"; 1.2 is clamped to 100%, and NaN or infinity gives 0%.
    const double percent = std::isfinite(*progress) ? std::clamp(*progress * 100.0, 0.0, 100.0) : 0.0;
    return busy + QLatin1Char(' ') + QString::number(std::llround(percent)) + QLatin1Char('%');
}

QString UpdateDialogContent::generalFailureText()
{
    return QStringLiteral("Couldn't download the update. Check your connection and try again.");
}

QCoro::Task<void> UpdateDialogContent::openDownloadPage(QUrl url)
{
    co_await urlLauncher().open(url, platform::UrlLauncher::Mode::ExternalBrowser);
}

QSize UpdateDialogContent::sizeHint() const
{
    // As wide as a dialog may be: the width must not follow the texts shown at the moment.
    return QSize(kPreferredWidth, QWidget::sizeHint().height());
}

// Content outside any overlay counts as shown; inside one, only while the overlay is open.
bool UpdateDialogContent::isShown() const
{
    const toolkit::Overlay* overlay = toolkit::Overlay::of(this);
    return !overlay || overlay->isOpen();
}

void UpdateDialogContent::render()
{
    QString line = QStringLiteral("Vornix ") + m_release.version + QStringLiteral(" is ready to install.");
    const QString current = m_updater->currentLabel();
    // The sentence about the installed version is left out when the updater has no label for it.
    if (!current.isEmpty())
        line += QStringLiteral(" You have ") + current + QLatin1Char('.');
    m_versionLine->setText(line);

    const bool hasNotes = !m_release.notes.isEmpty();
    m_notesBlock->setVisible(hasNotes);
    m_notes->setText(m_release.notes);

    if (m_progress) {
        // The same clamp as progressText, so bar and percentage agree.
        const double fraction = std::isfinite(*m_progress) ? std::clamp(*m_progress, 0.0, 1.0) : 0.0;
        m_progressBar->setRange(0, kProgressSteps);
        m_progressBar->setValue(int(std::lround(fraction * kProgressSteps)));
    } else {
        m_progressBar->setRange(0, 0);  // indeterminate
    }
    m_progressLabel->setText(progressText(m_progress));

    m_errorLabel->setText(m_error.value_or(QString()));
    // Progress shows only while downloading and the error only after a failed attempt, so at most
    // one of the two blocks is visible.
    m_progressBlock->setVisible(m_downloading);
    m_errorBlock->setVisible(!m_downloading && m_error.has_value());
    // The range may have switched between busy and determinate, which changes whether the sweep
    // should run.
    static_cast<DownloadBar*>(m_progressBar)->updateTimer();

    m_laterButton->setEnabled(!m_downloading);
    m_mainButton->setEnabled(!m_downloading);
    // After a failure the main button starts runUpdate again from the beginning.
    m_mainButton->setText(m_error ? QStringLiteral("Try again") : QStringLiteral("Update now"));

    // Never by the scrim; Esc acts like "Later", so not while downloading either.
    if (toolkit::Overlay* overlay = toolkit::Overlay::of(this))
        overlay->setDismissible(false, !m_downloading);
    // The visible blocks and texts change the height, so the layout is asked to recompute it.
    updateGeometry();
}

void UpdateDialogContent::stopDownload()
{
    // Nothing is cancelled unless a download is running.
    if (m_downloading)
        m_updater->cancelDownload();
}

QCoro::Task<void> UpdateDialogContent::runUpdate(QPointer<UpdateDialogContent> self)
{
    // State is reset before the first await, so the bar shows busy with no stale error; self is
    // valid here because the call comes straight from a button press.
    self->m_downloading = true;
    self->m_error.reset();
    self->m_progress.reset();
    self->render();

    // The updater and a copy of the release are taken now, so the awaits below don't depend on the
    // dialog surviving.
    data::WindowsUpdater* updater = self->m_updater;
    const data::WindowsRelease release = self->m_release;
    // Progress reports after the dialog closed or was deleted are dropped.
    auto onProgress = [self](double fraction) {
        if (!self || !self->isShown())
            return;
        self->m_progress = fraction;
        self->render();
    };

    std::optional<QString> failure;
    try {
        const QString file = co_await updater->download(release, onProgress);
        // On success the program ends inside install.
        co_await updater->install(file);
    } catch (const data::UpdateDamagedError& e) {
        // A damaged download brings its own message; any other exception gets the general one.
        failure = e.message();
    } catch (...) {
        failure = generalFailureText();
    }
    // Only a failure is shown, and only on a dialog still there and open; ending the download
    // state re-enables Later and Try again.
    if (!failure || !self || !self->isShown())
        co_return;
    self->m_downloading = false;
    self->m_error = failure;
    self->render();
}

bool isUpdateDialogShowing()
{
    return g_dialogShowing;
}

QCoro::Task<void> showUpdateDialog(QWidget* context, data::WindowsRelease release,
                                   UpdateDialogOptions options)
{
    // A second call while a dialog is up shows nothing and completes at once.
    if (g_dialogShowing)
        co_return;
    g_dialogShowing = true;
    // Cleared however this ends: closed, failed, or the task dropped.
    struct ClearFlag {
        ~ClearFlag() { g_dialogShowing = false; }
    } clearFlag;

    toolkit::OverlayHost* host = toolkit::OverlayHost::of(context);
    // Thrown after the flag is set; clearFlag's destructor still clears it.
    if (!host)
        throw std::runtime_error("the update dialog has no overlay host");
    auto* content = new UpdateDialogContent(std::move(release), std::move(options));
    // shown turns null if the content is deleted before the dialog completes.
    QPointer<UpdateDialogContent> shown(content);
    toolkit::DialogOptions dialog;
    // Scrim taps never close it, and the width cap matches the width sizeHint asks for.
    dialog.scrimDismisses = false;
    dialog.maxWidth = UpdateDialogContent::kPreferredWidth;
    co_await host->showDialog(content, dialog);
    // Closed from outside (the session ended, the window went): the download is not wanted.
    if (shown)
        shown->stopDownload();
}

PeriodicUpdateCheck::PeriodicUpdateCheck(std::function<QWidget*()> context, UpdateDialogOptions options,
                                         QObject* parent)
    : QObject(parent), m_context(std::move(context)), m_options(std::move(options))
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // The first timeout comes 8 s after start(); it switches the timer to repeating and re-arms it
    // with the 6-hour period, while later timeouts find that interval already set and leave the
    // timer running.
    connect(m_timer, &QTimer::timeout, this, [this] {
        // After the first check, every 6 hours.
        m_timer->setSingleShot(false);
        if (m_timer->interval() != periodMs)
            m_timer->start(periodMs);
        platform::fireAndForget(checkForUpdate(), "update check");
    });
}

void PeriodicUpdateCheck::start()
{
    // Going back to single-shot means a start after stop() waits 8 s again, not the period.
    m_timer->setSingleShot(true);
    m_timer->start(firstDelayMs);
}

void PeriodicUpdateCheck::stop()
{
    m_timer->stop();
}

QCoro::Task<void> PeriodicUpdateCheck::checkForUpdate()
{
    // The QPointer lets run notice across its awaits that the checker was deleted.
    return run(QPointer<PeriodicUpdateCheck>(this));
}

QCoro::Task<void> PeriodicUpdateCheck::run(QPointer<PeriodicUpdateCheck> self)
{
    try {
        data::WindowsUpdater* updater =
            self->m_options.updater ? self->m_options.updater : &data::WindowsUpdater::instance();
        const std::optional<data::WindowsRelease> release = co_await updater->check();
        // Nothing is offered for no release, a deleted checker, or the build offered last;
        // m_lastShownBuild starts at 0.
        if (!self || !release || release->build == self->m_lastShownBuild)
            co_return;
        // With no page to show over, this offer is skipped and the build is tried again on the
        // next check.
        QWidget* context = self->m_context ? self->m_context() : nullptr;
        if (!context)
            co_return;
        co_await showUpdateDialog(context, *release, self->m_options);
        // Recorded only after the dialog completed, so a build whose dialog threw is offered
        // again.
        if (self)
            self->m_lastShownBuild = release->build;
    } catch (...) {
        // A failed check or dialog only means no offer this time.
    }
}

}
