#pragma once
// A tenant of the stateful sandbox for the end-to-end tests that run quenda as an administrator
// would against today's Azure: the sandbox's az, its Graph stand-in and management server, all
// in the graph dialect, and a configuration naming them.

#include "server/vrx_server.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenda::e2e {

namespace fs = std::filesystem;
using nlohmann::json;

inline const std::string App = "VRX Sandbox App";
inline const std::string Admin = "admin@sandbox.onmicrosoft.com";
inline const std::string AdminPassword = "sandbox-only-password";
inline const std::string AccessKey = "sandbox-access-key";
inline const std::string Domain = "aadds.sandbox.example";
inline const char* const RoleGroups[] = {"Operator", "Editor",  "Reports Manager", "Superuser",  "Owner",
                                  "NSX Role", "Viewer", "Monitor",         "Logs Viewer"};

// A tenant of the sandbox's az, its Graph stand-in and management server, all in the graph
// dialect, and a configuration naming them; the administrator signed in to az beforehand.
class Tenant {
public:
    // graphLag: how the Graph stand-in catches up and sheds load (graph_stand_in.hpp).
    explicit Tenant(bool graphForbidden = false, sandbox::GraphLag graphLag = {})
        : server_(serverOptions(dir_.Path().string(), graphForbidden, graphLag)) {
        fs::create_directory(home());
        fs::create_directory(dir_.Path() / "parameters");
        templatePath_ = (fs::path(testing::SourceDir()) / "share/quenda/templates/aadds-ldaps.json").string();
        writeConfig();
        EXPECT_EQ(Az({"login", "-u", Admin, "-p", AdminPassword, "--output", "none"}).exitCode, 0);
    }

    [[nodiscard]] fs::path home() const { return dir_.Path() / "home"; }
    [[nodiscard]] fs::path Dir() const { return dir_.Path(); }

    // A variable every later run of quenda and az gets (the sandbox's steering, a setting).
    void SetVariable(const std::string& name, const std::string& value) { extra_[name] = value; }
    void UnsetVariable(const std::string& name) { extra_.erase(name); }

    // A configuration that names neither AZ_CLI_DIALECT nor AZURE_LOGIN_MODE: quenda's defaults
    // decide, as for a new administrator.
    void LeaveAzSettingsToDefaults() {
        azSettings_ = false;
        writeConfig();
    }
    // A setting of the configuration file, for a value the environment cannot give (an empty
    // one); a null value removes the key.
    void SetSetting(const std::string& key, json value) {
        settings_[key] = std::move(value);
        writeConfig();
    }
    // No configuration file at all: every setting from the environment and the defaults.
    void RemoveConfigFile() const { fs::remove(home() / "deployment.json"); }

    // The template under another name, for the deployment's name to come from.
    void UseTemplateNamed(const std::string& name) {
        const fs::path copy = dir_.Path() / name;
        fs::copy_file(templatePath_, copy);
        templatePath_ = copy.string();
        writeConfig();
    }

    // A run of quenda against this tenant, for a caller that starts it another way.
    [[nodiscard]] testing::RunRequest QuendaRequest(std::vector<std::string> args) const {
        return {testing::FastQuendaBinary(), std::move(args), environment(), true, ""};
    }
    [[nodiscard]] testing::RunResult Quenda(std::vector<std::string> args) const {
        return testing::RunBinary(QuendaRequest(std::move(args)));
    }
    [[nodiscard]] testing::RunResult Az(std::vector<std::string> args) const {
        return testing::RunBinary({testing::FakeToolsDir() + "/az", std::move(args), environment(), true, ""});
    }

