#include "renew_cert/renew_cert_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "azure/managed_domain.hpp"
#include "checklist/certificate_expiry.hpp"
#include "cert/private_files.hpp"
#include "config/config_store.hpp"
#include "config/duration_text.hpp"
#include "config/home_directory.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/std_streams.hpp"
#include "renew_cert/certificate_update.hpp"
#include "renew_cert/new_certificate.hpp"
#include "azure/domain_wait.hpp"
#include "base/errno_text.hpp"
#include "base/json_text.hpp"
#include "base/line_text.hpp"
#include "base/text_trim.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace quenda {
namespace {

using Failure = std::unexpected<EarlyEnd>;

// The run's end, whatever ends it before the upload: the domain keeps the certificate it has.
// why often ends in az's own error text, whose line feed must not end the line here.
[[nodiscard]] Failure endUnchanged(const std::string& why) {
    if (InterruptRequested()) return PlainFatal("interrupted; the managed domain keeps its certificate");
    return PlainFatal(TrimBlankSpace(why) + "; the managed domain keeps its certificate");
}

// Writes the PFX line in an owner-only file of the home directory and returns its path.
[[nodiscard]] Result<std::string> savePfxLine(const NewCertificate& made) {
    const std::string home = TRY(HomeDirectory());
    const std::string path = TRY(MakePrivateFile(home, "quenda-renewed-" + made.thumbprint + "-", ".pfx-base64"));
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    int error = file ? WriteAll(file.get(), made.pfxBase64 + "\n") : errno;
    // The key may exist nowhere else: it must be on the disk before the run says where it is.
    if (error == 0 && ::fsync(file.get()) != 0) error = errno;
    if (error == 0 && ::close(file.release()) != 0) error = errno;
    if (error != 0) {
        ::unlink(path.c_str());
        return Fail(SystemError("write", path, error));
    }
    return path;
}

// Once Azure has the new certificate, its key may exist nowhere else but in the PFX line: the
// line goes to standard output, and when it cannot, into an owner-only file the fatal line
// names. Says where the line is, for the end of the fatal line; nothing when it went out and
// the run may succeed.
[[nodiscard]] std::optional<std::string> deliverPfxLine(const NewCertificate& made) {
    const int error = WriteAll(STDOUT_FILENO, made.pfxBase64 + "\n");
    if (error == 0) return std::nullopt;
    ReportStdoutWriteFailure(error);
    auto saved = savePfxLine(made);
    if (!saved) {
        return "its PFX line could not be written to standard output (" + ErrnoText(error) + ") nor saved (" +
               saved.error().Text() + "): run renew-cert again for a certificate whose line you receive";
    }
    return "its PFX line could not be written to standard output (" + ErrnoText(error) + ") and is saved in " +
           JsonQuote(*saved) + ", readable by you alone: it holds the private key, delete the file once "
           "PFX_CERTIFICATE_BASE64 is set";
}

// The run's end, whatever ends it after the upload. The new certificate may be the one the
// domain serves soon: its line goes out first, so that PFX_CERTIFICATE_BASE64 can be set to it.
[[nodiscard]] Failure endAfterUpload(const NewCertificate& made, const std::string& why) {
    const std::optional<std::string> undelivered = deliverPfxLine(made);
    return PlainFatal(TrimBlankSpace(why) + "; Azure has the new certificate " + made.thumbprint +
                      " and may still apply it: " + undelivered.value_or("its PFX line is on standard output"));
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

    // Azure's copy of the key cannot be read back: when standard output is already known to
    // refuse the line (closed, or its reader gone), the run ends while the domain has its own.
    if (int refused = KnownWriteFailure(STDOUT_FILENO); refused != 0) {
        ReportStdoutWriteFailure(refused);
        return endUnchanged("the new certificate's PFX line could not be delivered, so it was not uploaded");
    }

    auto uploaded = UploadSecureLdapCertificate(*id, made->pfxBase64, password);
    if (!uploaded) {
        // Stopped while az was sending it, the upload may have reached Azure or not.
        if (InterruptRequested()) return endAfterUpload(*made, "interrupted during the upload");
        return endUnchanged("Azure refused the new certificate: " + uploaded.error().Text());
    }
    if (uploaded->kind == SecureLdapUpload::Kind::Busy) {
        // Not a judgement of the certificate: Azure takes no change until the one under way ends.
        return endUnchanged("an update of the managed domain " + JsonQuote(domainName) +
                            " is under way, and Azure takes no other change until it ends: wait for it (quenda status "
                            "--wait) and run renew-cert again (" + TrimBlankSpace(uploaded->refusal) + ")");
    }

    const std::string& wanted = made->thumbprint;
    CertificateUpdate update(wanted, uploaded->provisioningState);
    auto judge = [&update](const ManagedDomain& now) { return update.Judge(now); };
    DomainWaitEnd end = WaitForDomain(*id, timeout, judge, ProgressTerminal::OfThisProcess());
    switch (end.kind) {
        case DomainWaitEnd::Kind::Done:
            PlainLoggerInstance().Print("the managed domain " + JsonQuote(domainName) + " has the new certificate " +
                                        wanted + ", valid until " + CertificateDateText(made->notAfter));
            if (auto undelivered = deliverPfxLine(*made)) {
                return PlainFatal("the managed domain has the new certificate " + wanted + ": " + *undelivered);
            }
            return {};
        case DomainWaitEnd::Kind::Failed:
            // The domain may serve a certificate its update failed over: its key must not be lost.
            if (update.End() == CertificateUpdateEnd::FailedTaken) return endAfterUpload(*made, update.Why());
            // Refused: the certificate is worth nothing, so its line is not printed. Azure's reason
            // comes with the operation's end, which az rest cannot show (certificate_update.hpp);
            // the activity log records how every write ended (learn.microsoft.com azure-monitor
            // activity-log-schema, the Administrative category).
            return PlainFatal("Azure refused the new certificate " + wanted + ": " + update.Why() +
                              "; Azure's reason is in the managed domain's activity log (az passes on none for a "
                              "refusal that comes as the update ends)");
        case DomainWaitEnd::Kind::TimedOut:
            return endAfterUpload(*made, "Azure did not report it within " + DurationText(timeout) +
                                             ": still awaited: " + end.awaited);
        case DomainWaitEnd::Kind::ReadFailed:
            return endAfterUpload(*made, "after the upload, " + end.error->Text());
        case DomainWaitEnd::Kind::Interrupted: break;
    }
    return endAfterUpload(*made, "interrupted");
}

[[nodiscard]] WorkflowEnd renewSignedIn() {
    const ConfigStore& config = ConfigStoreInstance();
    auto timeout = ParseDurationText(config.GetString("RENEW_CERT_TIMEOUT"));
    if (!timeout) return PlainFatal("RENEW_CERT_TIMEOUT (--timeout): " + timeout.error().Text());

    AzureCLI& azure = AzureCLIInstance();
    if (auto signedIn = azure.Login(); !signedIn) return endUnchanged(signedIn.error().Text());
    WorkflowEnd done = renew(config, *timeout);
    if (InterruptRequested()) return done;
    // The sign-out's failure goes to standard error: standard output holds the PFX line alone.
    if (auto signedOut = azure.Logout(); !signedOut && !InterruptRequested()) {
        PlainLoggerInstance().Print(TrimmedForLine(signedOut.error().Text()));
    }
    return done;
}

}  // namespace

WorkflowEnd RunRenewCert() { return FatalLineOnOneLine(renewSignedIn()); }

}  // namespace quenda
