#include "app/memory_release.h"

#include "toolkit/navigator.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornix::ui {

bool releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}

namespace {

// glibc serves blocks from 128 KiB up (pictures, the backing store) with their own mappings,
// returned whole when freed, but raises that bound to the size of each such block freed, up
// to 32 MiB: after the first large picture is freed, the next ones of up to its size come from
// the heap, where they stay until a trim and split it around what is allocated after them.
// A fixed bound keeps them out of it.
void keepLargeBlocksOutOfHeap()
{
#if defined(__GLIBC__)
    static const bool done = mallopt(M_MMAP_THRESHOLD, 128 * 1024) != 0;
    (void)done;
#endif
}

}

FreedMemoryRelease::FreedMemoryRelease(toolkit::Navigator* navigator, QObject* parent) : QObject(parent)
{
    keepLargeBlocksOutOfHeap();
    m_timer.setSingleShot(true);
    m_timer.setInterval(kIdleMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        releaseFreedMemory();
        Q_EMIT released();
    });
    connect(navigator, &toolkit::Navigator::pageDeleted, &m_timer, qOverload<>(&QTimer::start));
}

}
