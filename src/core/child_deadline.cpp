#include "core/child_deadline.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

namespace quenda {

struct ChildDeadline::State {
    std::chrono::milliseconds length{0};
    // Total: the one alarm every launch shares; PerCall: none, each launch gets its own.
    std::shared_ptr<const Alarm> whole;
    // Mutex that protects firstUnanswered, which calls on several threads may note at once.
    std::mutex mutex;
    std::optional<std::string> firstUnanswered;
};

ChildDeadline ChildDeadline::PerCall(std::chrono::milliseconds each) {
    ChildDeadline deadline;
    deadline.state_ = std::make_shared<State>();
    deadline.state_->length = each;
    return deadline;
}

ChildDeadline ChildDeadline::Total(std::chrono::milliseconds total) {
    ChildDeadline deadline = PerCall(total);
    deadline.state_->whole = CurrentClock().SetAlarm(total);
    return deadline;
}

std::chrono::milliseconds ChildDeadline::Length() const { return state_ ? state_->length : std::chrono::milliseconds(0); }

std::string ChildDeadline::LengthText() const {
    const auto ms = Length().count();
    auto counted = [](long long n, const char* unit) { return fmt::format("{} {}{}", n, unit, n == 1 ? "" : "s"); };
    if (ms != 0 && ms % 60'000 == 0) return counted(ms / 60'000, "minute");
    if (ms % 1'000 == 0) return counted(ms / 1'000, "second");
    return counted(ms, "millisecond");
}

std::shared_ptr<const Alarm> ChildDeadline::ForLaunch() const {
    if (!state_) return nullptr;
    if (state_->whole) return state_->whole;
    return CurrentClock().SetAlarm(state_->length);
}

bool ChildDeadline::Due() const { return state_ && state_->whole && state_->whole->Due(); }

std::chrono::milliseconds ChildDeadline::Left() const {
    if (!state_) return std::chrono::milliseconds::max();
    return state_->whole ? state_->whole->Left() : state_->length;
}

std::optional<std::string> ChildDeadline::FirstUnanswered() const {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    return state_->firstUnanswered;
}

void ChildDeadline::NoteUnanswered(std::string call) const {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    if (!state_->firstUnanswered) state_->firstUnanswered = std::move(call);
}

std::string CallName(const ProcessLaunch& launch) {
    std::string name = launch.program;
    for (const std::string& word : launch.args) {
        if (word.empty() || word.starts_with('-')) break;
        name += ' ';
        name += word;
    }
    return name;
}

ProcessOutcome RunWithin(ProcessLaunch launch, const ChildDeadline& deadline) {
    launch.deadline = deadline.ForLaunch();
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (outcome.timedOut && !outcome.interrupted) deadline.NoteUnanswered(CallName(launch));
    return outcome;
}

}  // namespace quenda
