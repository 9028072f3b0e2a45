#pragma once
// One line of the checklist: what was checked, what was found, and what to do about it.

#include <string>

namespace quenda {

struct CheckResult {
    enum class Status { Ok, Warn, Fail };
    Status status = Status::Ok;
    std::string check;   // what was checked, a setting's name or a short label
    std::string detail;  // what was found; never a secret's value
    std::string advice;  // what to do; empty when there is nothing to do
};

[[nodiscard]] inline CheckResult CheckOk(std::string check, std::string detail) {
    return {CheckResult::Status::Ok, std::move(check), std::move(detail), {}};
}
[[nodiscard]] inline CheckResult CheckWarn(std::string check, std::string detail, std::string advice) {
    return {CheckResult::Status::Warn, std::move(check), std::move(detail), std::move(advice)};
}
[[nodiscard]] inline CheckResult CheckFail(std::string check, std::string detail, std::string advice) {
    return {CheckResult::Status::Fail, std::move(check), std::move(detail), std::move(advice)};
}

}  // namespace quenda
