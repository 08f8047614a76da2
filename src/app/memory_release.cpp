#include "app/memory_release.h"

#include "toolkit/navigator.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>
#endif

namespace vornix::ui {

namespace {

#if defined(__GLIBC__)
// glibc keeps the last blocks a thread freed of each small size (up to 7 of each of 64 sizes,
// 24 to 1,032 bytes) for its next allocations, and a trim leaves them alone: after a page's
// deletion they are the page's own last blocks, spread over its freed heap, and keep up to
// 448 of its pages. Taken out while the cache is refilled with fresh blocks, which come
// together from one free stretch, they go back to the heap and merge with their neighbours.
void returnCachedBlocks()
{
    constexpr int kSizes = 64;
    constexpr int kPerSize = 7;
    constexpr size_t kSmallest = 24;
    constexpr size_t kStep = 16;
    void* cached[kSizes][kPerSize];
    void* fresh[kSizes][kPerSize];
    const auto take = [](void* (&blocks)[kSizes][kPerSize]) {
        for (int i = 0; i < kSizes; ++i) {
            for (void*& block : blocks[i])
                block = std::malloc(kSmallest + kStep * size_t(i));
        }
    };
    const auto give = [](void* (&blocks)[kSizes][kPerSize]) {
        for (auto& size : blocks) {
            for (void* block : size)
                std::free(block);
        }
    };
    take(cached);
    take(fresh);
    give(fresh);
    give(cached);
}
#endif

}

bool releaseFreedMemory()
{
#if defined(__GLIBC__)
    returnCachedBlocks();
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
