#pragma once

#include <QPointer>
#include <QtGlobal>

#include <memory>

namespace vornix::toolkit {

class Completion;
class Page;

// One numbered load of a page. Copy it into the coroutine that runs the load and ask it after
// every suspension whether the answer may still be drawn.
class LoadTicket {
public:
    LoadTicket() = default;

    // The page is alive and on a navigator's stack, and no later load of its sequence (nor a
    // drop) has started since this one.
    bool applies() const;

private:
    friend class LoadSequence;
    LoadTicket(const Page* page, std::shared_ptr<const quint64> newest, quint64 number);

    QPointer<const Page> m_page;
    // Shared with the sequence, so a ticket never reads freed memory, wherever the sequence lives.
    std::shared_ptr<const quint64> m_newest;
    quint64 m_number = 0;
};

// Numbers the loads of one thing a page shows: reloads overlap, and only the newest one's answer
// or failure is drawn.
class LoadSequence {
public:
    LoadSequence() = default;
    LoadSequence(const LoadSequence&) = delete;
    LoadSequence& operator=(const LoadSequence&) = delete;

    // Starts a load of `page`; every ticket handed out before stops applying. `reload`: it asks
    // again for what the page shows (a data change), so a later reload may join it, as it may join
    // the sequence's first load.
    LoadTicket next(const Page* page, bool reload = false);
    // No load under way applies any more: the page drew something newer than they can bring.
    void drop();

    // The forced revalidation that the newest load to start one awaits after a write, resolved
    // once it ends (or none): a load started meanwhile awaits it too, or it would draw the
    // answer from before the write.
    const std::shared_ptr<Completion>& revalidation() const { return m_revalidation; }
    void setRevalidation(std::shared_ptr<Completion> done) { m_revalidation = std::move(done); }

    // Resolved once the newest load that gave one has ended, whatever it brought: a write's
    // caller whose reload a newer load overtook waits for that one to draw.
    const std::shared_ptr<Completion>& newestEnded() const { return m_newestEnded; }
    void setNewestEnded(std::shared_ptr<Completion> ended) { m_newestEnded = std::move(ended); }

    // A reload that comes while the newest load, itself a reload or the first, is still running
    // joins it instead of starting over: that load's answer or failure is the reload's. Each new
    // request would restart the wait, and on a service slower than the reloads come nothing
    // would ever be drawn. Gives the end to await, or null when there is nothing to join.
    std::shared_ptr<Completion> join() const;

private:
    std::shared_ptr<quint64> m_newest = std::make_shared<quint64>(0);
    std::shared_ptr<Completion> m_revalidation;
    std::shared_ptr<Completion> m_newestEnded;
    // The number of the newest load when a reload may join it, else 0.
    quint64 m_joinable = 0;
};

}
