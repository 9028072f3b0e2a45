#include "e2e/sandbox_tenant.hpp"

namespace quenda::e2e {

std::string Failed(const std::string& step, const testing::RunResult& result) {
    return step + " exit " + std::to_string(result.exitCode) + "\n" + result.out + result.err;
}

void RunAll(const Tenant& tenant) {
    for (const std::vector<std::string>& step :
         std::vector<std::vector<std::string>>{{"deploy-app"}, {"deploy-azure", "--create-groups"}, {"deploy-vrx"}}) {
        auto result = tenant.Quenda(step);
        ASSERT_EQ(result.exitCode, 0) << Failed(step.front(), result);
    }
}

void MakePrerequisites(const Tenant& t) {
    ASSERT_EQ(t.Az({"provider", "register", "--namespace", "Microsoft.AAD", "--wait"}).exitCode, 0);
    ASSERT_EQ(t.Az({"ad", "sp", "create", "--id", "2565bd9d-da50-47d4-8b85-4c97f669dc36"}).exitCode, 0);
    ASSERT_EQ(t.Az({"ad", "group", "create", "--display-name", "AAD DC Administrators", "--mail-nickname",
                    "AADDCAdministrators"})
                  .exitCode,
              0);
}

void MakeTemplateApp(const Tenant& t) {
    ASSERT_EQ(t.Az({"rest", "--method", "POST", "--url",
                    t.GraphBase() + "/v1.0/applicationTemplates/8adf8e6e-67b2-4cf2-a259-e3dc5476c621/instantiate",
                    "--body", R"({"displayName":")" + App + R"("})"})
                  .exitCode,
              0);
}

}  // namespace quenda::e2e
