#pragma once

#include <QPointer>
#include <QStringList>
#include <QtGlobal>

#include <memory>

namespace vornix::toolkit {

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

    // Starts a load of `page`; every ticket handed out before stops applying.
    LoadTicket next(const Page* page);
    // No load under way applies any more: the page drew something newer than they can bring.
    void drop();

    // The service paths a load of this sequence is revalidating after a write: a load started
    // meanwhile revalidates them too, or it would draw the answer from before the write.
    const QStringList& revalidating() const { return *m_revalidating; }
    // Counts `paths` among them while the returned hold lives (also past the sequence).
    [[nodiscard]] std::shared_ptr<void> holdRevalidating(QStringList paths);

private:
    std::shared_ptr<quint64> m_newest = std::make_shared<quint64>(0);
    std::shared_ptr<QStringList> m_revalidating = std::make_shared<QStringList>();
};

}
