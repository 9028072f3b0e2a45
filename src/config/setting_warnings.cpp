#include "config/setting_warnings.hpp"

#include "base/ascii_case.hpp"
#include "base/edit_distance.hpp"
#include "base/json_text.hpp"
#include "config/bool_text.hpp"
#include "config/config_keys.hpp"
#include "config/config_store.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>

namespace quenda {

namespace {

using nlohmann::json;

// Set by the deployment monitor while it runs; a key of the store all the same, so no typo.
constexpr std::string_view ProgramOnlyKey = "templateName";

bool isKey(std::string_view name) {
    return FindConfigKey(name) != nullptr || AsciiLower(name) == AsciiLower(ProgramOnlyKey);
}

// "VRX" or "app": the part before the dot of some key.
bool isSection(std::string_view name) {
    const std::string lower = AsciiLower(name);
    return std::ranges::any_of(ConfigKeys(), [&](const ConfigKey& key) {
        const std::size_t dot = key.name.find('.');
        return dot != std::string_view::npos && AsciiLower(key.name.substr(0, dot)) == lower;
    });
}

std::string wordList(std::span<const std::string_view> words) {
    std::string list;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) list += i + 1 == words.size() ? " or " : ", ";
        list += words[i];
    }
    return list;
}

std::string booleanWords() {
    return "true is " + wordList(TrueWords) + "; false is " + wordList(FalseWords);
}

// What a value that no boolean reading takes is, for the line; empty when it reads as one.
// Numbers read as true unless 0, as a boolean of the file's own kind does: both are booleans.
std::optional<std::string> notABoolean(const json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (ParseBoolText(text)) return std::nullopt;
        return JsonQuote(text);
    }
    if (value.is_array()) return "a list";
    if (value.is_object()) return "a table";
    return std::nullopt;
}

std::string booleanLine(std::string_view name, std::string_view where, std::string_view what) {
    std::string line(name);
    line += " in ";
    line += where;
    line += " is ";
    line += what;
    line += ", which is no boolean: it reads as false (" + booleanWords() + ")";
    return line;
}

std::string unknownLine(std::string_view name, std::string_view path) {
    std::string line = "ignoring unknown setting " + JsonQuote(name) + " in " + std::string(path);
    if (std::string_view nearest = NearestConfigKey(name); !nearest.empty()) {
        line += "; did you mean ";
        line += nearest;
        line += "?";
    }
    return line;
}

struct Entry {
    std::string name;  // as written, dotted when it stands in a section
    const json* value;
};

// The entries as the store indexes them: top-level ones by their names, and those inside an
// object (a section, table or mapping) by section, dot and name. An object under the name of a
// key is that key's value, not a section.
std::vector<Entry> entriesOf(const json& document) {
    std::vector<Entry> entries;
    const auto* top = document.get_ptr<const json::object_t*>();
    if (top == nullptr) return entries;
    for (const auto& [name, value] : *top) {
        if (const auto* members = value.get_ptr<const json::object_t*>(); members != nullptr && !isKey(name)) {
            for (const auto& [member, memberValue] : *members) entries.push_back({name + "." + member, &memberValue});
            continue;
        }
        // "VRX:" with nothing under it is an empty section, not a mistyped key.
        if (value.is_null() && isSection(name)) continue;
        entries.push_back({name, &value});
    }
    return entries;
}

}  // namespace

std::string_view NearestConfigKey(std::string_view name) {
    const std::string typed = AsciiLower(name);
    // Two edits at least, so that a swapped pair of letters is found in a short name; a third of
    // the name in a long one. Farther than that the key offered would be a guess.
    const std::size_t reach = std::max<std::size_t>(2, typed.size() / 3);
    std::string_view nearest;
    std::size_t best = reach + 1;
    for (const ConfigKey& key : ConfigKeys()) {
        const std::size_t distance = EditDistance(typed, AsciiLower(key.name));
        if (distance < best) {
            best = distance;
            nearest = key.name;
        }
    }
    return nearest;
}

std::vector<std::string> FileSettingWarnings(const json& document, std::string_view path) {
    std::vector<std::string> lines;
    for (const Entry& entry : entriesOf(document)) {
        const ConfigKey* key = FindConfigKey(entry.name);
        if (key == nullptr) {
            if (!isKey(entry.name)) lines.push_back(unknownLine(entry.name, path));
            continue;
        }
        if (!key->IsBoolean() || entry.value->is_null()) continue;
        if (auto what = notABoolean(*entry.value)) lines.push_back(booleanLine(entry.name, path, *what));
    }
    return lines;
}

std::vector<std::string> EnvironmentSettingWarnings() {
    std::vector<std::string> lines;
    for (const ConfigKey& key : ConfigKeys()) {
        if (!key.IsBoolean()) continue;
        auto setting = EnvironmentValue(key.name);
        if (!setting) continue;
        if (auto what = notABoolean(json(setting->value))) {
            lines.push_back(booleanLine(setting->variable, "the environment", *what));
        }
    }
    return lines;
}

}  // namespace quenda
