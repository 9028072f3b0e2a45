#pragma once
// Every configuration key quenda reads, once: its default, whether it holds a secret, and what it
// is for. The defaults installed at start-up, the variables kept from children, and the check
// that the guide (doc/configuration.md) and the manual page name every key all read this one table.

#include <span>
#include <string_view>

namespace quenda {

class ConfigStore;

// A key's default: none (it reads as empty, false or 0), a text, or a boolean.
struct KeyDefault {
    enum class Kind { None, Text, Boolean };
    Kind kind = Kind::None;
    std::string_view text;
    bool boolean = false;
};

[[nodiscard]] constexpr KeyDefault TextDefault(std::string_view text) { return {KeyDefault::Kind::Text, text, false}; }
[[nodiscard]] constexpr KeyDefault BoolDefault(bool value) { return {KeyDefault::Kind::Boolean, {}, value}; }

struct ConfigKey {
    // As written in files; the environment variable is its upper-case form or, for a dotted key,
    // that form with the dot as an underscore (ShellVariableName).
    std::string_view name;
    KeyDefault fallback{};
    // A password, a key or a certificate: never handed to a child process's environment.
    bool secret = false;
    std::string_view help{};  // one line

    // A key whose default is a boolean is read as one.
    [[nodiscard]] constexpr bool IsBoolean() const { return fallback.kind == KeyDefault::Kind::Boolean; }
};

// In the order the guide's table of settings lists them.
[[nodiscard]] std::span<const ConfigKey> ConfigKeys();

// The names of the keys whose values are secrets.
[[nodiscard]] std::span<const std::string_view> SecretConfigKeyNames();

// Every environment variable that can hold a secret: each secret key's upper-case name and, for
// a dotted one, its ShellVariableName too ("VRX.KEY", "VRX_KEY"). Static storage.
[[nodiscard]] std::span<const std::string_view> SecretVariableNames();

// The key of that name (case ignored); null when quenda has no such key.
[[nodiscard]] const ConfigKey* FindConfigKey(std::string_view name);

// Puts every key's default into the store's defaults layer, as the program starts with them.
void InstallKeyDefaults(ConfigStore& store);

}  // namespace quenda
