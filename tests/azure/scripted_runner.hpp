#pragma once
// A ProcessRunner for the azure tests: records every launch it is given and answers from a
// script, one outcome per call. Installed for the lifetime of the object.

#include "core/process_runner.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace quenda::testing {

[[nodiscard]] inline ProcessOutcome Exited(int code, std::string out = {}, std::string err = {}) {
    ProcessOutcome outcome;
    outcome.started = true;
    outcome.exitCode = code;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
    return outcome;
}

[[nodiscard]] inline ProcessOutcome NotStarted(std::string why) {
    ProcessOutcome outcome;
    outcome.startError = std::move(why);
    return outcome;
}

class ScriptedRunner final : public ProcessRunner {
public:
    explicit ScriptedRunner(std::deque<ProcessOutcome> answers = {}) : answers_(std::move(answers)) {
        SetProcessRunnerForTest(this);
    }
    ~ScriptedRunner() override { SetProcessRunnerForTest(nullptr); }
    ScriptedRunner(const ScriptedRunner&) = delete;
    ScriptedRunner& operator=(const ScriptedRunner&) = delete;

    void Answer(ProcessOutcome outcome) { answers_.push_back(std::move(outcome)); }

    ProcessOutcome Run(const ProcessLaunch& launch) override {
        calls_.push_back(launch);
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected run of " << launch.program << " (call " << calls_.size() << ")";
            return Exited(99, {}, "scripted runner: no answer left\n");
        }
        ProcessOutcome next = std::move(answers_.front());
        answers_.pop_front();
        return next;
    }

    [[nodiscard]] const std::vector<ProcessLaunch>& Calls() const { return calls_; }
    // The argument lists of all calls, in order.
    [[nodiscard]] std::vector<std::vector<std::string>> Args() const {
        std::vector<std::vector<std::string>> all;
        for (const auto& launch : calls_) all.push_back(launch.args);
        return all;
    }
    [[nodiscard]] size_t AnswersLeft() const { return answers_.size(); }

private:
    std::deque<ProcessOutcome> answers_;
    std::vector<ProcessLaunch> calls_;
};

}  // namespace quenda::testing
