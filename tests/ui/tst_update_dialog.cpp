/*
 * Exercises the Windows update dialog against a scripted updater, inside an overlay host on a
 * plain window. FakeUpdater parks each download on its finish signal until the test calls end(),
 * so a test can report progress through the captured callback and then pick the outcome. Each test
 * opens the dialog through open(), which wraps the returned task in track() so that m_taskDone
 * turns true when the dialog's task completes. Helpers find the dialog's parts by object name.
 * cleanup() must settle any parked download before the updater is destroyed, and a recording URL
 * launcher replaces the real one during each test.
 */
#include "widgets/update_dialog.h"

#include "platform/gui/url_launcher.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/overlay_host.h"
#include "widgets/theme.h"
#include "widgets/ui_services.h"

#include <QApplication>
#include <QCoroSignal>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace vornix;
using data::WindowsRelease;
using ui::UpdateDialogContent;

namespace {

// Outcome a parked download takes when the test ends it; InstallFails lets the download succeed
// but makes install() throw.
enum class Outcome { Installed, Damaged, Network, InstallFails };

// Downloads only when the test says so, with the progress the test reports.
class FakeUpdater : public data::WindowsUpdater {
    Q_OBJECT
public:
    // Returned by currentLabel(); content() sets it empty to check that the version line drops its
    // "You have …" sentence.
    QString label = QStringLiteral("1.0.1 (2)");
    // Returned by check(); nullopt means no update is offered.
    std::optional<WindowsRelease> offer;
    // The dialog's progress callback captured by the latest download(); tests call it directly to
    // report a fraction.
    std::function<void(double)> progress;
    // Read only after the download resumes, so a test may set it just before end().
    Outcome outcome = Outcome::Installed;
    // Call counters the tests assert on, e.g. downloads reaching 2 after "Try again".
    int downloads = 0;
    int installs = 0;
    int checks = 0;

    QString currentLabel() const override { return label; }

    QCoro::Task<std::optional<WindowsRelease>> check() override
    {
        ++checks;
        co_return offer;
    }

    // Suspends on the finish signal until end() emits it; the outcome read after resuming decides
    // whether it throws or hands back an installer path.
    QCoro::Task<QString> download(WindowsRelease, std::function<void(double)> onProgress) override
    {
        ++downloads;
        progress = std::move(onProgress);
        // Set before suspending so end() knows an awaiter is waiting; end() clears it, so later
        // calls emit nothing.
        m_waiting = true;
        co_await qCoro(this, &FakeUpdater::finish);
        if (outcome == Outcome::Damaged)
            throw data::UpdateDamagedError();
        if (outcome == Outcome::Network)
            throw data::UpdateError("Download failed (connection lost)");
        co_return QStringLiteral("/tmp/Vornix-Setup-1.0.2-58.exe");
    }

    // As the real one: the running download fails.
    void cancelDownload() override
    {
        ++cancels;
        // Network makes the resumed download throw UpdateError, as a failing download would.
        outcome = Outcome::Network;
        end();
    }
    // Lets tests tell a close from outside, which cancels, from Later or Esc, which must not.
    int cancels = 0;

    // Ends the running download, once, as the real one does. A second emission before the
    // first is delivered would reach QCoro's signal awaiter after it was freed.
    void end()
    {
        if (!m_waiting)
            return;
        m_waiting = false;
        Q_EMIT finish();
    }

    QCoro::Task<void> install(QString) override
    {
        ++installs;
        if (outcome == Outcome::InstallFails)
            throw data::UpdateError("The installer could not be started");
        co_return;
    }

Q_SIGNALS:
    void finish();

private:
    // True only between download() parking and the first end(); guards the single emission.
    bool m_waiting = false;
};

// Builds the offered release; build and notes vary per test, e.g. build 59 to check that a newer
// build is offered again.
WindowsRelease release(qint64 build = 58, QString notes = QStringLiteral("Faster sending."))
{
    WindowsRelease r;
    r.version = QStringLiteral("1.0.2");
    r.build = build;
    r.url = QStringLiteral("https://downloads.example/setup.exe");
    // 64 characters, the length of a hex SHA-256 digest.
    r.sha256 = QString(64, QLatin1Char('a'));
    r.notes = std::move(notes);
    return r;
}

}

