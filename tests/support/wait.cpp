#include "wait.h"

#include <vector>

namespace vornix::test {
namespace detail {

void runUntil(const std::function<bool()>& done, QEventLoop& loop, int timeoutMs)
{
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
        if (clock.elapsed() >= timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!condition()) {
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

}
