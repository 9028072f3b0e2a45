#pragma once
// Reading a configuration file into one document, with the format given by the extension.

#include "core/error.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

namespace quenda {

// The eleven extensions, in the order the home directory is searched.
inline constexpr std::string_view ConfigExtensions[] = {
    "json", "toml", "yaml", "yml", "properties", "props", "prop", "hcl", "dotenv", "env", "ini"};

[[nodiscard]] bool IsConfigExtension(std::string_view extension);

// Parses text of the format named by extension (without the dot) into a JSON object whose
// members are the file's top-level entries; sections, tables and mappings become nested
// objects. Scalars keep their kind where the format has one (numbers, booleans), else text.
[[nodiscard]] Result<nlohmann::json> ParseConfigText(std::string_view text, std::string_view extension);

// Reads and parses the file; fails for an unknown extension, an unreadable file or bad content.
[[nodiscard]] Result<nlohmann::json> ReadConfigFile(const std::filesystem::path& path);

}  // namespace quenda
