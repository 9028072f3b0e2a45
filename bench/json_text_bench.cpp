// JSON text and log lines are written for every request body and every log line; a base64
// PFX (a few kilobytes) is the longest string that goes through them.

#include "base/json_text.hpp"
#include "core/log_format.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_JsonQuoteBase64Pfx(benchmark::State& state) {
    std::string pfx;
    for (int i = 0; pfx.size() < 6000; ++i) pfx += "MIIQ" + std::to_string(i) + "+/AbCdEf==";
    for (auto _ : state) benchmark::DoNotOptimize(quenda::JsonQuote(pfx));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pfx.size()));
}
BENCHMARK(BM_JsonQuoteBase64Pfx);

void BM_JsonQuoteMixedText(benchmark::State& state) {
    const std::string text = "caf\xC3\xA9 <tag> & \"quote\" \\ line\nsep\xE2\x80\xA8 bad\xff end";
    for (auto _ : state) benchmark::DoNotOptimize(quenda::JsonQuote(text));
}
BENCHMARK(BM_JsonQuoteMixedText);

void BM_TextLogLine(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            quenda::TextLogLine(quenda::LogLevel::Info, "deployment is running, 42 operations done", "2026-12-16T01:11:34Z"));
    }
}
BENCHMARK(BM_TextLogLine);

}  // namespace
