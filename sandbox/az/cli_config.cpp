#include "az/cli_config.hpp"

#include "base/ascii_case.hpp"
#include "base/text_trim.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace quenda::sandbox {

namespace {

// az's configuration folder; empty when neither AZURE_CONFIG_DIR nor HOME says where it is.
std::string configDir() {
    const char* dir = std::getenv("AZURE_CONFIG_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) + "/.azure" : std::string();
}

std::string configFile() {
    const std::string dir = configDir();
    return dir.empty() ? std::string() : dir + "/config";
}

std::vector<std::string> configLines() {
    std::vector<std::string> lines;
    std::ifstream in(configFile());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The option a line sets, as Python's configparser reads it ("name = value" or "name: value",
// names without regard to case); nullopt for a section header, a comment or a blank line.
std::optional<std::pair<std::string, std::string>> optionOf(const std::string& line) {
    const std::string text = TrimBlankSpace(line);
    if (text.empty() || text[0] == '#' || text[0] == ';' || text[0] == '[') return std::nullopt;
    const std::size_t at = text.find_first_of("=:");
    if (at == std::string::npos) return std::nullopt;
    return std::pair{AsciiLower(TrimBlankSpace(text.substr(0, at))), TrimBlankSpace(text.substr(at + 1))};
}

std::optional<std::string> sectionOf(const std::string& line) {
    const std::string text = TrimBlankSpace(line);
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return std::nullopt;
    return text.substr(1, text.size() - 2);
}

// Where `section.name` is in the lines: the line of the option (or npos), and the line after
// which a new option of that section goes (npos when the section is missing).
struct Place {
    std::size_t option = std::string::npos;
    std::size_t sectionEnd = std::string::npos;
};

Place placeOf(const std::vector<std::string>& lines, const std::string& section, const std::string& name) {
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (auto header = sectionOf(lines[i])) {
            inSection = *header == section;
            if (inSection) place.sectionEnd = i;
            continue;
        }
        if (!inSection) continue;
        if (auto option = optionOf(lines[i])) {
            place.sectionEnd = i;
            if (option->first == name) place.option = i;
        }
    }
    return place;
}

Result<void> writeConfig(const std::vector<std::string>& lines) {
    const std::string dir = configDir();
    if (dir.empty()) return quenda::Fail("neither AZURE_CONFIG_DIR nor HOME is set");
    ::mkdir(dir.c_str(), 0700);
    std::ofstream out(configFile(), std::ios::trunc);
    for (const auto& line : lines) out << line << "\n";
    if (!out.flush()) return quenda::Fail(fmt::format("cannot write {}", configFile()));
    return {};
}

// "core.output" as its section and option; nullopt when the key has no dot.
std::optional<std::pair<std::string, std::string>> keyParts(const std::string& key) {
    const std::size_t dot = key.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == key.size()) return std::nullopt;
    return std::pair{key.substr(0, dot), AsciiLower(key.substr(dot + 1))};
}

int failKey(const std::string& key) {
    return Call::Fail(fmt::format("key should be in the form of <section>.<name>, not '{}'", key), ArgumentErrorExit);
}

}  // namespace

std::string ConfiguredOutputFormat() {
    const char* variable = std::getenv("AZURE_CORE_OUTPUT");
    if (variable != nullptr) return variable;
    const std::vector<std::string> lines = configLines();
    const Place place = placeOf(lines, "core", "output");
    return place.option == std::string::npos ? std::string() : optionOf(lines[place.option])->second;
}

int ConfigSet(Call& call) {
    if (call.Words().empty()) return Call::Fail("the following arguments are required: KEY_VALUE", ArgumentErrorExit);
    std::vector<std::string> lines = configLines();
    for (const auto& word : call.Words()) {
        const std::size_t equals = word.find('=');
        auto parts = keyParts(word.substr(0, equals));
        if (equals == std::string::npos || !parts) return failKey(word);
        const std::string line = fmt::format("{} = {}", parts->second, word.substr(equals + 1));
        const Place place = placeOf(lines, parts->first, parts->second);
        if (place.option != std::string::npos) {
            lines[place.option] = line;
        } else if (place.sectionEnd != std::string::npos) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.sectionEnd) + 1, line);
        } else {
            lines.push_back(fmt::format("[{}]", parts->first));
            lines.push_back(line);
        }
    }
    if (auto written = writeConfig(lines); !written) return Call::Fail(written.error().Text());
    return 0;
}

int ConfigUnset(Call& call) {
    if (call.Words().empty()) return Call::Fail("the following arguments are required: KEY", ArgumentErrorExit);
    std::vector<std::string> lines = configLines();
    for (const auto& word : call.Words()) {
        auto parts = keyParts(word);
        if (!parts) return failKey(word);
        const Place place = placeOf(lines, parts->first, parts->second);
        if (place.option != std::string::npos) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(place.option));
    }
    if (auto written = writeConfig(lines); !written) return Call::Fail(written.error().Text());
    return 0;
}

}  // namespace quenda::sandbox
