// Memory of the dashboard after visits to other pages, on the sandbox's demo account with every
// answer cached, in a 480 x 860 window as the program shows it (the navigator hands freed memory
// back to the system after each page's deletion, see app/memory_release.h):
//   pss_ratio_after_visits  the process's PSS with the dashboard shown after five round trips
//                           to the analytics and message history pages (pushed above it and
//                           popped, as the drawer opens them), over its PSS before them (aim ≤ 1.15);
//                           the pages of each file (libraries, fonts) count at the share they had
//                           before, so other programs mapping Qt that start or end meanwhile do
//                           not move it;
//   pss_anon_ratio_after_visits  the same for its anonymous memory only, which other processes
//                           do not move (aim ≤ 1.15);
//   live_first_visit_mib    heap in use after the first round trip, less before it: what the
//                           visited pages leave behind (caches, pictures);
//   live_per_visit_mib      heap in use growing with each later round trip (should be ~0).
#include "app/memory_release.h"
#include "data/session.h"
#include "platform/async.h"
#include "screens/analytics_page.h"
#include "screens/dashboard_page.h"
#include "screens/message_history_page.h"
#include "support/sandbox_session.h"
#include "support/wait.h"
#include "toolkit/motion.h"
#include "toolkit/navigator.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHash>
#include <QSignalSpy>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace vornix;

namespace {

using bench::runFor;

// A field of /proc/self/smaps_rollup, in MiB.
double rollupMiB(const char* field)
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Resident and proportional KiB of one mapped file, over all its mappings, without the
// anonymous (copied on write) pages of its private ones.
struct FilePages {
    double rss = 0;
    double pss = 0;
};

QHash<QByteArray, FilePages> mappedFiles()
{
    QHash<QByteArray, FilePages> files;
    QFile file(QStringLiteral("/proc/self/smaps"));
    if (!file.open(QIODevice::ReadOnly))
        return files;
    FilePages* current = nullptr;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            // "start-end perms offset dev inode [path]": inode 0 is anonymous memory.
            current = fields[4] == "0" ? nullptr : &files[fields[3] + ' ' + fields[4]];
            continue;
        }
        if (!current || fields.size() < 2)
            continue;
        const double kib = fields[1].toDouble();
        if (fields[0] == "Rss:")
            current->rss += kib;
        else if (fields[0] == "Pss:")
            current->pss += kib;
        else if (fields[0] == "Anonymous:") {
            current->rss -= kib;
            current->pss -= kib;
        }
    }
    return files;
}

// PSS splits the pages of shared libraries among the processes mapping them, so its file part
// moves with the other Qt programs on the machine (a run beside another Qt program's end
// read its Qt libraries at four times their share with the same pages resident); its anonymous
// part (the heap, pictures), where the allocator's kept memory lives, does not.
struct Memory {
    double pss = 0;      // MiB
    double pssAnon = 0;  // MiB
    QHash<QByteArray, FilePages> files;

    static Memory settled()
    {
        runFor(100);
        return {rollupMiB("Pss"), rollupMiB("Pss_Anon"), mappedFiles()};
    }

    // PSS with the pages of the files also mapped at `before` counted at the share they had then.
    double pssAtSharesOf(const Memory& before) const
    {
        double kib = pss * 1024.0;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const auto then = before.files.constFind(it.key());
            if (then == before.files.cend() || then->rss <= 0)
                continue;
            kib += it->rss * (then->pss / then->rss) - it->pss;
        }
        return kib / 1024.0;
    }
};

double liveMiB()
{
#if defined(__GLIBC__)
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

struct World : bench::SandboxSession {
    ui::DashboardPage* page = nullptr;
    ui::FreedMemoryRelease* release = nullptr;

    bool start()
    {
        if (!signIn())
            return false;
        page = new ui::DashboardPage(session.get());
        show(page);
        release = new ui::FreedMemoryRelease(nav, nav);
        if (!test::waitUntil([this] { return !page->loading(); }, 15000)) {
            error = QStringLiteral("the dashboard did not load");
            return false;
        }
        runFor(2000);
        return true;
    }

    // Pushes `visit` above the dashboard until it shows its data, pops it and waits until it is
    // deleted and the memory released.
    template <typename Page, typename Ready>
    bool roundTrip(Ready ready)
    {
        auto* visit = new Page(session.get());
        platform::fireAndForget([](toolkit::Navigator* n, toolkit::Page* p) -> QCoro::Task<void> { co_await n->push(p); }(nav, visit),
                                "bench visit");
        if (!test::waitUntil([&] { return ready(visit); }, 15000))
            return false;
        runFor(500);  // its first paints, caches and revalidations settle
        QSignalSpy released(release, &ui::FreedMemoryRelease::released);
        nav->pop();
        return test::waitUntil([&] { return released.count() > 0; }, 5000);
    }

    bool visitBoth()
    {
        const bool analytics = roundTrip<ui::AnalyticsPage>([](ui::AnalyticsPage* p) { return p->report() && p->delivery(); });
        const bool history = roundTrip<ui::MessageHistoryPage>([](ui::MessageHistoryPage* p) { return !p->loading(); });
        runFor(300);
        return analytics && history;
    }
};

World* world() { return bench::startedOnce<World>(); }

void BM_DashboardAfterVisits(benchmark::State& state)
{
    toolkit::Motion::setOverride(true);  // no transitions: each visit ends when it is popped
    World* w = world();
    if (!w->error.isEmpty()) {
        state.SkipWithError(qPrintable(w->error));
        return;
    }
    for (auto _ : state) {
        ui::releaseFreedMemory();
        const Memory before = Memory::settled();
        const double liveBefore = liveMiB();
        if (!w->visitBoth()) {
            state.SkipWithError("a visit did not show its data or was not released");
            return;
        }
        const double liveFirst = liveMiB();
        for (int i = 1; i < 5; ++i) {
            if (!w->visitBoth()) {
                state.SkipWithError("a visit did not show its data or was not released");
                return;
            }
        }
        const Memory after = Memory::settled();
        const double pssAfter = after.pssAtSharesOf(before);
        state.counters["pss_before_mib"] = before.pss;
        state.counters["pss_after_mib"] = pssAfter;
        state.counters["pss_after_as_read_mib"] = after.pss;
        state.counters["pss_ratio_after_visits"] = before.pss > 0 ? pssAfter / before.pss : 0;
        state.counters["pss_anon_ratio_after_visits"] = before.pssAnon > 0 ? after.pssAnon / before.pssAnon : 0;
        state.counters["live_first_visit_mib"] = liveFirst - liveBefore;
        state.counters["live_per_visit_mib"] = (liveMiB() - liveFirst) / 4;
    }
}
BENCHMARK(BM_DashboardAfterVisits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return bench::runBenchmarks(argc, argv, [] { delete world(); });
}
