#include "azure/deployment_parameters.hpp"

#include "base/errno_text.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"
#include "base/unique_fd.hpp"
#include "config/config_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace quenda {
namespace {

// Template parameter and the configuration key its value comes from, in the order added.
struct ParameterSource {
    const char* name;
    const char* key;
};
constexpr ParameterSource ParameterSources[] = {
    {"domainName", "DOMAIN_NAME"},
    {"location", "LOCATION"},
    {"domainServicesVnetName", "DOMAIN_SERVICES_VNET_NAME"},
    {"domainServicesVnetAddressPrefix", "DOMAIN_SERVICES_VNET_ADDRESS_PREFIX"},
    {"domainServicesSubnetName", "DOMAIN_SERVICES_SUBNET_NAME"},
    {"domainServicesSubnetAddressPrefix", "DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX"},
    {"vrxIpAddress", "NGINX_PUBLIC_IP_ADDRESS"},
    {"pfxBase64", "PFX_CERTIFICATE_BASE64"},
    {"pfxPassword", "PFX_CERTIFICATE_PASSWORD"},
};

constexpr const char* FilePrefix = "parameters_";
constexpr const char* FileSuffix = ".json";

[[nodiscard]] Result<> writeAll(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(SystemError("write", path, errno));
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// Closes explicitly so that a deferred write error (a full or remote file system) is seen.
[[nodiscard]] Result<> writeAndClose(UniqueFd file, std::string_view text, const std::string& path) {
    TRY(writeAll(file.get(), text, path));
    if (::close(file.release()) != 0) return Fail(SystemError("close", path, errno));
    return {};
}

// Appends one object's members, each on its own line, and the closing brace indented by
// `depth - 1` blanks; members themselves sit at `depth` blanks.
template <class Map, class WriteValue>
void appendObject(std::string& out, const Map& members, int depth, WriteValue writeValue) {
    if (members.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    std::size_t left = members.size();
    for (const auto& [name, value] : members) {
        out.append(static_cast<std::size_t>(depth), ' ');
        out += JsonQuote(name);
        out += ": ";
        writeValue(out, value);
        if (--left != 0) out += ',';
        out += '\n';
    }
    out.append(static_cast<std::size_t>(depth - 1), ' ');
    out += '}';
}

[[nodiscard]] std::string parametersDirectory() {
    // Untrimmed on purpose: the value is a path, and a path may end in a blank.
    std::string dir = ConfigStoreInstance().GetString("PARAMETERS_PATH");
    if (!dir.empty()) return dir;
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && *tmp != '\0') return tmp;
    return "/tmp";
}

}  // namespace

std::vector<std::string> DeploymentParameterNames() {
    std::vector<std::string> names;
    for (const ParameterSource& source : ParameterSources) names.emplace_back(source.name);
    return names;
}

void Parameters::AddParameter(const std::string& name, const std::string& value) {
    Parameters[name] = {{"value", value}};
}

std::string Parameters::JsonText() const {
    std::string out = "{\n";
    out += " " + JsonQuote("$schema") + ": " + JsonQuote(Schema) + ",\n";
    out += " " + JsonQuote("contentVersion") + ": " + JsonQuote(ContentVersion) + ",\n";
    out += " " + JsonQuote("parameters") + ": ";
    appendObject(out, Parameters, 2, [](std::string& text, const auto& members) {
        appendObject(text, members, 3, [](std::string& inner, const std::string& value) { inner += JsonQuote(value); });
    });
    out += "\n}";
    return out;
}

Result<> Parameters::ToJson(const std::string& path) const {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) return Fail(SystemError("open", path, errno));
    return writeAndClose(std::move(file), JsonText(), path);
}

Result<std::string> GenerateParameters() {
    const std::string dir = parametersDirectory();
    const std::string stem = dir.back() == '/' ? dir + FilePrefix : dir + "/" + FilePrefix;
    std::string path = stem + "XXXXXX" + FileSuffix;
    // mkostemps creates exclusively (O_EXCL), so an existing file is never written over.
    UniqueFd file(::mkostemps(path.data(), static_cast<int>(std::strlen(FileSuffix)), O_CLOEXEC));
    if (!file) return Fail(SystemError("open", stem + "*" + FileSuffix, errno));
    // The secrets go in next: the mode is set outright so that no umask can loosen or
    // tighten it. From here on, every failure removes the file.
    if (::fchmod(file.get(), S_IRUSR | S_IWUSR) != 0) {
        Error error = SystemError("chmod", path, errno);
        ::unlink(path.c_str());
        return Fail(std::move(error));
    }

    Parameters document;
    document.Schema = ParametersSchemaUrl;
    document.ContentVersion = ParametersContentVersion;
    ConfigStore& config = ConfigStoreInstance();
    for (const ParameterSource& source : ParameterSources) {
        document.AddParameter(source.name, std::string(TrimUnicodeSpace(config.GetString(source.key))));
    }

    // Written through the descriptor just created rather than reopened by name, so the
    // bytes land in the very file that was made 0600.
    Result<> written = writeAndClose(std::move(file), document.JsonText(), path);
    if (!written) {
        ::unlink(path.c_str());
        return Fail(std::move(written).error());
    }
    return path;
}

}  // namespace quenda
