#include "status/tls_line.hpp"

#include "azure/domain_readiness.hpp"
#include "base/ascii_case.hpp"
#include "base/json_text.hpp"

#include <algorithm>

namespace quenda {

bool NamesCoverDomain(const http::ServedCertificate& served, const std::string& domainName) {
    const std::string domain = AsciiLower(domainName);
    auto covers = [&domain](const std::string& name) {
        const std::string lower = AsciiLower(name);
        return lower == domain || lower == "*." + domain;
    };
    if (served.dnsNames.empty()) return covers(served.commonName);
    return std::ranges::any_of(served.dnsNames, covers);
}

CheckResult TlsLine(const ManagedDomain& domain, const std::string& domainName, int port,
                    const Result<http::ServedCertificate>& handshake) {
    const std::string endpoint = domain.SecureLdapAddress() + ":" + std::to_string(port);
    if (!handshake) {
        if (http::IsUnreachable(handshake.error())) {
            return CheckWarn(TlsCheck, endpoint + " cannot be reached from this machine",
                             "the network security group admits secure LDAP only from the management server");
        }
        // The network security group drops what it does not admit; it never takes a connection
        // and falls silent. Whatever did is not secure LDAP serving its certificate.
        if (http::AcceptedButSilent(handshake.error())) {
            return CheckFail(TlsCheck,
                             endpoint + " accepts the connection but gives no TLS answer within " +
                                 std::to_string(TlsConnectTimeout.count()) + " s",
                             "secure LDAP is not answering at that address: look at it in the Azure portal, or at "
                             "what on the way takes the connection");
        }
        return CheckFail(TlsCheck, endpoint + " answers, but no TLS handshake comes of it: " + handshake.error().Text(),
                         "secure LDAP is not serving its certificate: look at it in the Azure portal");
    }
    const std::string& azureThumbprint = domain.secureLdap.certificateThumbprint;
    if (!SameThumbprint(handshake->thumbprint, azureThumbprint)) {
        return CheckFail(TlsCheck,
                         endpoint + " serves the certificate " + handshake->thumbprint + "; Azure reports " +
                             (azureThumbprint.empty() ? std::string("none") : azureThumbprint),
                         "something else answers at that address, or Azure is still changing the certificate: "
                         "look again in a few minutes");
    }
    if (!NamesCoverDomain(*handshake, domainName)) {
        std::string names;
        for (const std::string& name : handshake->dnsNames) names += (names.empty() ? "" : ", ") + name;
        if (names.empty()) names = handshake->commonName;
        return CheckWarn(TlsCheck,
                         endpoint + " serves the certificate Azure reports, for " + JsonQuote(names) +
                             ", which does not cover " + JsonQuote(domainName),
                         "LDAP clients that check the name refuse it: run quenda renew-cert");
    }
    return CheckOk(TlsCheck, endpoint + " serves the certificate Azure reports");
}

}  // namespace quenda
