#pragma once

#include <QCoroTask>
#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

namespace vornix::toolkit {

// What a page or an overlay closes with: std::nullopt when it was dismissed, removed or closed
// without a value.
using Outcome = std::optional<QVariant>;

// A one-shot outcome that coroutines can await. Resolving never resumes a waiter inside the
// resolver's own call: the waiter continues from the event loop, so the navigator and the
// overlay host finish their bookkeeping before openers react (and maybe navigate again).
class Completion : public std::enable_shared_from_this<Completion> {
public:
    static std::shared_ptr<Completion> create() { return std::shared_ptr<Completion>(new Completion); }

    // The first resolution wins; an invalid QVariant counts as "no value".
    void resolve(Outcome value);
    bool isResolved() const { return m_resolved; }
    const Outcome& value() const { return m_value; }

    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Completion> c) : m_c(std::move(c)) {}
        bool await_ready() const noexcept { return m_c->m_resolved; }
        void await_suspend(std::coroutine_handle<> h) { m_c->m_waiters.push_back(h); }
        Outcome await_resume() const { return m_c->m_value; }

    private:
        std::shared_ptr<Completion> m_c;
    };
    Awaiter operator co_await() { return Awaiter(shared_from_this()); }

    // A task that finishes with the outcome.
    static QCoro::Task<Outcome> wait(std::shared_ptr<Completion> completion);

private:
    Completion() = default;
    bool m_resolved = false;
    Outcome m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};

}
