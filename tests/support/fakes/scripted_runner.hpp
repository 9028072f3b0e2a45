#pragma once
// A ProcessRunner for tests: records every launch it is given and answers from a script.
// Installed for the lifetime of the object. Safe to call from several threads at once (a
// watcher thread and the main thread both running az); join them before it goes away.

#include "core/process_runner.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <condition_variable>
#include <string>
#include <vector>

namespace quenda::testing {

[[nodiscard]] ProcessOutcome Exited(int code, std::string out = {}, std::string err = {});
[[nodiscard]] ProcessOutcome NotStarted(std::string why);
// As the real runner reports a child it ended at the launch's deadline (one that ended on the SIGTERM).
[[nodiscard]] ProcessOutcome TimedOut(std::string out = {});
// As it reports a child whose standard output passed the cap: out holds the first `kept` bytes.
[[nodiscard]] ProcessOutcome OutputTooLarge(std::size_t kept);

// Accepts the launches whose arguments begin with prefix (the program is not looked at).
[[nodiscard]] std::function<bool(const ProcessLaunch&)> ArgsStartWith(std::vector<std::string> prefix);

class ScriptedRunner final : public ProcessRunner {
public:
    using Match = std::function<bool(const ProcessLaunch&)>;
    // Makes the outcome when the call comes; runs outside the runner's lock, so it may block
    // (for a test to hold one thread's call while another thread goes on).
    using Respond = std::function<ProcessOutcome(const ProcessLaunch&)>;
    static constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

    explicit ScriptedRunner(std::deque<ProcessOutcome> answers = {});
    ~ScriptedRunner() override;
    ScriptedRunner(const ScriptedRunner&) = delete;
    ScriptedRunner& operator=(const ScriptedRunner&) = delete;

    // Appends an answer to the ordered queue: each call that no rule takes gets the next one.
    void Answer(ProcessOutcome outcome);
    // Adds a rule, looked at before the ordered queue: the first rule (in the order they were
    // added) that accepts a call and has answers left gives the outcome, at most `times` times.
    void AnswerWhen(Match match, ProcessOutcome outcome, std::size_t times = Unlimited);
    void AnswerWhen(std::vector<std::string> argsPrefix, ProcessOutcome outcome, std::size_t times = Unlimited);
    void AnswerWhen(Match match, Respond respond, std::size_t times = Unlimited);

    ProcessOutcome Run(const ProcessLaunch& launch) override;

    // Copies, taken under the lock, of every launch so far, in the order the calls came.
    [[nodiscard]] std::vector<ProcessLaunch> Calls() const;
    // The argument lists of all calls, in order.
    [[nodiscard]] std::vector<std::vector<std::string>> Args() const;
    // Answers left in the ordered queue (rules not counted).
    [[nodiscard]] std::size_t AnswersLeft() const;
    // Waits until at least count calls have come; false when they have not within ten seconds.
    [[nodiscard]] bool WaitForCalls(std::size_t count) const;

private:
    struct Rule {
        Match match;
        Respond respond;
        std::size_t left;
    };

    // Mutex that protects answers_, rules_ and calls_; it is not held while a rule responds.
    mutable std::mutex mutex_;
    mutable std::condition_variable called_;
    std::deque<ProcessOutcome> answers_;
    std::vector<Rule> rules_;
    std::vector<ProcessLaunch> calls_;
};

}  // namespace quenda::testing
