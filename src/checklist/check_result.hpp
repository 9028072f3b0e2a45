#pragma once
// One line of the checklist: what was checked, what was found, and what to do about it.

#include <string>

namespace quenda {

struct CheckResult {
    enum class Status { Ok, Warn, Fail };
    Status status = Status::Ok;
    std::string label;   // what was checked: a setting's name or a few words ("az", "management server")
    std::string detail;  // what was found; never a secret's value
    std::string advice;  // what to do; empty when there is nothing to do
};

[[nodiscard]] inline CheckResult CheckOk(std::string label, std::string detail) {
    return {CheckResult::Status::Ok, std::move(label), std::move(detail), {}};
}
[[nodiscard]] inline CheckResult CheckWarn(std::string label, std::string detail, std::string advice) {
    return {CheckResult::Status::Warn, std::move(label), std::move(detail), std::move(advice)};
}
[[nodiscard]] inline CheckResult CheckFail(std::string label, std::string detail, std::string advice) {
    return {CheckResult::Status::Fail, std::move(label), std::move(detail), std::move(advice)};
}

}  // namespace quenda
