// Every configuration reload parses the whole file again on the watcher's thread.

#include "config/config_file.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A configuration with n extra keys besides the usual ones, in the format of the extension.
std::string configuration(const std::string& extension, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        const std::string key = "KEY_" + std::to_string(i);
        if (extension == "json") {
            text += (text.empty() ? "{" : ",") + ("\"" + key + "\":\"value " + std::to_string(i) + "\"");
        } else if (extension == "yaml") {
            text += key + ": value " + std::to_string(i) + "\n";
        } else {
            text += key + " = \"value " + std::to_string(i) + "\"\n";
        }
    }
    return extension == "json" ? text + "}" : text;
}

void BM_ParseConfig(benchmark::State& state, const std::string& extension) {
    const std::string text = configuration(extension, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto document = quenda::ParseConfigText(text, extension);
        if (!document) state.SkipWithError(document.error().Text().c_str());
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_ParseConfig, json, std::string("json"))->Arg(30)->Arg(3000);
BENCHMARK_CAPTURE(BM_ParseConfig, yaml, std::string("yaml"))->Arg(30)->Arg(3000);
BENCHMARK_CAPTURE(BM_ParseConfig, toml, std::string("toml"))->Arg(30)->Arg(3000);
BENCHMARK_CAPTURE(BM_ParseConfig, hcl, std::string("hcl"))->Arg(30)->Arg(3000);

}  // namespace
