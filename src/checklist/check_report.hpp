#pragma once
// The checklist as it is printed: aligned lines for people, or one JSON document for scripts.

#include "checklist/check_result.hpp"
#include "core/early_end.hpp"

#include <expected>
#include <span>
#include <string>

namespace quenda {

// One line a result: the status word ("ok", "warn", "FAIL") padded to four, the label padded to
// the longest label's width, what was found and, after " : ", what to do. Control characters
// and line breaks in any of the three are shown escaped (EscapedForLine): one check, one line.
[[nodiscard]] std::string CheckReportText(std::span<const CheckResult> results);

// {"checks":[{"status":"ok|warn|fail","check":...,"detail":...,"advice":...},...],"failed":N}
// and a line feed.
[[nodiscard]] std::string CheckReportJson(std::span<const CheckResult> results);

[[nodiscard]] int FailedChecks(std::span<const CheckResult> results);

enum class ChecklistForm { Text, Json };

// The form an --output setting names: "text" or "json", in any case; anything else is the run's
// one fatal line.
[[nodiscard]] std::expected<ChecklistForm, EarlyEnd> ChecklistFormNamed(const std::string& output);

// Writes the checklist on standard output in that form; exit status 1, with nothing more
// written, when a check failed. When standard output cannot be written, the write-failure line
// goes to standard error and the exit status is 1 too.
[[nodiscard]] WorkflowEnd PrintChecklist(std::span<const CheckResult> results, ChecklistForm form);

}  // namespace quenda
