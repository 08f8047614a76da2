#include "platform/async.h"

#include <QDebug>
#include <typeinfo>

namespace vornix::platform {
namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, const char* what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning("%s failed: %s", what, typeid(e).name());
    } catch (...) {
        qWarning("%s failed", what);
    }
}
}

void fireAndForget(QCoro::Task<void> task, const char* what)
{
    // The wrapper task runs eagerly; dropping its handle lets it finish on its own.
    [[maybe_unused]] auto running = guarded(std::move(task), what);
}

}
