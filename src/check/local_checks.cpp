#include "check/local_checks.hpp"

#include "check/certificate_checks.hpp"
#include "check/setting_checks.hpp"
#include "check/template_checks.hpp"
#include "config/config_store.hpp"
#include "base/text_trim.hpp"

namespace quenda {

std::vector<CheckResult> RunLocalChecks(const ConfigStore& config, std::chrono::system_clock::time_point now,
                                        const ChildDeadline& bound) {
    auto value = [&config](const char* key) { return std::string(TrimUnicodeSpace(config.GetString(key))); };
    const std::string domain = value("DOMAIN_NAME");
    std::vector<CheckResult> results = {CheckDomainName(domain), CheckPublicAddress(value("NGINX_PUBLIC_IP_ADDRESS"))};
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
    return results;
}

}  // namespace quenda
