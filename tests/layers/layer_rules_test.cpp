// The layers of src/ as ARCHITECTURE.md's table states them: each folder includes only the
// folders its "may include" cell names. Every target gets src/ as its include root, so nothing
// but this test keeps a lower folder from including a higher one.

#include "support/binaries/build_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {
namespace {

struct LayerTable {
    std::vector<std::string> folders;                     // in the table's order
    std::map<std::string, std::set<std::string>> allowed;  // folder -> folders it may include
    std::set<std::string> workflows;                        // folders whose row says "workflow" first
};

std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::istringstream in(row.substr(1));
    for (std::string cell; std::getline(in, cell, '|');) out.push_back(cell);
    return out;
}

// Rows whose first cell is `src/<folder>/`. In the last cell, words naming a folder of an
// earlier row are allowed; "rows above" allows all of those; text in parentheses is a remark.
// A row whose second cell begins with "workflow" is a workflow's folder.
LayerTable parseLayerTable(const std::string& markdown) {
    static const std::regex folderCell(R"(^\s*`src/([a-z_]+)/`\s*$)");
    static const std::regex word(R"([a-z_]+)");
    LayerTable table;
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("| `src/")) continue;
        auto row = cells(line);
        std::smatch match;
        if (row.size() < 3 || !std::regex_match(row[0], match, folderCell)) continue;
        std::string folder = match[1];
        std::string mayInclude = std::regex_replace(row[row.size() - 1], std::regex(R"(\([^)]*\))"), "");
        std::set<std::string> allowed;
        if (mayInclude.find("rows above") != std::string::npos) {
            allowed.insert(table.folders.begin(), table.folders.end());
        }
        for (std::sregex_iterator it(mayInclude.begin(), mayInclude.end(), word), end; it != end; ++it) {
            if (std::ranges::find(table.folders, it->str()) != table.folders.end()) allowed.insert(it->str());
        }
        if (std::string_view(row[1]).substr(row[1].find_first_not_of(' ')).starts_with("workflow")) {
            table.workflows.insert(folder);
        }
        table.folders.push_back(folder);
        table.allowed[folder] = std::move(allowed);
    }
    return table;
}

// One quoted include of a file under src/<folder>/.
struct Include {
    std::string file;  // relative to src/
    int line = 0;
    std::string path;  // as written between the quotes
};

std::vector<std::string> violations(const LayerTable& table, const std::vector<Include>& includes) {
    std::vector<std::string> found;
    for (const Include& include : includes) {
        std::string from = include.file.substr(0, include.file.find('/'));
        std::string to = include.path.substr(0, include.path.find('/'));
        if (include.path.find('/') == std::string::npos || to == from) continue;
        // Quoted includes that name no folder of src/ (a library's own header) are not layers.
        if (std::ranges::find(table.folders, to) == table.folders.end()) continue;
        auto rule = table.allowed.find(from);
        // Whatever the row says: one workflow on top of another is what the floors exist to prevent.
        if (table.workflows.contains(from) && table.workflows.contains(to)) {
            found.push_back("src/" + include.file + ":" + std::to_string(include.line) + " includes \"" +
                            include.path + "\": the workflows " + from + " and " + to +
                            " are peers; move what both need below them");
        } else if (rule == table.allowed.end()) {
            found.push_back("src/" + from + "/ has no row in ARCHITECTURE.md's table");
        } else if (!rule->second.contains(to)) {
            found.push_back("src/" + include.file + ":" + std::to_string(include.line) + " includes \"" +
                            include.path + "\": " + from + " may not include " + to);
        }
    }
    return found;
}

