/*
 * Checks that a Lifecycle watching a window emits paused and resumed as the window is minimised,
 * hidden, restored or shown, and that manual reports are passed on without filtering. The
 * data-driven test plays each row's named steps on a real window and drains events after every
 * step. It then compares the signal names it collected with the row's expected list. isPaused()
 * must be true exactly when the last expected report is "paused".
 */
#include "toolkit/lifecycle.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

using vornix::toolkit::Lifecycle;

class LifecycleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Test mode sends QStandardPaths to test locations, so the run leaves the user's own
    // directories untouched.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Rows expect one report per real change. Minimising twice pauses once, and hiding an already
    // minimised window adds nothing. Another window taking the focus reports nothing at all.
    void followsWindowState_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("reports");

        QTest::newRow("minimised, restored") << QStringList{"minimise", "restore"} << QStringList{"paused", "resumed"};
        QTest::newRow("hidden, shown") << QStringList{"hide", "show"} << QStringList{"paused", "resumed"};
        QTest::newRow("minimised twice") << QStringList{"minimise", "minimise"} << QStringList{"paused"};
        QTest::newRow("minimised, then hidden, then shown")
            << QStringList{"minimise", "hide", "show"} << QStringList{"paused", "resumed"};
        QTest::newRow("another window takes the focus") << QStringList{"other"} << QStringList{};
    }

    void followsWindowState()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, reports);

        QWidget window;
        window.resize(300, 200);
        Lifecycle lifecycle;
        lifecycle.watch(&window);
        QStringList seen;
        connect(&lifecycle, &Lifecycle::paused, this, [&] { seen << "paused"; });
        connect(&lifecycle, &Lifecycle::resumed, this, [&] { seen << "resumed"; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets the window's show and expose events reach the lifecycle before the check below.
        QCoreApplication::processEvents();
        QCOMPARE(seen, QStringList());  // the first show is no report

        // Declared outside the loop so that, once shown, it stays shown through later steps.
        QWidget other;
        for (const QString& step : steps) {
            if (step == QLatin1String("minimise"))
                window.showMinimized();
            else if (step == QLatin1String("restore"))
                window.showNormal();
            else if (step == QLatin1String("hide"))
                window.hide();
            else if (step == QLatin1String("show"))
                window.showNormal();
            else if (step == QLatin1String("other")) {
                other.show();
                other.activateWindow();
                QVERIFY(QTest::qWaitForWindowExposed(&other));
            }
            // Draining after each step lets every state change be seen before the next step
            // starts.
            QCoreApplication::processEvents();
        }
        QCOMPARE(seen, reports);
        // For example, reports {"paused", "resumed"} expect false, {"paused"} expects true, and an
        // empty list expects false.
        QCOMPARE(lifecycle.isPaused(), !reports.isEmpty() && reports.last() == QLatin1String("paused"));
    }

    // Manual reports are not deduplicated. Two Paused reports give two paused signals, while one
    // Resumed clears isPaused().
    void manualReportsRepeat()
    {
        Lifecycle lifecycle;
        QSignalSpy paused(&lifecycle, &Lifecycle::paused);
        QSignalSpy resumed(&lifecycle, &Lifecycle::resumed);
        lifecycle.report(Lifecycle::State::Paused);
        lifecycle.report(Lifecycle::State::Paused);
        QVERIFY(lifecycle.isPaused());
        lifecycle.report(Lifecycle::State::Resumed);
        QCOMPARE(paused.count(), 2);
        QCOMPARE(resumed.count(), 1);
        QVERIFY(!lifecycle.isPaused());
    }
};

QTEST_MAIN(LifecycleTest)
#include "tst_lifecycle.moc"