    [[nodiscard]] json TenantFile() const {
        std::ifstream in(dir_.Path() / "azure.json");
        return json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    }
    [[nodiscard]] json Server() const { return server_.State(); }
    // What Azure holds and az would not make (an id of another shape), written into the tenant.
    void EditTenantFile(const std::function<void(json&)>& edit) const {
        json tenant = TenantFile();
        ASSERT_TRUE(tenant.is_object());
        edit(tenant);
        std::ofstream(dir_.Path() / "azure.json") << tenant.dump(2);
    }
    // Method and target of each synchronization request the Graph stand-in was sent.
    [[nodiscard]] std::vector<std::string> SynchronizationRequests() const {
        std::vector<std::string> sent;
        for (const auto& request : server_.Requests()) {
            if (request.target.find("synchronization") != std::string::npos) {
                sent.push_back(request.method + " " + request.target);
            }
        }
        return sent;
    }
    // The argument lists of every az call so far, the tests' own and quenda's, in order.
    [[nodiscard]] std::vector<std::vector<std::string>> AzCalls() const {
        std::vector<std::vector<std::string>> calls;
        std::ifstream in(dir_.Path() / "az-calls.jsonl");
        for (std::string line; std::getline(in, line);) calls.push_back(json::parse(line).at("argv"));
        return calls;
    }
    [[nodiscard]] std::string GraphBase() const { return "http://127.0.0.1:" + std::to_string(server_.Port()); }

    // The objects of one of the tenant's lists with that display name.
    [[nodiscard]] std::vector<json> Named(const char* list, const std::string& name) const {
        std::vector<json> found;
        for (const auto& element : TenantFile().value(list, json::array())) {
            if (element.value("displayName", "") == name) found.push_back(element);
        }
        return found;
    }

private:
    // The management server and Graph stand-in of today, over this tenant's folder.
    static sandbox::VrxServerOptions serverOptions(const std::string& azureDir, bool graphForbidden,
                                                   sandbox::GraphLag graphLag) {
        sandbox::VrxServerOptions options;
        options.mode = sandbox::VrxMode::Stateful;
        options.accessKey = AccessKey;
        options.azureDir = azureDir;
        options.dialect = sandbox::Dialect::Graph;
        options.graphForbidden = graphForbidden;
        options.graphLag = graphLag;
        return options;
    }

    void writeConfig() const {
        const testing::ConfigValues run = {
            {"AZURE_ADMIN_LOGIN_NAME", Admin},
            {"AZURE_ADMIN_LOGIN_PASSWORD", AdminPassword},
            {"AZ_CLI_DIALECT", "graph"},
            {"AZURE_LOGIN_MODE", "session"},
            {"APP_NAME", App},
            {"app.url", "https://203.0.113.9/"},
            {"DOMAIN_NAME", Domain},
            {"DEPLOYMENT_TEMPLATE", templatePath_},
            {"SCIM_TEMPLATE", (fs::path(testing::SourceDir()) / "share/quenda/templates/scim-schema.json").string()},
            {"PARAMETERS_PATH", (dir_.Path() / "parameters").string()},
            {"GRAPH_BASE_ADDRESS", GraphBase()},
            {"VRX.IP_ADDRESS", "127.0.0.1"},
            {"VRX.PORT", std::to_string(server_.Port())},
            {"VRX.KEY", AccessKey},
        };
        testing::ConfigValues values = testing::WithOverrides(testing::SampleConfig(run), settings_);
        if (!azSettings_) {
            values = testing::WithOverrides(values, {{"AZ_CLI_DIALECT", nullptr}, {"AZURE_LOGIN_MODE", nullptr}});
        }
        std::ofstream(home() / "deployment.json") << testing::ConfigJsonText(values);
    }

    [[nodiscard]] std::map<std::string, std::optional<std::string>> environment() const {
        std::map<std::string, std::optional<std::string>> variables = {{"HOME", home().string()},
                {"PATH", testing::FakeToolsDir() + ":/usr/bin:/bin"},
                {"QUENDA_SANDBOX_DIR", dir_.Path().string()},
                {"QUENDA_SANDBOX_DIALECT", "graph"},
                {"LANG", "C.UTF-8"}};
        for (const auto& [name, value] : extra_) variables[name] = value;
        return variables;
    }

    testing::TempDir dir_;
    sandbox::VrxServer server_;
    std::string templatePath_;
    bool azSettings_ = true;
    std::map<std::string, std::string> extra_;
    testing::ConfigValues settings_;
};

// "<step> exit N" and what it wrote, for an assertion's message.
[[nodiscard]] std::string Failed(const std::string& step, const testing::RunResult& result);

// The whole job, each subcommand's exit status checked.
void RunAll(const Tenant& tenant);

// What a first managed domain needs and a template does not make, made beforehand.
void MakePrerequisites(const Tenant& t);

// An application that can be provisioned, made as Graph's documentation makes one.
void MakeTemplateApp(const Tenant& t);

}  // namespace quenda::e2e
