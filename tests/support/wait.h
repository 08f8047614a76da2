#pragma once

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vornix::test {

namespace detail {
template <typename T>
struct AwaitState {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};
template <>
struct AwaitState<void> {
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

void runUntil(const std::function<bool()>& done, QEventLoop& loop, int timeoutMs);
void keepAlive(QCoro::Task<void> task);
}

// Waits for `task`, running the event loop, and returns its value or rethrows its exception.
// QCoro::waitFor hangs when the task throws; this one catches inside and gives up after timeoutMs.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    QEventLoop loop;
    state->loop = &loop;
    auto driver = detail::drive<T>(std::move(task), state);
    detail::runUntil([&] { return state->done; }, loop, timeoutMs);
    state->loop = nullptr;
    if (!state->done) {
        detail::keepAlive(std::move(driver));
        throw std::runtime_error("timed out waiting for a task");
    }
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Runs the event loop until `condition` holds or the time is up; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

// Runs the event loop for `ms` milliseconds.
void spin(int ms);

// Runs the event loop until no network reply is left below `root` (a client), so that the work
// a test set going (warm-ups, revalidations, retries) has ended before the client is destroyed:
// a coroutine waiting on a reply that dies with its client is never resumed nor freed.
// Answers held by a fake service must be released first. Returns whether it got there in time;
// the time is generous, as a sign-in's warm-up under the sanitizers on a loaded machine is slow.
bool drain(const QObject* root, int timeoutMs = 15000);

}
