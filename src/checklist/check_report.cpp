#include "checklist/check_report.hpp"

#include "base/ascii_case.hpp"
#include "core/std_streams.hpp"
#include "base/json_text.hpp"
#include "base/line_text.hpp"

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace quenda {
namespace {

[[nodiscard]] const char* textStatus(CheckResult::Status status) {
    switch (status) {
        case CheckResult::Status::Ok: return "ok  ";
        case CheckResult::Status::Warn: return "warn";
        case CheckResult::Status::Fail: return "FAIL";
    }
    return "FAIL";
}

[[nodiscard]] const char* jsonStatus(CheckResult::Status status) {
    switch (status) {
        case CheckResult::Status::Ok: return "ok";
        case CheckResult::Status::Warn: return "warn";
        case CheckResult::Status::Fail: return "fail";
    }
    return "fail";
}

}  // namespace

std::string CheckReportText(std::span<const CheckResult> results) {
    // Labels, details and advice carry what az, Azure and the management server answered: shown
    // escaped, such text can neither add a line of its own nor steer the terminal.
    std::vector<std::string> labels;
    std::size_t width = 0;
    for (const CheckResult& result : results) {
        labels.push_back(EscapedForLine(result.label));
        width = std::max(width, labels.back().size());
    }
    std::string text;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const CheckResult& result = results[i];
        text += textStatus(result.status);
        text += ' ';
        text += labels[i];
        if (!result.detail.empty()) {
            text.append(width - labels[i].size() + 2, ' ');
            text += EscapedForLine(result.detail);
        }
        if (!result.advice.empty()) text += " : " + EscapedForLine(result.advice);
        text += '\n';
    }
    return text;
}

std::string CheckReportJson(std::span<const CheckResult> results) {
    std::string list = "[";
    for (const CheckResult& result : results) {
        if (list.size() > 1) list += ',';
        list += JsonObjectWriter()
                    .String("status", jsonStatus(result.status))
                    .String("check", result.label)  // the printed name, which scripts read
                    .String("detail", result.detail)
                    .String("advice", result.advice)
                    .Finish();
    }
    list += ']';
    return JsonObjectWriter().Raw("checks", list).Int("failed", FailedChecks(results)).Finish() + "\n";
}

int FailedChecks(std::span<const CheckResult> results) {
    return static_cast<int>(std::ranges::count(results, CheckResult::Status::Fail, &CheckResult::status));
}

std::expected<ChecklistForm, EarlyEnd> ChecklistFormNamed(const std::string& output) {
    // "JSON" is what the form is called in prose, so a user writes it so.
    const std::string form = AsciiLower(output);
    if (form == "text") return ChecklistForm::Text;
    if (form == "json") return ChecklistForm::Json;
    return PlainFatal("--output must be text or json, not " + JsonQuote(output));
}

WorkflowEnd PrintChecklist(std::span<const CheckResult> results, ChecklistForm form) {
    const std::string text = form == ChecklistForm::Json ? CheckReportJson(results) : CheckReportText(results);
    // A checklist nobody received says nothing was checked: a script must not read success.
    if (int error = WriteAll(STDOUT_FILENO, text); error != 0) {
        ReportStdoutWriteFailure(error);
        return std::unexpected(EarlyEnd::ExitStatus(1));
    }
    if (FailedChecks(results) > 0) return std::unexpected(EarlyEnd::ExitStatus(1));
    return {};
}

}  // namespace quenda
