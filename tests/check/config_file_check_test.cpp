#include "check/config_file_check.hpp"

#include <gtest/gtest.h>

namespace quenda {
namespace {

using Status = CheckResult::Status;

TEST(CheckConfigurationFile, NamesTheFileReadOrSaysThatNoneWas) {
    struct Case {
        const char* name;
        ConfigFileSource source;
        std::string home;
        Status want;
        std::string detail;
    };
    const Case cases[] = {
        {"read", {"/home/ada/deployment.yaml", ""}, "", Status::Ok, "read \"/home/ada/deployment.yaml\""},
        {"there but unreadable",
         {"/etc/quenda.toml", "line 3: expected a value"},
         "",
         Status::Fail,
         "\"/etc/quenda.toml\" was not read: line 3: expected a value"},
        {"none in the home directory",
         {},
         "/home/ada",
         Status::Warn,
         "none read: no deployment.{json,toml,yaml,yml,properties,props,prop,hcl,dotenv,env,ini} in \"/home/ada\""},
        {"no home directory", {}, "", Status::Warn, "in the home directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckResult line = CheckConfigurationFile(c.source, c.home);
        EXPECT_EQ(line.label, "configuration file");
        EXPECT_EQ(line.status, c.want);
        EXPECT_NE(line.detail.find(c.detail), std::string::npos) << line.detail;
    }
}

}  // namespace
}  // namespace quenda
