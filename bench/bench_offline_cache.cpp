// The cache-first road: answering a stored 1 MB answer, storing one, and the warm-up
// after sign-in (26 paths, 4 at a time) against a service that answers each after 50 ms.
#include "data/api_client.h"
#include "fake_service.h"
#include "platform/preference_store.h"
#include "wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace vornix;
using data::Json;

namespace {

// Measures the client's cache-first path: a megabyte-sized history answer is built once, served by
// a fake service or written straight to an offline cache over a temporary SQLite store, and each
// run is timed with Google Benchmark inside a Qt core application. Client subclasses the API
// client only to make sendRaw callable from the benchmarks.
class Client : public data::ApiClient {
public:
    using ApiClient::ApiClient;
    using ApiClient::sendRaw;
};

Json megabyteAnswer()
{
    Json rows = Json::array();
    // The size is checked only after each batch of 200 rows, so the dump ends just past 1,000,000
    // bytes rather than exactly at it.
    for (int i = 0; rows.dump().size() < 1'000'000; ++i) {
        for (int j = 0; j < 200; ++j, ++i)
            rows.push_back({{"id", i}, {"phone_number", "94771234567"}, {"sender", "VORNIX"},
                            {"message", "Your order #" + std::to_string(i) + " is ready for pickup at the main branch."},
                            {"status", "Delivered"}, {"created_at", "2026-12-01 10:15:00"}});
    }
    return {{"data", rows}, {"meta", {{"current_page", 1}, {"last_page", 40}}}};
}

data::ApiClientOptions options(const QString& base)
{
    data::ApiClientOptions o;
    o.baseUrl = base + u"/api/app/v1"_qs;
    // The key is only its length in 'a's.
    o.appKey = QString(64, u'a');
    o.freshnessMs = 1'000'000'000;  // keep the road on the store: no background refresh
    return o;
}

void CacheFirstStoredMegabyte(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::SqlitePreferenceStore store(dir.filePath(u"p.sqlite"_qs));
    test::FakeService service;
    // The route hands back the same answer for any query, so the stored copy and the fetched copy
    // are identical.
    service.route("GET", u"/api/app/v1/sms/history"_qs, test::FakeResponse::json(megabyteAnswer()));
    Client client(&store, options(service.baseUrl()));
    client.userId = 1;
    client.token = u"t"_qs;
    const QString path = u"/sms/history?page=1&range=all"_qs;
    test::await(client.sendRaw("GET", path));  // stores it
    for (auto _ : state) {
        Json answer = test::await(client.sendRaw("GET", path));
        benchmark::DoNotOptimize(answer);
    }
    // Throughput counts a nominal 1,000,000 bytes per iteration, not the answer's exact dumped
    // size.
    state.SetBytesProcessed(state.iterations() * 1'000'000);
}
BENCHMARK(CacheFirstStoredMegabyte)->Unit(benchmark::kMillisecond);

void StoreMegabyteAnswer(benchmark::State& state)
{
    QTemporaryDir dir;
    platform::SqlitePreferenceStore store(dir.filePath(u"p.sqlite"_qs));
    data::OfflineCache cache(&store);
    Json answer = megabyteAnswer();
    int n = 0;
    for (auto _ : state) {
        answer["meta"]["current_page"] = ++n;  // a changed answer is written every time
        benchmark::DoNotOptimize(cache.write(1, u"/sms/history?page=1&range=all"_qs, answer));
    }
}
BENCHMARK(StoreMegabyteAnswer)->Unit(benchmark::kMillisecond);

void WarmUpTwentySixPaths(benchmark::State& state)
{
    test::FakeService service;
    test::FakeResponse slow = test::FakeResponse::json({{"ok", true}});
    slow.delayMs = 50;
    // The wildcard route makes every warm-up path answer the same small body after the 50 ms
    // delay.
    service.route("GET", u"/api/app/v1/*"_qs, slow);
    platform::MemoryPreferenceStore store;
    data::ApiClientOptions o = options(service.baseUrl());
    o.freshnessMs = 4000;
    Client client(&store, o);
    client.userId = 1;
    client.token = u"t"_qs;
    double ratio = 0;
    for (auto _ : state) {
        // Each iteration starts with its paths no longer fresh, so the prefetch goes to the
        // service instead of stopping at the previous iteration's answers.
        client.resetFreshness();
        QElapsedTimer t;
        t.start();
        test::await(client.prefetch(data::ApiClient::warmPaths()), 30'000);
        // The ideal is 26 paths at four at a time, ceil(26 / 4) = 7 rounds of 50 ms, so 350 ms;
        // for example 420 ms gives a ratio of 1.2.
        ratio = double(t.nsecsElapsed()) / 1e6 / (7 * 50.0);
    }
    state.counters["ratio_to_ideal"] = ratio;
}
BENCHMARK(WarmUpTwentySixPaths)->Unit(benchmark::kMillisecond)->Iterations(5);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
