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

FreedMemoryRelease::FreedMemoryRelease(toolkit::Navigator* navigator, QObject* parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kIdleMs);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        releaseFreedMemory();
        Q_EMIT released();
    });
    connect(navigator, &toolkit::Navigator::pageDeleted, &m_timer, qOverload<>(&QTimer::start));
}

}
