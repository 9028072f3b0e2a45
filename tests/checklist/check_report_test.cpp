#include "checklist/check_report.hpp"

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
