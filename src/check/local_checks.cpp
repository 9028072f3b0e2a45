#include "check/local_checks.hpp"

#include "check/certificate_checks.hpp"
#include "check/config_file_check.hpp"
#include "check/setting_checks.hpp"
#include "check/setting_limits.hpp"
#include "check/template_checks.hpp"
#include "config/config_store.hpp"
#include "config/home_directory.hpp"
#include "base/text_trim.hpp"

namespace quenda {

std::vector<CheckResult> RunLocalChecks(const ConfigStore& config, std::chrono::system_clock::time_point now,
                                        const ChildDeadline& bound) {
    auto value = [&config](const char* key) { return std::string(TrimUnicodeSpace(config.GetString(key))); };
    const std::string domain = value("DOMAIN_NAME");
    const ConfigFileSource source = config.FileSource();
    // Where initConfig looked: the home directory, unless --config named a file.
    const auto home = source.path.empty() ? HomeDirectory() : Result<std::string>(std::string());
    std::vector<CheckResult> results = {CheckConfigurationFile(source, home ? *home : std::string()),
                                        CheckDomainName(domain)};
    if (auto prefix = CheckDomainPrefix(domain)) results.push_back(std::move(*prefix));
    results.push_back(CheckPublicAddress(value("NGINX_PUBLIC_IP_ADDRESS")));
    for (CheckResult& result : CheckAddressPrefixes(value("DOMAIN_SERVICES_VNET_ADDRESS_PREFIX"),
                                                    value("DOMAIN_SERVICES_SUBNET_ADDRESS_PREFIX"))) {
        results.push_back(std::move(result));
    }
    // Paths are taken as written: a path may end in a blank.
    results.push_back(CheckDeploymentTemplate(config.GetString("DEPLOYMENT_TEMPLATE")));
    results.push_back(CheckScimTemplate(config.GetString("SCIM_TEMPLATE")));
    for (CheckResult& result :
         CheckCertificate(value("PFX_CERTIFICATE_BASE64"), value("PFX_CERTIFICATE_PASSWORD"), domain, now, bound)) {
        results.push_back(std::move(result));
    }
    // As generate-ssl-cert and renew-cert read it.
    results.push_back(CheckCertificateDays(value("PFX_CERTIFICATE_EXPIRY_DAYS"),
                                           config.GetInt("PFX_CERTIFICATE_EXPIRY_DAYS"), now));
    return results;
}

}  // namespace quenda
