#pragma once

// How a page runs its work: an action (a write the user asked for) or a load (what the page
// shows). The page says what it calls and what it does with the answer; these helpers own the
// rest: the busy state, the lifetime checks after each suspension (the page gone or off the
// stack: nothing more happens), the hand-off of an ended session to the sign-in page (also from
// a form in a sheet), the result message, the forced revalidation after a write, and for loads
// the numbering that lets only the newest answer be drawn.
//
//     fireAndForget(act<void>(this, m_session, {
//         .call = [api, id] { return api->deleteContactGroup(id); },
//         .busy = [this](bool on) { m_deleting = on; render(); },
//         .success = u"Group deleted."_qs,
//         .failure = u"Failed to delete group."_qs,
//         .done = [this] { … },
//     }), "delete group");
//
// The lambdas are not coroutines: they may capture, and run only while the page is shown.
// Build the Action or Load in a plain function and return its task, or name it before awaiting
// it (the g++ 12 note in platform/async.h).

#include "data/api_client.h"
#include "platform/async.h"
#include "screens/shared/page_forward.h"
#include "toolkit/completion.h"
#include "toolkit/load_sequence.h"
#include "toolkit/page.h"
#include "widgets/form_page.h"
#include "widgets/live_data.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace vornix::ui {

namespace work {

// Where an answer of type T is kept until it is handed on; empty for a call that gives none.
template <typename T>
using AnswerOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
template <typename T>
struct HandlerOf {
    using type = std::function<void(T)>;
};
template <>
struct HandlerOf<void> {
    using type = std::function<void()>;
};
template <typename T>
using Handler = typename HandlerOf<T>::type;


// The call of work whose answer nobody needs: any call giving a task.
class AnyCall {
public:
    AnyCall() = default;
    template <typename F>
        requires std::is_invocable_v<F&>
    AnyCall(F f) : m_call([f = std::move(f)]() mutable { return platform::withoutResult(f()); })
    {
    }
    QCoro::Task<void> operator()() const { return m_call(); }
    explicit operator bool() const { return bool(m_call); }

private:
    std::function<QCoro::Task<void>()> m_call;
};

template <typename T>
struct CallOf {
    using type = std::function<QCoro::Task<T>()>;
};
template <>
struct CallOf<void> {
    using type = AnyCall;
};
template <typename T>
using Call = typename CallOf<T>::type;

// Where the work reports, and whether its result may still be shown.
class Site {
public:
    // A page: shown while it is on a navigator's stack.
    explicit Site(toolkit::Page* page);
    // A form in a sheet over `page`: shown while the form lives.
    Site(QWidget* form, toolkit::Page* page);

    bool shown() const;
    QWidget* widget() const { return m_widget; }
    toolkit::Page* page() const { return m_page; }

    // After a failure: a 401 closes the form's sheet and hands the session to the sign-in page
    // (true); anything else gives false.
    bool endedSession(data::Session* session, const std::exception_ptr& failure) const;
    void tell(const QString& message, bool error) const;

private:
    QPointer<QWidget> m_widget;
    QPointer<toolkit::Page> m_page;
    bool m_form;
};

// Keeps the keyboard focus through an action: disabling the control that acted moves Qt's focus
// on (or drops it); once the action's widgets are enabled again, the focus goes back to it, or
// to the site's first control, and is never left nowhere while the window is active.
class FocusKeeper {
public:
    explicit FocusKeeper(const Site& site);
    // After the busy state went on.
    void disabled();
    // After it went off.
    void restore();

private:
    QPointer<QWidget> m_root;
    QPointer<QWidget> m_acting;
    QPointer<QWidget> m_whileBusy;
};

// Has a screen reader speak a failure `text` the site now shows in one of its labels.
void announceShown(const Site& site, const QString& text);

// Awaits the forced revalidation of every path in `paths`, each failure ignored: the page's own
// reload tells what it finds.
QCoro::Task<void> revalidate(data::Session* session, QStringList paths);

// The service's message of a failure, else `fallback`.
QString message(const std::exception_ptr& failure, const QString& fallback);

// The service's answer a failure carries, or none for anything else (an unreadable reply, a
// secure store that refused).
std::optional<data::ApiException> serviceError(const std::exception_ptr& failure);

// Spreads a failed save over a form (see spreadFieldErrors); a failure that is not the
// service's shows `fallback` in the box and is logged as `what`'s.
void spreadFailure(const std::exception_ptr& failure, const QStringList& keys, QMap<QString, QString>& placed,
                   std::optional<QString>& box, const QString& fallback, const char* what,
                   UnplacedErrors unplaced = UnplacedErrors::InBox);

// The answer of `task`, or none when it failed in any way: for a call whose failure changes
// nothing (built-in values stand, the page goes on all the same).
template <typename T>
QCoro::Task<std::optional<T>> orNone(QCoro::Task<T> task)
{
    std::optional<T> answer;
    try {
        answer = co_await std::move(task);
    } catch (...) {
    }
    co_return answer;
}

// How a task ended: its failure, or null when it ran to its end. (A task cannot give an
// exception_ptr as its answer: QCoro keeps its own failure in the same place.)
struct Ending {
    std::exception_ptr failure;
    explicit operator bool() const { return bool(failure); }
};

// How `task` ended; its answer is dropped. For a call whose failures the caller tells apart
// itself, outside any page's load or action.
template <typename T>
QCoro::Task<Ending> failureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
        co_return Ending{std::current_exception()};
    }
    co_return Ending{};
}

