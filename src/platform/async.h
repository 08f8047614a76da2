#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

// The g++ 12 note. g++ 12 destroys some temporaries made inside a co_await expression twice:
// a braced aggregate (an Action or Load), a lambda or std::function, a task made in a
// conditional. Such a value is named first, and the name awaited:
//     auto task = work(…);
//     co_await std::move(task);
// The places that do this point here.

namespace vornix::platform {

// Runs `task` to its end without anyone awaiting it. QCoro drops the exception of an
// unawaited task, and one escaping into the event loop would end the program, so every
// exception is caught here and logged by its kind only (never its content).
void fireAndForget(QCoro::Task<void> task, const char* what);

// `task` with its result dropped.
template <typename T>
QCoro::Task<void> withoutResult(QCoro::Task<T> task)
{
    co_await std::move(task);
}
// The same for a task whose result nobody needs.
template <typename T>
void fireAndForget(QCoro::Task<T> task, const char* what)
{
    fireAndForget(withoutResult(std::move(task)), what);
}

class CompletionNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

// One running operation whose result many callers can await (single flight).
template <typename T>
class SharedTask {
    struct State {
        bool done = false;
        std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
        std::exception_ptr error;
        CompletionNotifier notifier;
    };

public:
    SharedTask() = default;

    static SharedTask start(QCoro::Task<T> task)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        fireAndForget(drive(std::move(task), shared.m_state), "shared task");
        return shared;
    }

    bool valid() const { return bool(m_state); }
    bool done() const { return m_state && m_state->done; }

    // Joins the run held in `run` while it is under way, else starts `make()` there: callers at
    // once share one run and its result.
    template <class Make>
    static QCoro::Task<T> join(SharedTask& run, Make make)
    {
        if (!run.valid() || run.done())
            run = start(make());
        return run.wait();
    }

    // Awaits the result; rethrows the operation's exception to every waiter.
    QCoro::Task<T> wait() const { return waitOn(m_state); }

private:
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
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
        Q_EMIT state->notifier.finished();
    }

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state)
    {
        if (!state->done)
            co_await qCoro(&state->notifier, &CompletionNotifier::finished);
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy for each waiter: QCoro moves the returned value out, which would empty the
        // shared result for every later waiter.
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    std::shared_ptr<State> m_state;
};

}
