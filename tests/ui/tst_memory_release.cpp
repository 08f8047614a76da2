#include "app/memory_release.h"
#include "platform/process_tuning.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <vector>

using namespace vornix;

namespace {

// Resident anonymous memory of this process, in KiB.
double residentAnonKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toDouble();
    }
    return -1;
}

}

class TestMemoryRelease : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
        QSKIP("only glibc's own allocator keeps freed blocks this way");
#endif
        if (residentAnonKiB() < 0)
            QSKIP("no /proc/self/status here");
        platform::tuneProcess();
    }

    // A deleted page's heap: rounds of small blocks of every size the allocator caches per thread,
    // freed so that the blocks it keeps for reuse are one in each of 448 rounds far apart. Once
    // released, those rounds' pages go back to the system as well.
    void freedPageHeapGoesBack()
    {
        constexpr int kSizes = 64;
        constexpr int kKept = 7;
        constexpr int kRounds = kSizes * kKept;
        ui::releaseFreedMemory();
        const double before = residentAnonKiB();

        std::vector<void*> blocks(size_t(kRounds) * kSizes);
        for (int round = 0; round < kRounds; ++round) {
            for (int size = 0; size < kSizes; ++size)
                blocks[size_t(round) * kSizes + size] = std::malloc(24 + 16 * size);
        }
        const double allocated = residentAnonKiB() - before;
        QVERIFY2(allocated > 10 * 1024, qPrintable(QString::number(allocated)));

        // The first blocks freed of each size are the ones kept: block k of size s, in round s * 7 + k.
        for (int size = 0; size < kSizes; ++size) {
            for (int k = 0; k < kKept; ++k) {
                void*& block = blocks[size_t(size * kKept + k) * kSizes + size];
                std::free(block);
                block = nullptr;
            }
        }
        for (void* block : blocks)
            std::free(block);

        QVERIFY(ui::releaseFreedMemory());
        const double kept = residentAnonKiB() - before;
        // Pinned, they would keep 448 pages (1,792 KiB).
        QVERIFY2(kept < 512, qPrintable(QStringLiteral("%1 KiB of %2 stay").arg(kept).arg(allocated)));
    }
};

QTEST_GUILESS_MAIN(TestMemoryRelease)
#include "tst_memory_release.moc"
