#include "check/certificate_checks.hpp"

#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenda {
namespace {

using Status = CheckResult::Status;
using testing::MakeTestPfx;
using testing::PfxRecipe;
using testing::TempDir;

constexpr const char* Domain = "aadds.example.com";
const auto Now = std::chrono::system_clock::now();

struct CertificateLine {
    std::string check;
    Status status;
};

std::vector<CertificateLine> linesOf(const std::vector<CheckResult>& results) {
    std::vector<CertificateLine> lines;
    for (const CheckResult& result : results) lines.push_back({result.label, result.status});
    return lines;
}

bool operator==(const CertificateLine& a, const CertificateLine& b) { return a.check == b.check && a.status == b.status; }

void PrintTo(const CertificateLine& line, std::ostream* out) { *out << line.check << "=" << static_cast<int>(line.status); }

// The lines a bundle that opened gets, with the given status of each after the password's.
std::vector<CertificateLine> openedLines(Status encryption, Status name, Status keyUsage, Status expiry) {
    return {{"PFX_CERTIFICATE_BASE64", Status::Ok}, {"PFX_CERTIFICATE_PASSWORD", Status::Ok},
            {"PFX encryption", encryption},         {"PFX name", name},
            {"PFX key usage", keyUsage},            {"PFX expiry", expiry}};
}

const CheckResult& lineNamed(const std::vector<CheckResult>& results, const std::string& check) {
    for (const CheckResult& result : results) {
        if (result.label == check) return result;
    }
    throw std::runtime_error("no line " + check);
}

TEST(CheckCertificate, ReadsWhatTheManagedDomainWillRead) {
    struct Case {
        const char* name;
        PfxRecipe recipe;
        std::vector<CertificateLine> want;
        const char* check;      // the line whose detail is looked at
        const char* detailHas;
    };
    PfxRecipe aes;
    aes.tripleDes = false;
    PfxRecipe sanOnly;
    sanOnly.subject = "/CN=ldaps server";
    PfxRecipe upperCase;
    upperCase.subject = "/CN=*.AADDS.Example.COM";
    upperCase.subjectAltName = "";
    PfxRecipe otherDomain;
    otherDomain.subject = "/CN=*.other.example.com";
    otherDomain.subjectAltName = "DNS:aadds.example.com";  // the bare name is not the wildcard
    PfxRecipe noKeyUsage;
    noKeyUsage.keyUsage = "";
    PfxRecipe signatureOnly;
    signatureOnly.keyUsage = "digitalSignature";
    PfxRecipe soon;
    soon.days = 10;
    PfxRecipe twoMonths;
    twoMonths.days = 60;
    PfxRecipe noPassword;
    noPassword.password = "";
    std::vector<CertificateLine> openedWithoutPassword = openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Ok);
    openedWithoutPassword[1].status = Status::Warn;
    const Case cases[] = {
        {"as generate-ssl-cert makes it", {}, openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Ok),
         "PFX expiry", "valid until"},
        {"AES bags", aes, openedLines(Status::Fail, Status::Ok, Status::Ok, Status::Ok), "PFX encryption",
         "AES-256-CBC"},
        {"the name among the DNS names only", sanOnly, openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Ok),
         "PFX name", "*.aadds.example.com"},
        {"the name in capitals", upperCase, openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Ok), "PFX name",
         "names"},
        {"another domain", otherDomain, openedLines(Status::Ok, Status::Fail, Status::Ok, Status::Ok), "PFX name",
         "*.other.example.com"},
        {"no key usage", noKeyUsage, openedLines(Status::Ok, Status::Ok, Status::Fail, Status::Ok), "PFX key usage",
         "lacks Digital Signature and Key Encipherment"},
        {"signature only", signatureOnly, openedLines(Status::Ok, Status::Ok, Status::Fail, Status::Ok),
         "PFX key usage", "lacks Key Encipherment"},
        {"expiring within 30 days", soon, openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Warn), "PFX expiry",
         "expires on"},
        // Microsoft asks for three to six months of a certificate that is about to be deployed.
        {"expiring within 90 days", twoMonths, openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Warn),
         "PFX expiry", ", within 90 days"},
        {"no password", noPassword, openedWithoutPassword, "PFX_CERTIFICATE_PASSWORD",
         "is empty, and the PFX opens without one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<CheckResult> results =
            CheckCertificate(MakeTestPfx(dir.Path(), c.recipe), c.recipe.password, Domain, Now);
        EXPECT_EQ(linesOf(results), c.want);
        EXPECT_NE(lineNamed(results, c.check).detail.find(c.detailHas), std::string::npos)
            << lineNamed(results, c.check).detail;
    }
}

TEST(CheckCertificate, ExpiredIsAFailure) {
    TempDir dir;
    const std::vector<CheckResult> results =
        CheckCertificate(MakeTestPfx(dir.Path()), "pfx-pass", Domain, Now + std::chrono::days(366));
    EXPECT_EQ(linesOf(results), openedLines(Status::Ok, Status::Ok, Status::Ok, Status::Fail));
    EXPECT_NE(lineNamed(results, "PFX expiry").detail.find("expired on"), std::string::npos);
}

TEST(CheckCertificate, StopsAtWhatCannotBeOpened) {
    TempDir dir;
    const std::string pfx = MakeTestPfx(dir.Path());
    struct Case {
        const char* name;
        std::string base64, password;
        std::vector<CertificateLine> want;
    };
    const Case cases[] = {
        {"the wrong password", pfx, "not-the-pass",
         {{"PFX_CERTIFICATE_BASE64", Status::Ok}, {"PFX_CERTIFICATE_PASSWORD", Status::Fail}}},
        {"unset", "", "pfx-pass", {{"PFX_CERTIFICATE_BASE64", Status::Fail}}},
        // generate-ssl-cert would make one without a password.
        {"unset, and no password", "", "", {{"PFX_CERTIFICATE_BASE64", Status::Fail}, {"PFX_CERTIFICATE_PASSWORD", Status::Warn}}},
        {"not base64", pfx.substr(1), "pfx-pass", {{"PFX_CERTIFICATE_BASE64", Status::Fail}}},
        {"base64 of something else", "aGVsbG8gd29ybGQ=", "pfx-pass",
         {{"PFX_CERTIFICATE_BASE64", Status::Ok}, {"PFX_CERTIFICATE_BASE64", Status::Fail}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesOf(CheckCertificate(c.base64, c.password, Domain, Now)), c.want);
    }
}

}  // namespace
}  // namespace quenda
