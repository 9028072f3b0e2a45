#include "checklist/check_report.hpp"

#include "support/fixtures/output/captured_stream.hpp"
#include "support/fixtures/output/unwritable_stream.hpp"

#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace quenda {
namespace {

const std::vector<CheckResult> Mixed = {
    CheckOk("DOMAIN_NAME", "\"aadds.example.com\" is a DNS name"),
    CheckWarn("PFX expiry", "expires on 2027-01-20", "make a new one"),
    CheckFail("a longer check name", "it lies outside", "choose another"),
    CheckFail("no detail", "", ""),
};

TEST(CheckReportText, StatusWordThenAlignedDetailThenAdvice) {
    EXPECT_EQ(CheckReportText(Mixed),
              "ok   DOMAIN_NAME          \"aadds.example.com\" is a DNS name\n"
              "warn PFX expiry           expires on 2027-01-20 : make a new one\n"
              "FAIL a longer check name  it lies outside : choose another\n"
              "FAIL no detail\n");
    EXPECT_EQ(CheckReportText({}), "");
}

// az's release, Azure's values and a server's words reach the lines: a line feed there once
// printed a forged "ok" line, and an escape sequence reached the terminal.
TEST(CheckReportText, OutsideTextStaysOnItsOwnLineAndCannotSteerTheTerminal) {
    const std::vector<CheckResult> forged = {
        CheckOk("az", "azure-cli 2.61.0\nok   az sign-in   tenant forged"),
        CheckWarn("AZ_CLI\x1b[2J", "\x1b]0;owned\x07 graph", "set it\r\n"),
        CheckOk("DOMAIN_NAME", "fine"),
    };
    EXPECT_EQ(CheckReportText(forged),
              "ok   az             azure-cli 2.61.0\\nok   az sign-in   tenant forged\n"
              "warn AZ_CLI\\x1b[2J  \\x1b]0;owned\\x07 graph : set it\\r\\n\n"
              "ok   DOMAIN_NAME    fine\n");
    // The JSON form keeps the text as it came, escaped by JSON's rules.
    const auto document = nlohmann::json::parse(CheckReportJson(forged));
    EXPECT_EQ(document["checks"][0]["detail"], forged[0].detail);
    EXPECT_EQ(document["checks"][1]["check"], forged[1].label);
}

// A checklist that reached nobody is no success, in either form, whatever its lines say.
TEST(PrintChecklist, AnOutputThatCannotBeWrittenEndsWithOneAndSaysSo) {
    const std::vector<CheckResult> allOk = {CheckOk("DOMAIN_NAME", "fine")};
    struct Case {
        testing::Unwritable how;
        const char* wantError;
    };
    const Case cases[] = {
        {testing::Unwritable::Full, "Failed to write to standard output, No space left on device\n"},
        {testing::Unwritable::ReaderGone, "Failed to write to standard output, Broken pipe\n"},
        {testing::Unwritable::Closed, "Failed to write to standard output, Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        for (ChecklistForm form : {ChecklistForm::Text, ChecklistForm::Json}) {
            SCOPED_TRACE(testing::UnwritableName(c.how));
            testing::CapturedStream err(STDERR_FILENO);
            testing::UnwritableStream out(STDOUT_FILENO, c.how);
            WorkflowEnd end = PrintChecklist(allOk, form);
            out.Restore();
            const std::string said = err.Restore();

            ASSERT_FALSE(end.has_value());
            EXPECT_EQ(end.error().logger, EarlyEnd::Logger::None);
            EXPECT_EQ(end.error().exitStatus, 1);
            EXPECT_EQ(said, c.wantError);
        }
    }
}

TEST(CheckReportJson, OneDocumentWithEveryResultAndTheFailedCount) {
    const std::string text = CheckReportJson(Mixed);
    ASSERT_TRUE(text.ends_with("}\n"));
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    const auto document = nlohmann::json::parse(text);
    EXPECT_EQ(document.at("failed"), 2);
    ASSERT_EQ(document.at("checks").size(), Mixed.size());
    EXPECT_EQ(document["checks"][0],
              (nlohmann::json{{"status", "ok"},
                              {"check", "DOMAIN_NAME"},
                              {"detail", "\"aadds.example.com\" is a DNS name"},
                              {"advice", ""}}));
    EXPECT_EQ(document["checks"][1]["status"], "warn");
    EXPECT_EQ(document["checks"][2]["status"], "fail");
    // Members in the order the document promises them.
    EXPECT_LT(text.find("\"status\""), text.find("\"check\""));
    EXPECT_LT(text.find("\"detail\""), text.find("\"advice\""));
    EXPECT_EQ(nlohmann::json::parse(CheckReportJson({})), (nlohmann::json{{"checks", nlohmann::json::array()}, {"failed", 0}}));
}

TEST(ChecklistFormNamed, TextOrJsonInAnyCase) {
    struct Case {
        const char* output;
        std::optional<ChecklistForm> want;  // none: the run's fatal line
    };
    const Case cases[] = {
        {"text", ChecklistForm::Text}, {"TEXT", ChecklistForm::Text}, {"json", ChecklistForm::Json},
        {"JSON", ChecklistForm::Json}, {"Json", ChecklistForm::Json}, {"xml", std::nullopt},
        {"json ", std::nullopt},       {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        auto form = ChecklistFormNamed(c.output);
        if (c.want) {
            ASSERT_TRUE(form) << form.error().message;
            EXPECT_EQ(*form, *c.want);
        } else {
            ASSERT_FALSE(form);
            EXPECT_EQ(form.error().logger, EarlyEnd::Logger::Plain);
            EXPECT_EQ(form.error().message, "--output must be text or json, not \"" + std::string(c.output) + "\"");
        }
    }
}

}  // namespace
}  // namespace quenda
