#include "config/config_store.hpp"

#include "base/ascii_case.hpp"
#include "base/ascii_chars.hpp"
#include "config/bool_text.hpp"
#include "config/config_watcher.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quenda {

namespace {

// Whole-text integer in decimal, hexadecimal after 0x or octal after a leading 0, with an
// optional sign; anything else (trailing garbage, overflow, empty) reads as 0.
std::int64_t parseInteger(const std::string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (text.size() - i > 1 && text[i] == '0') {
        base = 8;
        ++i;
    }
    if (i >= text.size()) return 0;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= base) return 0;
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / base) return 0;
        magnitude = magnitude * base + digit;
    }
    constexpr auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > maxPositive + 1) return 0;
        return magnitude == maxPositive + 1 ? std::numeric_limits<std::int64_t>::min()
                                            : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > maxPositive) return 0;
    return static_cast<std::int64_t>(magnitude);
}

nlohmann::json toJson(const SettingValue& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value.Get());
}

}  // namespace

ConfigStore::ConfigStore() = default;
ConfigStore::~ConfigStore() = default;

void ConfigStore::AttachWatcher(std::unique_ptr<ConfigWatcher> watcher) {
    std::unique_lock lock(mutex_);
    std::swap(watcher_, watcher);
    lock.unlock();
    // The old watcher (if any) is stopped here, outside the lock its thread may be waiting for.
}

bool ConfigStore::IsWatching() const {
    std::lock_guard lock(mutex_);
    return watcher_ != nullptr;
}

void ConfigStore::Set(std::string_view key, const SettingValue& value) {
    std::lock_guard lock(mutex_);
    program_[AsciiLower(key)] = toJson(value);
}

void ConfigStore::SetFlag(std::string_view key, const SettingValue& value) {
    std::lock_guard lock(mutex_);
    flags_[AsciiLower(key)] = toJson(value);
}

void ConfigStore::SetDefault(std::string_view key, const SettingValue& value) {
    std::lock_guard lock(mutex_);
    defaults_[AsciiLower(key)] = toJson(value);
}

namespace {

// nlohmann's destructor never recurses: it first moves the members of every container, leaves
// included, onto a stack of its own, which for a large file costs about as much as reading it.
// Emptying the containers from the leaves up leaves it nothing to move. The parsers refuse
// documents nested deeper than 64 levels; anything below that is left to the destructor.
void emptyFromTheLeaves(nlohmann::json& value, int depth) {
    if (depth > 64) return;
    if (auto* object = value.get_ptr<nlohmann::json::object_t*>()) {
        for (auto& member : *object) emptyFromTheLeaves(member.second, depth + 1);
        object->clear();
    } else if (auto* list = value.get_ptr<nlohmann::json::array_t*>()) {
        for (auto& element : *list) emptyFromTheLeaves(element, depth + 1);
        list->clear();
    }
}

}  // namespace

void ConfigStore::ReplaceFileLayer(nlohmann::json parsed) {
    auto owned = std::make_unique<nlohmann::json>(std::move(parsed));
    const nlohmann::json& document = *owned;
    std::map<std::string, const nlohmann::json*, std::less<>> layer;
    if (document.is_object()) {
        // A dotted key may stand nested one level deep or flat with the dot in the name;
        // the nested form wins when a file has both.
        // An entry written without a value (null) leaves the key to the defaults.
        // Names come in byte order, which lower case nearly always keeps: each is offered just
        // after the one before, where it almost always belongs, sparing a search from the top.
        const auto& top = *document.get_ptr<const nlohmann::json::object_t*>();
        auto hint = layer.end();
        for (const auto& [name, value] : top) {
            if (!value.is_null()) hint = std::next(layer.emplace_hint(hint, AsciiLower(name), &value));
        }
        std::string dotted;
        for (const auto& [section, members] : top) {
            const auto* nested = members.get_ptr<const nlohmann::json::object_t*>();
            if (nested == nullptr) continue;
            dotted = AsciiLower(section) + ".";
            const std::size_t prefix = dotted.size();
            hint = layer.lower_bound(dotted);
            for (const auto& [name, value] : *nested) {
                if (value.is_null()) continue;
                dotted.resize(prefix);
                dotted += AsciiLower(name);
                hint = std::next(layer.insert_or_assign(hint, dotted, &value));
            }
        }
    }
    std::unique_lock lock(mutex_);
    file_.swap(layer);
    fileDocument_.swap(owned);
    lock.unlock();
    // The old document and index go here, outside the lock.
    if (owned) emptyFromTheLeaves(*owned, 1);
}

