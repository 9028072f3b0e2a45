#include "config/config_file.hpp"

#include "config/formats/dotenv_parser.hpp"
#include "config/formats/hcl_parser.hpp"
#include "config/formats/ini_format.hpp"
#include "config/formats/json_format.hpp"
#include "config/formats/properties_parser.hpp"
#include "config/formats/toml_format.hpp"
#include "config/formats/yaml_format.hpp"
#include "base/errno_text.hpp"
#include "base/file_text.hpp"
#include "base/utf8_text.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace quenda {

namespace {

using nlohmann::json;

// Configuration files are small; anything bigger is a wrong path, not a configuration.
constexpr std::uintmax_t MaxConfigFileSize = 16u << 20;

struct Format {
    std::string_view extension;
    std::string_view name;
    Result<json> (*parse)(std::string_view);
};

constexpr Format Formats[] = {
    {"json", "JSON", ParseJsonConfig},
    {"toml", "TOML", ParseTomlConfig},
    {"yaml", "YAML", ParseYamlConfig},
    {"yml", "YAML", ParseYamlConfig},
    {"properties", "Java properties", ParseProperties},
    {"props", "Java properties", ParseProperties},
    {"prop", "Java properties", ParseProperties},
    {"hcl", "HCL", ParseHcl},
    {"dotenv", "dotenv", ParseDotenv},
    {"env", "dotenv", ParseDotenv},
    {"ini", "INI", ParseIniConfig},
};
static_assert(std::size(Formats) == std::size(ConfigExtensions));

const Format* findFormat(std::string_view extension) {
    for (const Format& format : Formats) {
        if (format.extension == extension) return &format;
    }
    return nullptr;
}

std::string knownExtensions() {
    std::string list;
    for (std::string_view extension : ConfigExtensions) {
        if (!list.empty()) list += ", ";
        list += extension;
    }
    return list;
}

// The text after the last dot of the file name, so that ".env" names the dotenv format.
std::string extensionOf(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace

bool IsConfigExtension(std::string_view extension) { return findFormat(extension) != nullptr; }

Result<json> ParseConfigText(std::string_view text, std::string_view extension) {
    const Format* format = findFormat(extension);
    if (format == nullptr) {
        return Fail(fmt::format("unsupported configuration format \"{}\" (known: {})", extension, knownExtensions()));
    }
    auto invalid = [&](Error cause) {
        return Fail(Error::Wrap(fmt::format("invalid {}", format->name), std::move(cause)));
    };

    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        return invalid(Error::Plain(TextPosition(text, nul) + ": NUL byte; this is not a text file"));
    }
    std::string converted;
    if (const std::size_t bad = FindInvalidUtf8(text); bad != std::string_view::npos) {
        // Java reads properties files as ISO-8859-1, so such files are common and still valid.
        if (format->parse != ParseProperties) {
            return invalid(Error::Plain(TextPosition(text, bad) + ": not valid UTF-8 text"));
        }
        converted = Latin1ToUtf8(text);
        text = converted;
    }

    Result<json> document = format->parse(text);
    if (!document) return invalid(std::move(document).error());
    return document;
}

Result<json> ReadConfigFile(const std::filesystem::path& path) {
    const std::string extension = extensionOf(path);
    if (!IsConfigExtension(extension)) {
        if (extension.empty())
            return Fail("no file extension to tell the configuration format (known: " + knownExtensions() + ")");
        return Fail(
            fmt::format("unsupported configuration file extension \"{}\" (known: {})", extension, knownExtensions()));
    }

    // What was opened is checked, never the path before the open: the entry may be swapped
    // (a FIFO put in the file's place) in between. The open itself does not block on a FIFO.
    auto fd = OpenForReading(path.string());
    // A socket cannot be opened at all (ENXIO); it is no regular file either.
    if (!fd && fd.error().error == ENXIO) return Fail("not a regular file");
    if (!fd) return Fail("cannot read: " + ErrnoText(fd.error().error));
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return Fail("cannot read: " + ErrnoText(errno));
    if (S_ISDIR(st.st_mode)) return Fail("is a directory, not a configuration file");
    if (!S_ISREG(st.st_mode)) return Fail("not a regular file");

    // The limit is checked on what was read: the size given by fstat may already be stale.
    auto bytes = ReadOpenFile(fd->get(), MaxConfigFileSize);
    if (!bytes) return Fail("cannot read: " + ErrnoText(bytes.error().error));
    const std::string& text = *bytes;
    if (text.size() > MaxConfigFileSize) return Fail("larger than 16 MiB, too large for a configuration file");
    return ParseConfigText(text, extension);
}

}  // namespace quenda
