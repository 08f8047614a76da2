/*
 * Event-loop helpers for tests. runUntil backs await: it runs a loop that the task's driver quits,
 * with a single-shot timer as the time limit. keepAlive holds drivers that timed out until the
 * process exits. waitUntil polls a condition while processing events. drain repeats waitUntil
 * until a client has no network replies left, even after a short settling spin.
 */
#include "wait.h"

#include <QNetworkReply>

#include <algorithm>

#include <vector>

namespace vornix::test {
namespace detail {

void runUntil(const std::function<bool()>& done, QEventLoop& loop, int timeoutMs)
{
    // If the task is already done, its quit has already happened, so the loop is not entered.
    if (done())
        return;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec();
}

void keepAlive(QCoro::Task<void> task)
{
    // A task that outlived its wait must not be destroyed while suspended.
    static std::vector<QCoro::Task<void>> abandoned;
    abandoned.push_back(std::move(task));
}

}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        // The condition is checked once more so that one which became true at the deadline still
        // counts.
        if (clock.elapsed() >= timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // This sends the objects queued with deleteLater, so finished replies disappear before
        // drain's findChildren looks for them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!condition()) {
            // A short nested loop waits about 2 ms instead of spinning the CPU.
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    return true;
}

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool drain(const QObject* root, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    const auto idle = [root] { return root->findChildren<QNetworkReply*>().isEmpty(); };
    // An ending request may start the next one (a retry, the next path of a warm-up).
    while (waitUntil(idle, int(std::max<qint64>(0, timeoutMs - clock.elapsed())))) {
        // The 20 ms spin gives a finished request time to start its successor before idle is
        // checked again.
        spin(20);
        if (idle())
            return true;
        if (clock.elapsed() >= timeoutMs)
            break;
    }
    return false;
}

}
