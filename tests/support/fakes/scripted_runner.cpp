#include "support/fakes/scripted_runner.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <utility>

namespace quenda::testing {

ProcessOutcome Exited(int code, std::string out, std::string err) {
    ProcessOutcome outcome;
    outcome.started = true;
    outcome.exitCode = code;
    outcome.out = std::move(out);
    outcome.err = std::move(err);
    return outcome;
}

ProcessOutcome NotStarted(std::string why) {
    ProcessOutcome outcome;
    outcome.startError = std::move(why);
    return outcome;
}

ProcessOutcome TimedOut(std::string out) {
    ProcessOutcome outcome;
    outcome.started = true;
    outcome.timedOut = true;
    outcome.termSignal = SIGTERM;
    outcome.out = std::move(out);
    return outcome;
}

ProcessOutcome OutputTooLarge(std::size_t kept) {
    ProcessOutcome outcome;
    outcome.started = true;
    outcome.outputTooLarge = true;
    outcome.termSignal = SIGPIPE;
    outcome.out.assign(kept, 'x');
    return outcome;
}

std::function<bool(const ProcessLaunch&)> ArgsStartWith(std::vector<std::string> prefix) {
    return [prefix = std::move(prefix)](const ProcessLaunch& launch) {
        return launch.args.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), launch.args.begin());
    };
}

ScriptedRunner::ScriptedRunner(std::deque<ProcessOutcome> answers) : answers_(std::move(answers)) {
    SetProcessRunnerForTest(this);
}

ScriptedRunner::~ScriptedRunner() { SetProcessRunnerForTest(nullptr); }

void ScriptedRunner::Answer(ProcessOutcome outcome) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(outcome));
}

void ScriptedRunner::AnswerWhen(Match match, ProcessOutcome outcome, std::size_t times) {
    AnswerWhen(std::move(match), [outcome = std::move(outcome)](const ProcessLaunch&) { return outcome; }, times);
}

void ScriptedRunner::AnswerWhen(std::vector<std::string> argsPrefix, ProcessOutcome outcome, std::size_t times) {
    AnswerWhen(ArgsStartWith(std::move(argsPrefix)), std::move(outcome), times);
}

void ScriptedRunner::AnswerWhen(Match match, Respond respond, std::size_t times) {
    std::lock_guard lock(mutex_);
    rules_.push_back({std::move(match), std::move(respond), times});
}

ProcessOutcome ScriptedRunner::Run(const ProcessLaunch& launch) {
    Respond respond;
    ProcessOutcome next;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(launch);
        called_.notify_all();
        for (auto& rule : rules_) {
            if (rule.left == 0 || !rule.match(launch)) continue;
            if (rule.left != Unlimited) --rule.left;
            respond = rule.respond;
            break;
        }
        if (!respond) {
            if (answers_.empty()) {
                ADD_FAILURE() << "unexpected run of " << launch.program << " (call " << calls_.size() << ")";
                return Exited(99, {}, "scripted runner: no answer left\n");
            }
            next = std::move(answers_.front());
            answers_.pop_front();
        }
    }
    return respond ? respond(launch) : next;
}

std::vector<ProcessLaunch> ScriptedRunner::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::vector<std::string>> ScriptedRunner::Args() const {
    std::lock_guard lock(mutex_);
    std::vector<std::vector<std::string>> all;
    for (const auto& launch : calls_) all.push_back(launch.args);
    return all;
}

std::size_t ScriptedRunner::AnswersLeft() const {
    std::lock_guard lock(mutex_);
    return answers_.size();
}

bool ScriptedRunner::WaitForCalls(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
}

}  // namespace quenda::testing
