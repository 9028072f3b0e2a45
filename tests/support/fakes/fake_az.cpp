#include "support/fakes/fake_az.hpp"
#include "support/binaries/build_paths.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quenda::testing {

FakeAzScenario::FakeAzScenario(const std::vector<FakeAzStep>& steps) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& step : steps) {
        nlohmann::json s = {{"stdout", step.out}, {"stderr", step.err}, {"exit", step.exitCode}};
        if (step.args) s["args"] = *step.args;
        list.push_back(std::move(s));
    }
    scenario_ = dir_.Write("scenario.json", list.dump());
    log_ = dir_.Path() / "calls.jsonl";
}

void FakeAzScenario::SignalParentAt(std::size_t step, const std::string& signal) {
    std::ifstream in(scenario_, std::ios::binary);
    nlohmann::json list = nlohmann::json::parse(in);
    list.at(step)["signal"] = signal;
    std::ofstream(scenario_, std::ios::binary | std::ios::trunc) << list.dump();
}

std::string FakeAzScenario::BinDir() { return FakeToolsDir(); }

std::map<std::string, std::string> FakeAzScenario::Environment(const std::string& restOfPath) const {
    std::string path = BinDir();
    if (!restOfPath.empty()) path += ":" + restOfPath;
    return {{"PATH", path}, {"FAKE_AZ_SCENARIO", scenario_.string()}, {"FAKE_AZ_LOG", log_.string()}};
}

std::vector<FakeAzCall> FakeAzScenario::Calls() const {
    std::vector<FakeAzCall> calls;
    std::ifstream in(log_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        auto record = nlohmann::json::parse(line);
        calls.push_back({record.at("args").get<std::vector<std::string>>(), record.at("stdin").get<std::string>(),
                         record.at("env").get<std::vector<std::string>>(), record.value("pid", 0),
                         record.value("ppid", 0)});
    }
    return calls;
}

std::vector<std::vector<std::string>> FakeAzScenario::CallArgs() const {
    std::vector<std::vector<std::string>> all;
    for (auto& call : Calls()) all.push_back(std::move(call.args));
    return all;
}

ScopedFakeAz::ScopedFakeAz(const FakeAzScenario& scenario)
    : path_("PATH", scenario.Environment().at("PATH")),
      scenario_("FAKE_AZ_SCENARIO", scenario.ScenarioPath().string()),
      log_("FAKE_AZ_LOG", scenario.LogPath().string()) {}

}  // namespace quenda::testing
