/*
 * Checks the push notification object on a device where push is not available: the status text
 * after zero, one or two starts and a retry, how many statusChanged signals fire, that it never
 * registers or delivers a notice, that its start-up line is logged only under its debug category,
 * and that the static current() pointer follows the one live instance. Each test builds it with a
 * null parent, waits on the futures from start() and retry() with test::await, and disposes or
 * destroys it before the end.
 */
#include "data/push.h"
#include "wait.h"

#include <QSignalSpy>
#include <QtTest>

using namespace vornix;
using data::PushNotifications;

class TestPush : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives how many times start() is awaited, whether retry() follows, the expected
    // status and the expected signal count; a second start or a retry adds no signal, so the count
    // stays at 1 once started.
    void status_data()
    {
        QTest::addColumn<int>("starts");
        QTest::addColumn<bool>("retry");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("changes");
        QTest::newRow("before start") << 0 << false << QStringLiteral("Starting\u2026") << 0;
        QTest::newRow("started") << 1 << false << u"Not available on this device"_qs << 1;
        QTest::newRow("retry changes nothing") << 1 << true << u"Not available on this device"_qs << 1;
        QTest::newRow("started twice") << 2 << false << u"Not available on this device"_qs << 1;
    }
    void status()
    {
        QFETCH(int, starts);
        QFETCH(bool, retry);
        QFETCH(QString, status);
        QFETCH(int, changes);

        PushNotifications push(nullptr);
        int delivered = 0;
        // Both callbacks add to one counter, so the single check that it is 0 covers arrivals and
        // openings alike.
        push.onArrived = [&](const data::AppNotice&) { ++delivered; };
        push.onOpened = [&](const data::AppNotice&) { ++delivered; };
        QSignalSpy spy(&push, &PushNotifications::statusChanged);
        for (int i = 0; i < starts; ++i)
            test::await(push.start());
        if (retry)
            test::await(push.retry());
        QCOMPARE(push.status(), status);
        QCOMPARE(spy.count(), changes);
        QVERIFY(!push.registered());
        QCOMPARE(delivered, 0);
        push.dispose();
    }

    // The start-up line is a debug line of its own category, silent unless that is turned on.
    void unavailableLineOnlyWhenAsked()
    {
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; the
        // counter is a function-local static instead, reset here so a rerun starts from zero.
        static int printed;
        printed = 0;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& message) {
                if (message.startsWith(u"push: "_qs))
                    ++printed;
            });
        {
            PushNotifications push(nullptr);
            test::await(push.start());
        }
        qInstallMessageHandler(previous);
        QCOMPARE(printed, 0);

        // The rule turns on debug output for the push category; it is cleared afterwards so later
        // tests get the default filtering back.
        QLoggingCategory::setFilterRules(u"vornix.push.debug=true"_qs);
        QTest::ignoreMessage(QtDebugMsg, "push: Not available on this device");
        {
            PushNotifications push(nullptr);
            test::await(push.start());
        }
        QLoggingCategory::setFilterRules(QString());
    }

    void currentFollowsTheInstance()
    {
        QCOMPARE(PushNotifications::current(), nullptr);
        {
            PushNotifications push(nullptr);
            QCOMPARE(PushNotifications::current(), &push);
        }
        QCOMPARE(PushNotifications::current(), nullptr);
    }
};

QTEST_GUILESS_MAIN(TestPush)
#include "tst_push.moc"
