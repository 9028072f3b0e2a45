#include "check/setting_limits.hpp"

#include "base/json_text.hpp"
#include "cert/certificate_days.hpp"
#include "cert/dns_name.hpp"

#include <fmt/format.h>

namespace quenda {
namespace {

constexpr const char* PrefixCheck = "domain prefix";
constexpr const char* DaysKey = "PFX_CERTIFICATE_EXPIRY_DAYS";

// "You can't create a managed domain with a prefix longer than 15 characters" (entra-docs:
// docs/identity/domain-services/template-create-instance.md, "DNS naming requirements"): the
// prefix becomes the domain's NetBIOS name.
constexpr std::size_t LongestPrefix = 15;

}  // namespace

std::optional<CheckResult> CheckDomainPrefix(const std::string& domain) {
    if (!IsDnsName(domain)) return std::nullopt;
    const std::string prefix = domain.substr(0, domain.find('.'));
    if (prefix.size() > LongestPrefix) {
        return CheckFail(PrefixCheck,
                         fmt::format("{} has {} characters: Domain Services takes at most {}", JsonQuote(prefix),
                                     prefix.size(), LongestPrefix),
                         "shorten DOMAIN_NAME's first label; the deployment would otherwise fail after about an hour");
    }
    return CheckOk(PrefixCheck,
                   fmt::format("{} has {} characters, at most {}", JsonQuote(prefix), prefix.size(), LongestPrefix));
}

CheckResult CheckCertificateDays(const std::string& text, std::int64_t days,
                                 std::chrono::system_clock::time_point now) {
    const std::string given = CertificateDaysGiven(text, days);
    if (auto refusal = CertificateDaysRefusal(days, now)) {
        return CheckFail(DaysKey, given + ": " + *refusal,
                         "give a whole number of days, such as 365: generate-ssl-cert and renew-cert fail otherwise");
    }
    if (days < SecureLdapLifetimeWanted.count()) {
        return CheckWarn(
            DaysKey, given + ": a certificate made now would end within 90 days",
            "Microsoft asks for a secure-LDAP certificate valid for at least the next three to six months");
    }
    const bool asWritten = text == std::to_string(days);
    return CheckOk(DaysKey, fmt::format("{} days{}", days, asWritten ? "" : ", given as " + JsonQuote(text)));
}

}  // namespace quenda
