#pragma once
// Reading a configuration file into one document, with the format given by the extension.

#include "base/error.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

namespace quenda {

// The eleven extensions, in the order the home directory is searched.
inline constexpr std::string_view ConfigExtensions[] = {
    "json", "toml", "yaml", "yml", "properties", "props", "prop", "hcl", "dotenv", "env", "ini"};

// Exactly one of ConfigExtensions, without the dot; "JSON" is not one.
[[nodiscard]] bool IsConfigExtension(std::string_view extension);

// Parses text of the format named by extension (without the dot) into a JSON object whose
// members are the file's top-level entries; sections, tables and mappings become nested
// objects. Scalars keep their kind where the format has one (numbers, booleans), else text.
//
// Shapes per format (details in config/formats/):
// - JSON, TOML, YAML, HCL: nested as written. YAML turns only plain scalars into numbers and
//   booleans; TOML dates and times become their TOML text.
// - INI: {"SECTION":{"NAME":"value"}}; entries before the first section are left out.
// - Java properties and dotenv: flat, dotted names kept whole ({"VRX.PORT":"8082"}).
// Text of blanks only (or nothing) is an empty object in every format. A leading UTF-8
// byte-order mark is skipped. Text with a NUL byte or invalid UTF-8 is refused, except that a
// properties file which is not UTF-8 is read as ISO-8859-1, as Java does. Nesting deeper than
// 64 levels is refused. Errors read "invalid <format>: line L[, column C]: <what>".
[[nodiscard]] Result<nlohmann::json> ParseConfigText(std::string_view text, std::string_view extension);

// Reads and parses the file; fails for an unknown extension, an unreadable file or bad content.
// The extension is what follows the last dot of the file name, so ".env" is a dotenv file. Only
// regular files of at most 16 MiB are read. Error texts do not repeat the path: they are meant
// to follow it, as in "<path>: cannot read: No such file or directory".
[[nodiscard]] Result<nlohmann::json> ReadConfigFile(const std::filesystem::path& path);

}  // namespace quenda
