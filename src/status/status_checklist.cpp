#include "status/status_checklist.hpp"

#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/started_async.hpp"
#include "status/domain_lines.hpp"
#include "status/management_line.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"

#include <charconv>
#include <future>

namespace quenda {

Result<int> ConfiguredSecureLdapPort(const ConfigStore& config) {
    const std::string text = config.GetString(SecureLdapPortKey);
    const std::string_view trimmed = TrimUnicodeSpace(text);
    int port = 0;
    auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), port);
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || port < 1 || port > 65535) {
        return Fail(std::string(SecureLdapPortKey) + " must be a port number from 1 to 65535, not " + JsonQuote(text));
    }
    return port;
}

std::vector<CheckResult> StatusChecklist(const ConfigStore& config, const ManagedDomain& domain,
                                         std::chrono::system_clock::time_point now, const StatusProbing& probing) {
    const std::string domainName(TrimUnicodeSpace(config.GetString("DOMAIN_NAME")));
    const std::string address = domain.SecureLdapAddress();
    // A handshake is worth making only with an address, and only where secure LDAP is on.
    const bool probed = domain.secureLdap.enabled && !address.empty();
    std::future<Result<http::ServedCertificate>> handshake;
    if (probed && !probing.madeHandshake) {
        handshake = StartedAsync([&probing, &address] {
            return probing.probe(address, probing.port, TlsConnectTimeout, InterruptFd());
        });
    }
    auto management =
        StartedAsync([&config, &domainName, &address] { return ManagementLines(config, domainName, address); });

    std::vector<CheckResult> lines = DomainLines(domain, now);
    for (CheckResult& line : SecureLdapLines(domain, now)) lines.push_back(std::move(line));
    if (probed) {
        lines.push_back(TlsLine(domain, domainName, probing.port,
                                probing.madeHandshake ? *probing.madeHandshake : handshake.get()));
    }
    for (CheckResult& line : management.get()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace quenda
