#include "platform/process_tuning.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vornix::platform {

void tuneProcess()
{
#if defined(__GLIBC__)
    // Without TZ, glibc re-reads /etc/localtime on every local-time conversion, which made
    // reading a page of dated records several times slower.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    // Small freed blocks are merged as they are freed, not parked in glibc's fast bins and
    // merged all at once by the next large allocation: dropping a long answer once read frees
    // about a million of them in a row.
    mallopt(M_MXFAST, 0);
    // Blocks from 128 KiB up (pictures, the backing store) get mappings of their own, returned
    // whole when freed. glibc would raise that bound to the size of each such block freed, up to
    // 32 MiB, and the next ones of up to that size would come from the heap, where they stay
    // until a trim and split it around what is allocated after them.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

}