void ConfigStore::EnableEnvironment() {
    std::lock_guard lock(mutex_);
    environment_ = true;
}

nlohmann::json ConfigStore::find(std::string_view key) const {
    const std::string lowerKey = AsciiLower(key);
    std::lock_guard lock(mutex_);
    for (const Layer* layer : {&program_, &flags_}) {
        if (auto it = layer->find(lowerKey); it != layer->end()) return it->second;
    }
    if (environment_) {
        if (auto value = EnvironmentValue(key)) return std::move(value->value);
    }
    if (auto it = file_.find(lowerKey); it != file_.end()) return *it->second;
    if (auto it = defaults_.find(lowerKey); it != defaults_.end()) return it->second;
    return nullptr;
}

std::string ConfigStore::GetString(std::string_view key) const {
    nlohmann::json value = find(key);
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    // Numbers in their usual writing; lists and tables as their JSON text.
    return value.dump();
}

bool ConfigStore::GetBool(std::string_view key) const {
    nlohmann::json value = find(key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return ParseBoolText(text).value_or(false);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>() != 0;
    if (value.is_number_unsigned()) return value.get<std::uint64_t>() != 0;
    if (value.is_number_float()) return value.get<double>() != 0.0;
    return false;
}

std::int64_t ConfigStore::GetInt(std::string_view key) const {
    nlohmann::json value = find(key);
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? 0
                                                                                         : static_cast<std::int64_t>(v);
    }
    if (value.is_number_float()) {
        double v = std::trunc(value.get<double>());
        if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return 0;
        return static_cast<std::int64_t>(v);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) return parseInteger(value.get<std::string>());
    return 0;
}

void ConfigStore::SetFileSource(ConfigFileSource source) {
    std::lock_guard lock(mutex_);
    fileSource_ = std::move(source);
}

ConfigFileSource ConfigStore::FileSource() const {
    std::lock_guard lock(mutex_);
    return fileSource_;
}

void ConfigStore::resetForTest() {
    AttachWatcher(nullptr);
    std::lock_guard lock(mutex_);
    program_.clear();
    flags_.clear();
    file_.clear();
    fileDocument_.reset();
    fileSource_ = {};
    defaults_.clear();
    environment_ = false;
}

std::string ShellVariableName(std::string_view key) {
    std::string name = AsciiUpper(key);
    std::ranges::replace(name, '.', '_');
    return name;
}

std::optional<EnvironmentSetting> EnvironmentValue(std::string_view key) {
    std::string name = AsciiUpper(key);
    // A variable that is set but empty counts as not set, under either name.
    auto valueOf = [](const std::string& variable) -> const char* {
        const char* value = std::getenv(variable.c_str());
        return value != nullptr && *value != '\0' ? value : nullptr;
    };
    if (const char* value = valueOf(name)) return EnvironmentSetting{std::move(name), value};
    if (name.find('.') == std::string::npos) return std::nullopt;
    std::string shellName = ShellVariableName(key);
    if (const char* value = valueOf(shellName)) return EnvironmentSetting{std::move(shellName), value};
    return std::nullopt;
}

ConfigStore& ConfigStoreInstance() {
    static ConfigStore instance;
    return instance;
}

}  // namespace quenda
