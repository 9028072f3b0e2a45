#pragma once
// The process-wide configuration store: five layers, case-insensitive keys.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quenda {

class ConfigWatcher;

// A value that the program, a flag or the defaults put in: text or a boolean. (Numbers and
// nested tables only come from files.)
class SettingValue {
public:
    SettingValue(const char* text) : value_(std::string(text)) {}
    SettingValue(std::string_view text) : value_(std::string(text)) {}
    SettingValue(const std::string& text) : value_(text) {}
    SettingValue(bool flag) : value_(flag) {}

    [[nodiscard]] const std::variant<std::string, bool>& Get() const { return value_; }

private:
    std::variant<std::string, bool> value_;
};

// Which configuration file the file layer came from, as initConfig found it: its path, and why
// it was not read when it was there but could not be; an empty path when none was named or found.
struct ConfigFileSource {
    std::string path;
    std::string unreadable;
};

// Layers, highest first: program, flags the user gave, environment, file, defaults.
// A key may hold one dot, splitting it into a section and a name ("VRX.PORT"); in the
// environment it is the key's upper-case name, or else its ShellVariableName.
// Values are JSON scalars (text, number, boolean); reads convert them.
class ConfigStore {
public:
    ConfigStore();
    ~ConfigStore();

    void Set(std::string_view key, const SettingValue& value);         // program layer
    void SetFlag(std::string_view key, const SettingValue& value);     // a bound flag the user gave
    void SetDefault(std::string_view key, const SettingValue& value);  // defaults layer
    // Replaces the file layer as a whole with a parsed document (an object), which the store
    // keeps: pass it with std::move unless the caller still needs it.
    void ReplaceFileLayer(nlohmann::json document);
    // Turns on the environment layer for every key.
    void EnableEnvironment();
    // Kept for the checklist, which names the file it read.
    void SetFileSource(ConfigFileSource source);
    [[nodiscard]] ConfigFileSource FileSource() const;

    // Absent reads as "", false and 0.
    [[nodiscard]] std::string GetString(std::string_view key) const;
    [[nodiscard]] bool GetBool(std::string_view key) const;
    [[nodiscard]] std::int64_t GetInt(std::string_view key) const;

    // The store keeps the watcher of its file for the rest of the process.
    void AttachWatcher(std::unique_ptr<ConfigWatcher> watcher);
    [[nodiscard]] bool IsWatching() const;

    void resetForTest();

private:
    using Layer = std::map<std::string, nlohmann::json>;  // lower-cased key -> value
    // The value of the highest layer that has the key; null when none has it.
    [[nodiscard]] nlohmann::json find(std::string_view key) const;

    // Serialises every read and write, so a reader never sees half a reloaded file layer.
    mutable std::mutex mutex_;
    Layer program_, flags_, defaults_;
    // The file layer: the document as parsed, and its keys (lower-cased, sections dotted) to the
    // values inside it, so a large file is indexed, never copied.
    std::unique_ptr<nlohmann::json> fileDocument_;
    std::map<std::string, const nlohmann::json*, std::less<>> file_;
    ConfigFileSource fileSource_;
    bool environment_ = false;
    // Last member, so it stops before the layers it reloads go away.
    std::unique_ptr<ConfigWatcher> watcher_;
};

[[nodiscard]] ConfigStore& ConfigStoreInstance();

// The environment variable that a shell can export for a dotted key: its upper-case name with the
// dot as an underscore ("VRX_PORT", "APP_URL"). The store reads it when the variable of the key's
// own upper-case name ("VRX.PORT", which no shell can export) is not set.
[[nodiscard]] std::string ShellVariableName(std::string_view key);

// A key's value as the environment holds it, and the variable that holds it.
struct EnvironmentSetting {
    std::string variable;
    std::string value;
};

// The key's variable: its upper-case name, else (a dotted key) its ShellVariableName; a variable
// set to the empty text counts as not set. Read whether the store's environment layer is on or not.
[[nodiscard]] std::optional<EnvironmentSetting> EnvironmentValue(std::string_view key);

}  // namespace quenda
