#pragma once

#include <QObject>
#include <QTimer>

namespace vornix::toolkit {
class Navigator;
}

namespace vornix::ui {

// Hands memory that the process freed back to the system, where the allocator keeps it
// otherwise: glibc's keeps the freed heap of a deleted page (tens of MiB after the analytics
// page) for the process's next allocations. Elsewhere (the Windows heap returns its own) it
// does nothing. True when it did something.
bool releaseFreedMemory();

// Releases freed memory once the event loop is idle after a navigator deleted a page: a few
// deletions in a row (a reset, a transition's end) are released once. Large blocks (pictures)
// have mappings of their own and go back as soon as freed (platform/process_tuning.h).
class FreedMemoryRelease : public QObject {
    Q_OBJECT
public:
    explicit FreedMemoryRelease(toolkit::Navigator* navigator, QObject* parent = nullptr);

    static constexpr int kIdleMs = 200;  // after the last deletion; lets deferred deletes finish

Q_SIGNALS:
    void released();

private:
    QTimer m_timer;
};

}