// Whether `task` ran to its end without failing; its answer is dropped.
template <typename T>
QCoro::Task<bool> succeeded(QCoro::Task<T> task)
{
    const Ending ending = co_await failureOf(std::move(task));
    co_return !ending;
}

// Awaits `call`, its answer (if any) into `answer`.
template <typename T, typename Call>
QCoro::Task<void> callInto(Call call, AnswerOf<T>& answer)
{
    if constexpr (std::is_void_v<T>)
        co_await call();
    else
        answer = co_await call();
}

// Gives the kept answer to `handler`, if there is one.
template <typename T>
void handOn(const Handler<T>& handler, AnswerOf<T>& answer)
{
    if (!handler)
        return;
    if constexpr (std::is_void_v<T>)
        handler();
    else
        handler(std::move(answer));
}

}  // namespace work

// A `busy` that keeps `flag` and runs `starting` (clearing what the last try showed, drawing)
// when the work starts.
inline std::function<void(bool)> busyFlag(bool& flag, std::function<void()> starting = {})
{
    return [&flag, starting = std::move(starting)](bool on) {
        flag = on;
        if (on && starting)
            starting();
    };
}

// A load's `failed` that keeps the text in `error` and runs `render`.
inline std::function<void(QString)> failedInto(std::optional<QString>& error, std::function<void()> render)
{
    return [&error, render = std::move(render)](QString text) {
        error = std::move(text);
        render();
    };
}

// The same, save while `shown` holds an answer: a failed reload leaves it as it is, and says nothing.
template <typename V>
std::function<void(QString)> failedInto(std::optional<QString>& error, std::function<void()> render,
                                        const std::optional<V>& shown)
{
    return [&error, &shown, render = std::move(render)](QString text) {
        if (shown)
            return;
        error = std::move(text);
        render();
    };
}

// What an action says at its call.
template <typename T>
struct Action {
    // Asked first, while nothing is busy yet; false ends the action quietly.
    std::function<QCoro::Task<bool>()> confirm = {};
    // Told true while the question is open and false after it, while the page lives.
    std::function<void(bool)> asking = {};
    // The service call (for T void, any call: its answer is dropped).
    work::Call<T> call;
    // Told true before the call and false after it, while the page lives.
    std::function<void(bool)> busy = {};
    // Shown in green after success; empty: nothing is shown (`done` may say something itself).
    QString success = {};
    // Shown in red after a failure the service gives no message for.
    QString failure = {};
    // Service paths the write made stale: their forced revalidation is awaited after success,
    // before `done`, so a reload there never draws the answer from before the write.
    QStringList revalidate = {};
    // The answer, while the page is shown.
    work::Handler<T> done = {};
    // A failure that is not an ended session, while the page is shown; empty: the red message.
    std::function<void(std::exception_ptr)> failed = {};
    // A 401 ends the session; false: it is a failure like any other (the call signs in, or the
    // page shows a 401's message itself).
    bool endsSession = true;
    // Success leaves the page (signed in, closed): the busy state stays on while it goes, and
    // `done` ends it where the page stays after all.
    bool leaves = false;
};

