// Record benchmarks: SmsCount on a 918-character text (the count runs on every
// keystroke of a message field), and reading a 1 MB message-history answer into
// HistoryPage. Each figure has a baseline in the same run, so the results read as
// ratios: SmsCount against a bare code-point walk over the same text, and the record
// read against nlohmann's own parse of the same answer.

#include "data/sms.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <string>

using namespace vornix::data;

namespace {

// 918 characters: GSM-7 text with extension characters (987 counted: 7 parts of 153).
QString gsmText918() {
    const QString unit = QStringLiteral("Your OTP is 482913. Valid 5 min {ref} ~ ");
    QString t;
    while (t.size() < 918) t += unit;
    t.truncate(918);
    return t;
}

// 918 code points of Unicode text, with emoji (outside the BMP) mixed in.
QString unicodeText918() {
    const QString unit = QString::fromUtf8("\u0D85\u0DBA\u0DD4\u0DB6\u0DDD\u0DC0\u0DB1\U0001F600 ");
    QString t;
    qsizetype cps = 0;
    while (cps < 918) {
        for (const char32_t cp : unit.toUcs4()) {
            if (cps == 918) break;
            t += QString::fromUcs4(&cp, 1);
            ++cps;
        }
    }
    return t;
}

qint64 codePointWalk(QStringView text) {
    qint64 n = 0;
    const QChar* p = text.data();
    const QChar* end = p + text.size();
    while (p < end) {
        p += (p->isHighSurrogate() && p + 1 < end && p[1].isLowSurrogate()) ? 2 : 1;
        ++n;
    }
    return n;
}

void BM_SmsCount_Gsm918(benchmark::State& state) {
    const QString text = gsmText918();
    for (auto _ : state) benchmark::DoNotOptimize(SmsCount::of(text));
    state.counters["parts"] = double(SmsCount::of(text).parts);
    state.SetItemsProcessed(state.iterations() * 918);
}

void BM_SmsCount_Unicode918(benchmark::State& state) {
    const QString text = unicodeText918();
    for (auto _ : state) benchmark::DoNotOptimize(SmsCount::of(text));
    state.counters["parts"] = double(SmsCount::of(text).parts);
    state.SetItemsProcessed(state.iterations() * 918);
}

void BM_Baseline_CodePointWalk918(benchmark::State& state) {
    const QString text = gsmText918();
    for (auto _ : state) benchmark::DoNotOptimize(codePointWalk(text));
    state.SetItemsProcessed(state.iterations() * 918);
}

// A message-history answer of at least 1 MB, shaped like the service's.
std::string historyAnswer() {
    Json rows = Json::array();
    std::string text;
    int i = 0;
    Json answer;
    do {
        for (int k = 0; k < 200; ++k, ++i) {
            Json row = Json::object();
            row["ref_id"] = "REF" + std::to_string(100000 + i);
            row["phone_number"] = 94770000000LL + i;
            row["sender_id"] = (i % 3) ? "ACME" : "ACMEPROMO";
            row["cost"] = (i % 2) ? Json(0.85) : Json("1.70");
            row["levy_amount"] = 0.05;
            row["prev_balance"] = 10000.0 - i * 0.85;
            row["after_balance"] = std::to_string(10000.0 - (i + 1) * 0.85);
            row["status"] = (i % 5) ? "Delivered" : "Failed";
            row["final_status_time"] = 1772360100 + i;
            row["last_error"] = (i % 5) ? Json(nullptr) : Json("Handset unreachable");
            row["created_at"] = "2026-03-01 10:15:00";
            row["message"] = "Your OTP is 482913. It is valid for five minutes. Do not share it.";
            rows.push_back(std::move(row));
        }
        answer = Json::object();
        answer["data"] = rows;
        answer["meta"] = {{"page", 1}, {"last_page", 40}, {"total", 200000}};
        answer["summary"] = {{"messages", 200000},
                             {"counts", {{"Delivered", 160000}, {"Failed", 40000}}},
                             {"awaiting", 12},
                             {"delivery_rate", 80.0},
                             {"total_cost", 170000.0}};
        text = answer.dump();
    } while (text.size() < 1024 * 1024);
    return text;
}

const std::string& history1MB() {
    static const std::string text = historyAnswer();
    return text;
}

void BM_HistoryPage_ParseAndRead1MB(benchmark::State& state) {
    const std::string& text = history1MB();
    for (auto _ : state) {
        const Json decoded = Json::parse(text);
        benchmark::DoNotOptimize(HistoryPage::fromJson(decoded));
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
    state.counters["rows"] = double(HistoryPage::fromJson(Json::parse(text)).rows.size());
}

void BM_HistoryPage_ReadDecoded1MB(benchmark::State& state) {
    const std::string& text = history1MB();
    const Json decoded = Json::parse(text);
    for (auto _ : state) benchmark::DoNotOptimize(HistoryPage::fromJson(decoded));
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

void BM_Baseline_JsonParse1MB(benchmark::State& state) {
    const std::string& text = history1MB();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

} // namespace

BENCHMARK(BM_SmsCount_Gsm918);
BENCHMARK(BM_SmsCount_Unicode918);
BENCHMARK(BM_Baseline_CodePointWalk918);
BENCHMARK(BM_HistoryPage_ParseAndRead1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryPage_ReadDecoded1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Baseline_JsonParse1MB)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