class TestUpdateDialog : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> m_window;
    // Raw pointer: the host is a child of m_window and is destroyed with it.
    toolkit::OverlayHost* m_host = nullptr;
    std::unique_ptr<FakeUpdater> m_updater;
    // Records each URL opened and its mode instead of launching anything; installed into
    // ui::services() in init().
    platform::RecordingUrlLauncher m_launcher;
    // Keeps the dialog's tracked task alive between open() and cleanup().
    std::optional<QCoro::Task<void>> m_task;
    bool m_taskDone = false;

    // Rebuilt on each call because init() replaces m_updater for every test.
    ui::UpdateDialogOptions options()
    {
        ui::UpdateDialogOptions o;
        o.updater = m_updater.get();
        return o;
    }

    // Awaits the dialog's task and sets *done when it ends, so test slots can poll completion
    // without awaiting; done must outlive the task.
    static QCoro::Task<void> track(QCoro::Task<void> task, bool* done)
    {
        co_await std::move(task);
        *done = true;
    }

    void open(WindowsRelease r = release())
    {
        m_taskDone = false;
        // Assigning m_task drops any task left from an earlier open().
        m_task = track(ui::showUpdateDialog(m_window.get(), std::move(r), options()), &m_taskDone);
    }

    // First dialog content under the window, or null once it has been deleted.
    UpdateDialogContent* dialog() const { return m_window->findChild<UpdateDialogContent*>(); }
    template <typename T>
    T* part(const char* name) const
    {
        // Gives null when no dialog exists instead of searching a null pointer.
        return dialog() ? dialog()->findChild<T*>(QLatin1String(name)) : nullptr;
    }
    QPushButton* button(const char* name) const { return part<QPushButton>(name); }
    QLabel* label(const char* name) const { return part<QLabel>(name); }

    void startDownload()
    {
        QVERIFY(dialog());
        QTest::mouseClick(button("updateMainButton"), Qt::LeftButton);
        // Waits until download() has been entered; it sets progress and the counter there, so
        // either condition shows the fake is parked.
        QVERIFY(test::waitUntil([this] { return bool(m_updater->progress) || m_updater->downloads > 0; }));
    }

    // The outcome is set before end() because download() reads it only after resuming;
    // processEvents lets the dialog react to the result.
    void finishDownload(Outcome outcome)
    {
        m_updater->outcome = outcome;
        m_updater->end();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // Set for the whole run; waitingBarMoves turns it off briefly to watch the bar move.
    void initTestCase() { toolkit::Motion::setOverride(true); }

    void init()
    {
        m_window = std::make_unique<QWidget>();
        // Fixed size, so the height test compares the dialog against a known parent.
        m_window->resize(420, 760);
        m_host = new toolkit::OverlayHost(m_window.get());
        m_window->show();
        // Clicks and grabs need the window exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_updater = std::make_unique<FakeUpdater>();
        m_launcher.opened.clear();
        m_launcher.modes.clear();
        ui::services().urlLauncher = &m_launcher;
    }

    void cleanup()
    {
        // Closing first lets a dialog still open end its task before the parked download is
        // settled.
        if (m_host)
            m_host->closeAll();
        // Settle a download still waiting, so nothing reaches the updater after it is gone.
        finishDownload(Outcome::Network);
        // Waits until no dialog counts as showing, so the next test's open() is not treated as a
        // second dialog.
        QVERIFY(test::waitUntil([this] { return !ui::isUpdateDialogShowing(); }));
        // Order matters: the task first, then the window with host and dialog, and only then the
        // updater the dialog was given.
        m_task.reset();
        m_window.reset();
        m_updater.reset();
        ui::services().urlLauncher = nullptr;
    }

    void content_data()
    {
        QTest::addColumn<QString>("currentLabel");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("line");
        // With a label the line adds "You have <label>."; with no label and no notes that sentence
        // goes and the notes heading and text stay hidden.
        QTest::newRow("with notes and label") << QStringLiteral("1.0.1 (2)") << QStringLiteral("Faster sending.")
                                              << QStringLiteral("Vornix 1.0.2 is ready to install. You have 1.0.1 (2).");
        QTest::newRow("no notes, no label") << QString() << QString()
                                            << QStringLiteral("Vornix 1.0.2 is ready to install.");
    }

    void content()
    {
        QFETCH(QString, currentLabel);
        QFETCH(QString, notes);
        QFETCH(QString, line);
        m_updater->label = currentLabel;
        open(release(58, notes));
        QVERIFY(dialog());
        QCOMPARE(label("updateVersionLine")->text(), line);
        QCOMPARE(label("updateNotesHeading")->isVisible(), !notes.isEmpty());
        QCOMPARE(label("updateNotes")->isVisible(), !notes.isEmpty());
        // Notes must be plain text, so markup in release notes shows literally.
        QCOMPARE(label("updateNotes")->textFormat(), Qt::PlainText);
        QVERIFY(!part<QProgressBar>("updateProgressBar")->isVisible());
        QVERIFY(!label("updateError")->isVisible());
        QVERIFY(!button("updateWebsiteLink")->isVisible());
        QCOMPARE(button("updateMainButton")->text(), QStringLiteral("Update now"));
    }

    void progressLabel_data()
    {
        QTest::addColumn<std::optional<double>>("fraction");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("barMaximum");
        // No fraction keeps the label without a percent and the bar maximum at 0, which
        // QProgressBar draws as busy; fractions use 1000 steps, 0.375 gives 37.5 and rounds to
        // 38%, and 1.7 is capped at 100%.
        QTest::newRow("size unknown") << std::optional<double>() << QStringLiteral("Downloading…") << 0;
        QTest::newRow("37 %") << std::optional<double>(0.37) << QStringLiteral("Downloading… 37%") << 1000;
        QTest::newRow("half rounds up") << std::optional<double>(0.375) << QStringLiteral("Downloading… 38%") << 1000;
        QTest::newRow("above 1") << std::optional<double>(1.7) << QStringLiteral("Downloading… 100%") << 1000;
    }

    void progressLabel()
    {
        QFETCH(std::optional<double>, fraction);
        QFETCH(QString, text);
        QFETCH(int, barMaximum);
        open();
        startDownload();
        if (fraction)
            m_updater->progress(*fraction);
        QVERIFY(label("updateProgressLabel")->isVisible());
        QCOMPARE(label("updateProgressLabel")->text(), text);
        QCOMPARE(part<QProgressBar>("updateProgressBar")->maximum(), barMaximum);
    }

    // While the size is unknown the bar shows a segment that moves, never a full bar; with a
    // size it is filled to the progress.
    void waitingBarMoves()
    {
        // Real motion is needed to see the segment move; the override is restored before the
        // asserts, because a failing QVERIFY returns early.
        toolkit::Motion::setOverride(false);
        open();
        startDownload();
        auto* bar = part<QProgressBar>("updateProgressBar");
        QVERIFY(bar->isVisible());
        // Counts the pixels in the bar's middle row painted in the primary colour, a measure of
        // the filled width.
        const auto inked = [](const QImage& img) {
            int n = 0;
            for (int x = 0; x < img.width(); ++x)
                n += img.pixelColor(x, img.height() / 2) == ui::colors::primary;
            return n;
        };
        const QImage first = bar->grab().toImage();
        QTest::qWait(250);
        const QImage later = bar->grab().toImage();
        toolkit::Motion::setOverride(true);
        QVERIFY(first != later);
        // The moving segment covers less than half the bar, so the bar is never shown full.
        QVERIFY(inked(later) < bar->width() / 2);
        m_updater->progress(0.25);
        const int quarter = inked(bar->grab().toImage());
        // At 0.25 the inked width must be a quarter of the bar within 3 px, e.g. 97–103 px for a
        // 400 px bar.
        QVERIFY2(qAbs(quarter - bar->width() / 4) <= 3, qPrintable(QString::number(quarter)));
    }

    // The dialog is as tall as what it shows: the buttons come 20 px under the last block shown
    // (the notes, the bar, the error with its link), with nothing to scroll; and the website
    // link's text starts where the error text starts.
    void heightFollowsContentAndAlignedLink()
    {
        open();
        // From the last block shown to the buttons, and whether the dialog shows all of itself
        // at the height its content needs.
        const auto gapUnder = [this](const char* last) {
            // -1 when the block is missing or hidden; it never equals 20, so settled() keeps
            // waiting.
            auto* block = part<QWidget>(last);
            if (!block || !block->isVisible())
                return -1;
            // Bottom edge of the block in the dialog's coordinates.
            const int blockBottom = block->mapTo(dialog(), QPoint(0, block->height())).y();
            return button("updateMainButton")->mapTo(dialog(), QPoint()).y() - blockBottom;
        };
        const auto fits = [this] {
            // Fits when the dialog fills its parent and that height equals what heightForWidth
            // asks for at its current width.
            return dialog()->height() == dialog()->parentWidget()->height()
                && dialog()->height() == dialog()->heightForWidth(dialog()->width());
        };
        // The dialog lays itself out again from the event loop after each change.
        const auto settled = [&](const char* last) {
            return test::waitUntil([&] { return gapUnder(last) == 20 && fits(); });
        };
        QVERIFY2(settled("updateNotesBlock"), qPrintable(QString::number(gapUnder("updateNotesBlock"))));
        // Height with only the notes; once the error shows, the dialog must be taller.
        const int offered = dialog()->height();
        startDownload();
        QVERIFY2(settled("updateProgressBlock"), qPrintable(QString::number(gapUnder("updateProgressBlock"))));
        QVERIFY(!part<QWidget>("updateErrorBlock")->isVisible());
        finishDownload(Outcome::Network);
        QVERIFY2(settled("updateErrorBlock"), qPrintable(QString::number(gapUnder("updateErrorBlock"))));
        QVERIFY(!part<QWidget>("updateProgressBlock")->isVisible());
        QVERIFY(dialog()->height() > offered);
        // "Try again" brings the progress block back; the Damaged failure then shows the error
        // block again.
        QTest::mouseClick(button("updateMainButton"), Qt::LeftButton);
        QVERIFY(settled("updateProgressBlock"));
        finishDownload(Outcome::Damaged);
        QVERIFY(settled("updateErrorBlock"));

        // Leftmost inked column of each, in the dialog's coordinates.
        const auto textLeft = [this](QWidget* w) {
            const QImage img = w->grab().toImage();
            for (int x = 0; x < img.width(); ++x)
                for (int y = 0; y < img.height(); ++y) {
                    const QColor c = img.pixelColor(x, y);
                    // An opaque dark pixel counts as text; lighter or translucent pixels are
                    // background or anti-aliasing.
                    if (c.alpha() > 200 && c.lightness() < 170)
                        return w->mapTo(dialog(), QPoint(x, 0)).x();
                }
            return -1;
        };
        const int errorLeft = textLeft(label("updateError"));
        const int linkLeft = textLeft(button("updateWebsiteLink"));
        QVERIFY(errorLeft >= 0);
        // The link's text may start at most 2 px from the error text.
        QVERIFY2(qAbs(linkLeft - errorLeft) <= 2, qPrintable(QStringLiteral("%1 / %2").arg(linkLeft).arg(errorLeft)));
    }

    // While downloading, neither "Later", Esc nor the scrim closes the dialog; once the
    // download failed, "Later" and Esc close it again.
    void closingWaitsForTheDownload_data()
    {
        QTest::addColumn<QString>("how");
        // Rows choose how the dialog is closed once the download has failed.
        QTest::newRow("Later") << "later";
        QTest::newRow("Esc") << "escape";
    }
    void closingWaitsForTheDownload()
    {
        QFETCH(QString, how);
        open();
        startDownload();
        // Both buttons are disabled while the download runs.
        QVERIFY(!button("updateLaterButton")->isEnabled());
        QVERIFY(!button("updateMainButton")->isEnabled());
        auto* overlay = toolkit::Overlay::of(dialog());
        // A click at the overlay's corner, outside the dialog, lands on the scrim.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseClick(button("updateLaterButton"), Qt::LeftButton);
        QTest::keyClick(overlay, Qt::Key_Escape);
        // Esc also goes to whatever has focus, in case the dialog takes keys there rather than on
        // the overlay.
        if (QWidget* focused = QApplication::focusWidget())
            QTest::keyClick(focused, Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(overlay->isOpen());
        QVERIFY(!m_taskDone);
        // None of those attempts may cancel the running download.
        QCOMPARE(m_updater->cancels, 0);

        finishDownload(Outcome::Network);
        // The failure enables Later again, after which either way closes the dialog.
        QVERIFY(test::waitUntil([this] { return button("updateLaterButton")->isEnabled(); }));
        if (how == u"later")
            QTest::mouseClick(button("updateLaterButton"), Qt::LeftButton);
        else
            QTest::keyClick(overlay, Qt::Key_Escape);
        QVERIFY(test::waitUntil([this] { return m_taskDone; }));
        // A failed download never leads to install().
        QCOMPARE(m_updater->installs, 0);
    }

    void closingWithoutDownloadCancelsNothing()
    {
        open();
        QTest::mouseClick(button("updateLaterButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([this] { return m_taskDone; }));
        // No download was running, so there was nothing to cancel.
        QCOMPARE(m_updater->cancels, 0);
    }

    void failure_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("damaged") << int(Outcome::Damaged)
                                 << QStringLiteral("The downloaded update is damaged. Please try again.");
        // Network and installer failures share the general text; only a damaged download has its
        // own.
        QTest::newRow("network") << int(Outcome::Network) << UpdateDialogContent::generalFailureText();
        QTest::newRow("installer not started") << int(Outcome::InstallFails) << UpdateDialogContent::generalFailureText();
    }

    void failure()
    {
        QFETCH(int, outcome);
        QFETCH(QString, text);
        open();
        startDownload();
        finishDownload(Outcome(outcome));
        QVERIFY(test::waitUntil([this] { return label("updateError")->isVisible(); }));
        QCOMPARE(label("updateError")->text(), text);
        QVERIFY(!label("updateProgressLabel")->isVisible());
        QCOMPARE(button("updateMainButton")->text(), QStringLiteral("Try again"));
        QVERIFY(button("updateMainButton")->isEnabled());

        QTest::mouseClick(button("updateWebsiteLink"), Qt::LeftButton);
        QVERIFY(test::waitUntil([this] { return !m_launcher.opened.isEmpty(); }));
        // The website link opens the updater's download page once, in the external browser.
        QCOMPARE(m_launcher.opened, QList<QUrl>{m_updater->downloadPageUrl()});
        QCOMPARE(m_launcher.opened.first().path(), QStringLiteral("/download"));
        QCOMPARE(m_launcher.modes.first(), platform::UrlLauncher::Mode::ExternalBrowser);

        // "Try again" starts over: indeterminate, no error shown.
        QTest::mouseClick(button("updateMainButton"), Qt::LeftButton);
        // The click starts a new download at once; the first one already resumed, so the new one
        // parks again.
        QCOMPARE(m_updater->downloads, 2);
        QVERIFY(!label("updateError")->isVisible());
        QCOMPARE(label("updateProgressLabel")->text(), QStringLiteral("Downloading…"));
    }

    void installsAfterDownload()
    {
        open();
        startDownload();
        finishDownload(Outcome::Installed);
        QVERIFY(test::waitUntil([this] { return m_updater->installs == 1; }));
        QVERIFY(!label("updateError")->isVisible());
    }

    // Progress and failures that arrive after the dialog went away are dropped.
    void lateReportsAfterClose()
    {
        open();
        startDownload();
        // Copy of the callback, called after the dialog is gone.
        auto progress = m_updater->progress;
        // Closes from outside the dialog, unlike Later or Esc during a download.
        m_host->closeAll();
        QVERIFY(test::waitUntil([this] { return m_taskDone; }));
        // Closed from outside: the download is stopped.
        QCOMPARE(m_updater->cancels, 1);
        // Runs the pending deleteLater calls so the dialog content is really gone before the
        // check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!dialog());
        // Late progress and a late failure must both be dropped; neither may bring a dialog back.
        progress(0.5);
        finishDownload(Outcome::Network);
        QVERIFY(!ui::isUpdateDialogShowing());
    }

    void oneDialogAtATime()
    {
        open();
        bool secondDone = false;
        // A second show while one is open completes at once and adds no second content.
        auto second = track(ui::showUpdateDialog(m_window.get(), release(), options()), &secondDone);
        QVERIFY(secondDone);
        QCOMPARE(m_window->findChildren<UpdateDialogContent*>().size(), 1);

        QTest::mouseClick(button("updateLaterButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([this] { return m_taskDone; }));
        QVERIFY(!ui::isUpdateDialogShowing());
        // Flushes the deleted dialog so dialog() below finds the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        open();
        QVERIFY(dialog());
        QVERIFY(!m_taskDone);
    }

    void noHostFails()
    {
        QWidget orphan;
        // A window with no overlay host makes showUpdateDialog throw runtime_error, and no dialog
        // counts as showing afterwards.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::await(ui::showUpdateDialog(&orphan, release(), options())));
        QVERIFY(!ui::isUpdateDialogShowing());
    }

    void periodicCheckOffersBuildOnce_data()
    {
        QTest::addColumn<qint64>("secondBuild");
        QTest::addColumn<bool>("shownAgain");
        // Build 58 again is not shown a second time; the newer build 59 is.
        QTest::newRow("same build") << qint64(58) << false;
        QTest::newRow("newer build") << qint64(59) << true;
    }

    void periodicCheckOffersBuildOnce()
    {
        QFETCH(qint64, secondBuild);
        QFETCH(bool, shownAgain);
        QWidget* window = m_window.get();
        // The window is looked up through the lambda; the options carry the fake updater.
        ui::PeriodicUpdateCheck periodic([window] { return window; }, options());

        m_updater->offer = release(58);
        bool done = false;
        auto first = track(periodic.checkForUpdate(), &done);
        QVERIFY(test::waitUntil([this] { return dialog() != nullptr; }));
        QTest::mouseClick(button("updateLaterButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&done] { return done; }));
        // The first offer was shown and dismissed, so build 58 is now recorded.
        QCOMPARE(periodic.lastShownBuild(), 58);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        m_updater->offer = release(secondBuild);
        done = false;
        auto second = track(periodic.checkForUpdate(), &done);
        // The fake check returns at once, so one pass of events is enough for a dialog to appear.
        QCoreApplication::processEvents();
        QCOMPARE(dialog() != nullptr, shownAgain);
        // The check runs both times; only showing a build already shown is skipped.
        QCOMPARE(m_updater->checks, 2);
        if (shownAgain)
            QTest::mouseClick(button("updateLaterButton"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&done] { return done; }));
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_update_dialog.moc"