// Runs `action` for `site`; true when its call succeeded and the page is still shown. Nothing of
// it runs once the page (or form) is gone, and nothing after the call once it is not shown.
template <typename T>
QCoro::Task<bool> act(work::Site site, data::Session* session, Action<T> action)
{
    // A page may start one while it is built, before it is shown.
    if (!site.widget())
        co_return false;
    if (action.confirm) {
        if (action.asking)
            action.asking(true);
        const bool confirmed = co_await action.confirm();
        if (action.asking && site.widget())
            action.asking(false);
        if (!confirmed || !site.shown())
            co_return false;
    }
    work::FocusKeeper focus(site);
    if (action.busy) {
        action.busy(true);
        focus.disabled();
    }
    work::AnswerOf<T> answer{};
    std::exception_ptr failure;
    try {
        co_await work::callInto<T>(action.call, answer);
        if (!action.revalidate.isEmpty() && site.shown())
            co_await work::revalidate(session, action.revalidate);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!site.widget())
        co_return false;
    // The busy state ends while the page (or form) lives, also off the stack.
    if (action.busy && (failure || !action.leaves))
        action.busy(false);
    if (!site.shown())
        co_return false;
    if (failure) {
        if (action.endsSession && site.endedSession(session, failure))
            co_return false;
        if (action.failed) {
            action.failed(failure);
            work::announceShown(site, work::message(failure, action.failure));
        } else {
            site.tell(work::message(failure, action.failure), true);
        }
        focus.restore();
        co_return false;
    }
    work::handOn<T>(action.done, answer);
    if (!action.success.isEmpty() && site.shown())
        site.tell(action.success, false);
    if (site.shown() && !action.leaves)
        focus.restore();
    co_return true;
}

template <typename T>
QCoro::Task<bool> act(toolkit::Page* page, data::Session* session, Action<T> action)
{
    return act<T>(work::Site(page), session, std::move(action));
}

// What a load says at its call.
template <typename T>
struct Load {
    work::Call<T> call;
    // Revalidated first (the page's own write made them stale); empty: none. A load started
    // while one of its sequence revalidates waits for that first.
    QStringList revalidate = {};
    // The newest answer.
    work::Handler<T> apply = {};
    // The newest failure's text (the service's message, else `failure`), unless the session ended.
    std::function<void(QString)> failed = {};
    QString failure = {};
    // Asked when the answer comes: false drops it (what it was asked for is no longer chosen).
    std::function<bool()> current = {};
    // Instead of `failed`: the newest failure itself, unless the session ended, for a page that
    // tells failures apart (offline, a service error, an unreadable answer).
    std::function<void(std::exception_ptr)> failedWith = {};
};

namespace work {

// What a load that still counts does with its answer or failure.
template <typename T>
void settle(const Site& site, data::Session* session, Load<T>& what, const std::exception_ptr& failure, AnswerOf<T>& answer)
{
    if (!failure) {
        handOn<T>(what.apply, answer);
        return;
    }
    if (site.endedSession(session, failure))
        return;
    if (what.failedWith)
        what.failedWith(failure);
    else if (what.failed)
        what.failed(message(failure, what.failure));
    announceShown(site, message(failure, what.failure));
}

// Held by a running load: it makes a completion the newest of the load's sequence and resolves
// it when the load ends, however it ends, so a reload joining the load learns of its end.
class LoadEndGuard {
public:
    explicit LoadEndGuard(toolkit::LoadSequence& sequence) : m_ended(toolkit::Completion::create())
    {
        sequence.setNewestEnded(m_ended);
    }
    ~LoadEndGuard() { m_ended->resolve(std::nullopt); }
    LoadEndGuard(const LoadEndGuard&) = delete;
    LoadEndGuard& operator=(const LoadEndGuard&) = delete;
    const std::shared_ptr<toolkit::Completion>& completion() const { return m_ended; }

private:
    std::shared_ptr<toolkit::Completion> m_ended;
};

// Awaits the end of the loads of `sequence` newer than the one that made `own`, while `page`
// lives.
QCoro::Task<void> newerLoadsEnded(QPointer<toolkit::Page> page, toolkit::LoadSequence& sequence,
                                  std::shared_ptr<toolkit::Completion> own);

}  // namespace work
// The usual drawing of a load, for `apply` and `failed`: the answer into `value` with `error`
// cleared, a failure's text into `error`; `render` after each.
template <typename T>
struct Shows {
    std::optional<T>& value;
    std::optional<QString>& error;
    std::function<void()> render;
    // A failed reload leaves an answer already shown as it is, and says nothing.
    bool keepShown = false;
};

