#include "renew_cert/renew_cert_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "azure/managed_domain.hpp"
#include "checklist/certificate_expiry.hpp"
#include "cert/private_files.hpp"
#include "config/config_store.hpp"
#include "config/duration_text.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/std_streams.hpp"
#include "renew_cert/new_certificate.hpp"
#include "azure/domain_readiness.hpp"
#include "azure/domain_wait.hpp"
#include "base/json_text.hpp"
#include "base/text_trim.hpp"

#include <chrono>
#include <string>

namespace quenda {
namespace {

using Failure = std::unexpected<EarlyEnd>;

[[nodiscard]] std::string reported(const std::string& thumbprint) {
    return thumbprint.empty() ? std::string("no certificate") : "the certificate " + thumbprint;
}

// The run's end, whatever ends it before the upload: the domain keeps the certificate it has.
[[nodiscard]] Failure endUnchanged(const std::string& why) {
    if (InterruptRequested()) return PlainFatal("interrupted; the managed domain keeps its certificate");
    return PlainFatal(why + "; the managed domain keeps its certificate");
}

// The run's end, whatever ends it after the upload. The new certificate may be the one the
// domain serves soon: its line goes out first, so that PFX_CERTIFICATE_BASE64 can be set to it.
[[nodiscard]] Failure endAfterUpload(const NewCertificate& made, const std::string& why) {
    WriteStdout(made.pfxBase64 + "\n");
    return PlainFatal(why + "; Azure has the new certificate " + made.thumbprint +
                      " and may still apply it: its PFX line is on standard output");
}

[[nodiscard]] WorkflowEnd renew(const ConfigStore& config, std::chrono::seconds timeout) {
    const std::string group(TrimUnicodeSpace(config.GetString("RESOURCE_GROUP")));
    const std::string domainName(TrimUnicodeSpace(config.GetString("DOMAIN_NAME")));
    auto id = FindManagedDomainId(group, domainName);
    if (!id) return endUnchanged(id.error().Text());
    auto domain = ReadManagedDomain(*id);
    if (!domain) return endUnchanged(domain.error().Text());
    if (domain->provisioningState != "Succeeded") {
        return endUnchanged("the managed domain " + JsonQuote(domainName) + " is in the provisioning state " +
                         JsonQuote(domain->provisioningState) + ", not \"Succeeded\": wait for it (quenda status --wait)");
    }
    if (!domain->secureLdap.enabled) {
        return endUnchanged("secure LDAP is not enabled on the managed domain " + JsonQuote(domainName) +
                         ": renew-cert changes only the certificate of secure LDAP that runs");
    }
    const std::string oldThumbprint = domain->secureLdap.certificateThumbprint;

    // The generator reads these as generate-ssl-cert does, untrimmed.
    const std::string password = config.GetString("PFX_CERTIFICATE_PASSWORD");
    // Below TMPDIR, as the checks read a PFX back: /tmp unless the user chose another place.
    auto made = MakeNewCertificate(config.GetInt("PFX_CERTIFICATE_EXPIRY_DAYS"), config.GetString("DOMAIN_NAME"),
                                   password, SystemTempDirectory());
    if (!made) return endUnchanged("no new certificate: " + made.error().Text());

    if (auto uploaded = UploadSecureLdapCertificate(*id, made->pfxBase64, password); !uploaded) {
        // Stopped while az was sending it, the upload may have reached Azure or not.
        if (InterruptRequested()) return endAfterUpload(*made, "interrupted during the upload");
        return endUnchanged("Azure refused the new certificate: " + uploaded.error().Text());
    }

    const std::string& wanted = made->thumbprint;
    auto judge = [&wanted](const ManagedDomain& now) {
        const std::string& has = now.secureLdap.certificateThumbprint;
        if (SameThumbprint(has, wanted)) return DomainVerdict::Done();
        if (now.provisioningState == "Failed") return DomainVerdict::Failed();
        return DomainVerdict::Waiting(CertificatePhase(), "the certificate " + wanted + " (Azure reports " + reported(has) + ")");
    };
    DomainWaitEnd end = WaitForDomain(*id, timeout, judge, ProgressTerminal::OfThisProcess());
    switch (end.kind) {
        case DomainWaitEnd::Kind::Done:
            PlainLoggerInstance().Print("the managed domain " + JsonQuote(domainName) + " has the new certificate " +
                                        wanted + ", valid until " + CertificateDateText(made->notAfter));
            WriteStdout(made->pfxBase64 + "\n");
            return {};
        case DomainWaitEnd::Kind::Failed:
            return PlainFatal("Azure reports the provisioning state \"Failed\" after the upload of the certificate " +
                              wanted + "; the managed domain still has " +
                              reported(end.domain->secureLdap.certificateThumbprint));
        case DomainWaitEnd::Kind::TimedOut:
            return endAfterUpload(*made, "Azure did not report it within " + DurationText(timeout) +
                                             ": still awaited: " + end.awaited);
        case DomainWaitEnd::Kind::ReadFailed:
            return endAfterUpload(*made, "after the upload, " + end.error->Text());
        case DomainWaitEnd::Kind::Interrupted: break;
    }
    return endAfterUpload(*made, "interrupted");
}

}  // namespace

WorkflowEnd RunRenewCert() {
    const ConfigStore& config = ConfigStoreInstance();
    auto timeout = ParseDurationText(config.GetString("RENEW_CERT_TIMEOUT"));
    if (!timeout) return PlainFatal("RENEW_CERT_TIMEOUT (--timeout): " + timeout.error().Text());

    AzureCLI& azure = AzureCLIInstance();
    if (auto signedIn = azure.Login(); !signedIn) return endUnchanged(signedIn.error().Text());
    WorkflowEnd done = renew(config, *timeout);
    if (InterruptRequested()) return done;
    // The sign-out's failure goes to standard error: standard output holds the PFX line alone.
    if (auto signedOut = azure.Logout(); !signedOut && !InterruptRequested()) {
        PlainLoggerInstance().Print(signedOut.error().Text());
    }
    return done;
}

}  // namespace quenda