std::vector<Include> includesUnder(const std::filesystem::path& src) {
    static const std::regex quoted(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<Include> includes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        auto extension = entry.path().extension();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
        std::ifstream in(entry.path());
        int number = 0;
        std::smatch match;
        for (std::string line; std::getline(in, line);) {
            ++number;
            if (std::regex_search(line, match, quoted)) {
                includes.push_back({std::filesystem::relative(entry.path(), src).string(), number, match[1]});
            }
        }
    }
    return includes;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const char* const SmallTable = R"(| folder | what | may include |
|---|---|---|
| `src/base/` | errors | the standard library and fmt only |
| `src/core/` | processes (not base's errors) | base |
| `src/vrx/` | client; never core or anything above | base (never core) |
| `src/status/` | workflow `status` | base, core |
| `src/renew_cert/` | workflow `renew-cert`, over status (a deliberate include) | status, core, base |
| `src/app/` | handlers | every folder in the rows above |
)";

TEST(LayerRules, TheCheckFlagsWhatItsTableForbids) {
    const LayerTable table = parseLayerTable(SmallTable);
    ASSERT_EQ(table.folders, (std::vector<std::string>{"base", "core", "vrx", "status", "renew_cert", "app"}));
    ASSERT_EQ(table.workflows, (std::set<std::string>{"status", "renew_cert"}));
    struct Case {
        const char* name;
        Include include;
        bool allowed;
    };
    const Case cases[] = {
        {"a lower folder", {"core/runner.cpp", 3, "base/error.hpp"}, true},
        {"its own folder", {"core/runner.cpp", 4, "core/runner.hpp"}, true},
        {"a higher folder", {"base/error.cpp", 5, "core/runner.hpp"}, false},
        {"a word in a remark is not a rule", {"vrx/client.cpp", 6, "core/runner.hpp"}, false},
        {"a sibling the row leaves out", {"core/runner.cpp", 7, "vrx/client.hpp"}, false},
        {"rows above", {"app/main.cpp", 8, "vrx/client.hpp"}, true},
        {"a library's header in quotes", {"core/runner.cpp", 9, "nlohmann/json.hpp"}, true},
        {"a workflow on a lower floor", {"status/lines.cpp", 10, "core/runner.hpp"}, true},
        // Its row names status, but two workflows are peers whatever a row says.
        {"a workflow another workflow names", {"renew_cert/wait.cpp", 11, "status/wait.hpp"}, false},
        {"the handlers over every workflow", {"app/status.cpp", 12, "status/wait.hpp"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = violations(table, {c.include});
        EXPECT_EQ(found.empty(), c.allowed) << (found.empty() ? "" : found.front());
    }
    EXPECT_EQ(violations(table, {{"base/error.cpp", 5, "core/runner.hpp"}}).front(),
              "src/base/error.cpp:5 includes \"core/runner.hpp\": base may not include core");
    EXPECT_EQ(violations(table, {{"renew_cert/wait.cpp", 11, "status/wait.hpp"}}).front(),
              "src/renew_cert/wait.cpp:11 includes \"status/wait.hpp\": the workflows renew_cert and status are "
              "peers; move what both need below them");
}

TEST(LayerRules, TheSourceTreeKeepsTheLayersOfArchitectureMd) {
    const std::filesystem::path source = testing::SourceDir();
    ASSERT_FALSE(source.empty()) << "QUENDA_SOURCE_DIR is not set";
    const LayerTable table = parseLayerTable(readFile(source / "ARCHITECTURE.md"));
    ASSERT_GE(table.folders.size(), 5u) << "ARCHITECTURE.md's table of folders was not found";
    // Without its marks the rule between workflows would hold of nothing.
    EXPECT_TRUE(table.workflows.contains("check") && table.workflows.contains("status"))
        << "ARCHITECTURE.md's table marks no workflow rows";
    for (const auto& entry : std::filesystem::directory_iterator(source / "src")) {
        if (!entry.is_directory()) continue;
        EXPECT_TRUE(table.allowed.contains(entry.path().filename().string()))
            << "src/" << entry.path().filename().string() << "/ has no row in ARCHITECTURE.md's table";
    }
    const auto includes = includesUnder(source / "src");
    ASSERT_FALSE(includes.empty());
    for (const std::string& violation : violations(table, includes)) ADD_FAILURE() << violation;
}

}  // namespace
}  // namespace quenda