// Runs a numbered load of `page` in `sequence`: only the newest load's answer or failure is
// handed on, and only while the page is on the stack. A reload for a data change that comes while
// the page's first load or an earlier such reload is still out joins it instead.
template <typename T>
QCoro::Task<void> load(toolkit::LoadSequence& sequence, toolkit::Page* page, data::Session* session, Load<T> what)
{
    // A reload for a data change, while the page's load of the same is still out, waits for that
    // one to draw rather than asking again (see LoadSequence::join).
    const bool reload = LiveData::reloading() && what.revalidate.isEmpty();
    if (const std::shared_ptr<toolkit::Completion> running = reload ? sequence.join() : nullptr) {
        co_await *running;
        co_return;
    }
    const toolkit::LoadTicket ticket = sequence.next(page, reload);
    const work::Site site(page);
    const std::shared_ptr<toolkit::Completion> running = sequence.revalidation();
    const work::LoadEndGuard ended(sequence);
    work::AnswerOf<T> answer{};
    std::exception_ptr failure;
    try {
        if (!what.revalidate.isEmpty()) {
            const auto done = toolkit::Completion::create();
            sequence.setRevalidation(done);
            co_await work::revalidate(session, what.revalidate);
            done->resolve(std::nullopt);
            if (!ticket.applies()) {
                // The sequence is the page's: it went with a page that closed meanwhile.
                if (!site.widget())
                    co_return;
                // A load started during the revalidation draws its answer: whoever awaits this
                // one (a write keeping its page busy) waits until that has drawn.
                QCoro::Task<void> newer = work::newerLoadsEnded(page, sequence, ended.completion());
                co_await std::move(newer);
                co_return;
            }
        } else if (running && !running->isResolved()) {
            co_await *running;
            if (!ticket.applies())
                co_return;
        }
        co_await work::callInto<T>(what.call, answer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket.applies() || (what.current && !what.current()))
        co_return;
    work::settle<T>(site, session, what, failure, answer);
}

// Numbers overlapping loads whose answers draw in the order they come, save one older than an
// answer already drawn: figures reloaded by a refresh, a resume and a range switched back and
// forth, where the newest load asked need not answer last.
class LoadsInOrder {
public:
    // `reload`: as for LoadSequence::next.
    quint64 next(bool reload = false)
    {
        m_newest.next(nullptr, reload);
        return ++m_asked;
    }
    // Whether load `number` may still draw; when it may, every older one may not.
    bool take(quint64 number)
    {
        if (number < m_drawn)
            return false;
        m_drawn = number;
        return true;
    }
    // Which load a reload may join, and when it ends (see LoadSequence::join).
    toolkit::LoadSequence& newest() { return m_newest; }

private:
    quint64 m_asked = 0;
    quint64 m_drawn = 0;
    toolkit::LoadSequence m_newest;
};

// Runs a load of `page` numbered by `order`, while the page is on the stack: a 401 ends the session
// whichever load it answered; any other answer or failure is handed on while `current` holds and no
// newer load's was (a failure nobody takes leaves the order as it was). `revalidate` is not used.
// A reload for a data change joins a load under way as in a LoadSequence.
template <typename T>
QCoro::Task<void> load(LoadsInOrder& order, toolkit::Page* page, data::Session* session, Load<T> what)
{
    const bool reload = LiveData::reloading();
    if (const std::shared_ptr<toolkit::Completion> running = reload ? order.newest().join() : nullptr) {
        co_await *running;
        co_return;
    }
    const quint64 number = order.next(reload);
    const work::LoadEndGuard ended(order.newest());
    const work::Site site(page);
    work::AnswerOf<T> answer{};
    std::exception_ptr failure;
    try {
        co_await work::callInto<T>(what.call, answer);
    } catch (...) {
        failure = std::current_exception();
    }
    // `order` lives in the page: asked only while it is shown.
    if (!site.shown())
        co_return;
    if (failure && (site.endedSession(session, failure) || !(what.failed || what.failedWith)))
        co_return;
    if ((what.current && !what.current()) || !order.take(number))
        co_return;
    work::settle<T>(site, session, what, failure, answer);
}

template <typename T>
QCoro::Task<void> load(toolkit::LoadSequence& sequence, toolkit::Page* page, data::Session* session, Load<T> what,
                       Shows<T> shows)
{
    what.apply = [shows](T value) {
        shows.value = std::move(value);
        shows.error.reset();
        shows.render();
    };
    what.failed = shows.keepShown ? failedInto(shows.error, shows.render, shows.value) : failedInto(shows.error, shows.render);
    return load<T>(sequence, page, session, std::move(what));
}

}  // namespace vornix::ui
