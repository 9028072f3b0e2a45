#include "check/certificate_checks.hpp"

#include "check/setting_limits.hpp"
#include "checklist/certificate_expiry.hpp"

#include "cert/pfx_reading.hpp"
#include "cert/private_files.hpp"
#include "base/ascii_case.hpp"
#include "base/base64_text.hpp"
#include "base/json_text.hpp"

#include <algorithm>

namespace quenda {
namespace {

constexpr const char* PfxKey = "PFX_CERTIFICATE_BASE64";
constexpr const char* PasswordKey = "PFX_CERTIFICATE_PASSWORD";
constexpr const char* NewCertificateAdvice = "make a new one with quenda generate-ssl-cert";
// The one encryption the managed domain accepts for both the certificates and the key.
constexpr const char* TripleDesSha1 = "pbeWithSHA1And3-KeyTripleDES-CBC";
constexpr const char* RequiredKeyUsages[] = {"Digital Signature", "Key Encipherment"};

[[nodiscard]] CheckResult encryptionCheck(const PfxContents& contents) {
    std::vector<std::string> others;
    for (const std::string& encryption : contents.encryptions) {
        if (encryption != TripleDesSha1 && std::ranges::find(others, encryption) == others.end()) {
            others.push_back(encryption);
        }
    }
    if (contents.encryptions.empty()) {
        return CheckFail("PFX encryption", "no part of the bundle is encrypted",
                         "Azure accepts only TripleDES-SHA1: " + std::string(NewCertificateAdvice));
    }
    if (!others.empty()) {
        std::string list;
        for (const std::string& other : others) list += (list.empty() ? "" : "; ") + other;
        return CheckFail("PFX encryption", "encrypted with " + list,
                         "Azure accepts only TripleDES-SHA1: " + std::string(NewCertificateAdvice));
    }
    return CheckOk("PFX encryption", "TripleDES-SHA1, as Azure requires");
}

[[nodiscard]] CheckResult nameCheck(const PfxContents& contents, const std::string& domain) {
    const std::string wildcard = "*." + domain;
    // DNS names compare without regard to case.
    auto names = [&wildcard](const std::string& name) { return AsciiLower(name) == AsciiLower(wildcard); };
    if (names(contents.commonName) || std::ranges::any_of(contents.dnsNames, names)) {
        return CheckOk("PFX name", "the certificate names " + JsonQuote(wildcard));
    }
    return CheckFail("PFX name", "the certificate does not name " + JsonQuote(wildcard) + " (subject " +
                                     JsonQuote(contents.commonName) + ")",
                     "make one for DOMAIN_NAME with quenda generate-ssl-cert");
}

[[nodiscard]] CheckResult keyUsageCheck(const PfxContents& contents) {
    std::vector<std::string> missing;
    for (const char* usage : RequiredKeyUsages) {
        if (std::ranges::find(contents.keyUsages, usage) == contents.keyUsages.end()) missing.emplace_back(usage);
    }
    if (missing.empty()) return CheckOk("PFX key usage", "Digital Signature and Key Encipherment");
    std::string list;
    for (const std::string& usage : missing) list += (list.empty() ? "" : " and ") + usage;
    return CheckFail("PFX key usage", "the certificate lacks " + list,
                     "secure LDAP needs both: " + std::string(NewCertificateAdvice));
}

// Expired fails as everywhere; within the lifetime Microsoft asks for, a warning here rather than
// the 30 days of a certificate already in use: this one is about to be deployed.
[[nodiscard]] CheckResult lifetimeCheck(std::chrono::system_clock::time_point notAfter,
                                        std::chrono::system_clock::time_point now) {
    constexpr const char* Check = "PFX expiry";
    if (notAfter > now && notAfter - now <= SecureLdapLifetimeWanted) {
        return CheckWarn(Check, "expires on " + CertificateDateText(notAfter) + ", within 90 days",
                         "Microsoft asks for a secure-LDAP certificate valid for at least the next three to six "
                         "months: " +
                             std::string(NewCertificateAdvice));
    }
    return CheckCertificateExpiry(Check, notAfter, now, NewCertificateAdvice);
}

// The PFX guards the domain's secure-LDAP key by its password alone ("Without the correct
// password, the certificate can't be applied to a service": tutorial-configure-ldaps.md); an
// empty one guards nothing.
[[nodiscard]] CheckResult emptyPasswordWarning(const char* detail) {
    return CheckWarn(PasswordKey, detail,
                     "whoever has the PFX has the domain's key: set a password and make the PFX anew with quenda "
                     "generate-ssl-cert");
}

}  // namespace

std::vector<CheckResult> CheckCertificate(const std::string& pfxBase64, const std::string& password,
                                          const std::string& domain, std::chrono::system_clock::time_point now,
                                          const ChildDeadline& bound) {
    // Without a PFX to open the password is still the one generate-ssl-cert would make it with.
    auto withoutBundle = [&password](CheckResult line) {
        std::vector<CheckResult> lines = {std::move(line)};
        if (password.empty()) lines.push_back(emptyPasswordWarning("is empty"));
        return lines;
    };
    if (pfxBase64.empty()) {
        return withoutBundle(CheckFail(PfxKey, "is not set", "put the line quenda generate-ssl-cert prints there"));
    }
    const auto bundle = DecodeBase64(pfxBase64);
    if (!bundle || bundle->empty()) {
        return withoutBundle(
            CheckFail(PfxKey, "is not base64 text", "put the line quenda generate-ssl-cert prints there"));
    }
    std::vector<CheckResult> results = {CheckOk(PfxKey, "decodes as base64")};
    auto contents = ReadPfx(*bundle, password, SystemTempDirectory(), bound);
    if (!contents) {
        if (contents.error().kind == PfxFailure::Kind::WrongPassword) {
            results.push_back(CheckFail(PasswordKey, "does not open PFX_CERTIFICATE_BASE64",
                                        "give the password the PFX was made with"));
        } else {
            results.push_back(CheckFail(PfxKey, "cannot be opened: " + contents.error().message,
                                        "put the line quenda generate-ssl-cert prints there"));
        }
        return results;
    }
    results.push_back(password.empty() ? emptyPasswordWarning("is empty, and the PFX opens without one")
                                       : CheckOk(PasswordKey, "opens the PFX"));
    results.push_back(encryptionCheck(*contents));
    results.push_back(nameCheck(*contents, domain));
    results.push_back(keyUsageCheck(*contents));
    results.push_back(lifetimeCheck(contents->notAfter, now));
    return results;
}

}  // namespace quenda
