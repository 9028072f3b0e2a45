#include "renew_cert/certificate_update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenda {
namespace {

using Kind = DomainVerdict::Kind;
using End = CertificateUpdateEnd;

const std::string Wanted = "AB12CD34EF56AB12CD34EF56AB12CD34EF56AB12";
const std::string Old = "9154A390F0C387D679E0DD040701745CDFED67F3";

struct Look {
    std::string provisioningState;
    std::string thumbprint;
};

[[nodiscard]] ManagedDomain domain(const Look& look) {
    ManagedDomain d;
    d.provisioningState = look.provisioningState;
    d.secureLdap.enabled = true;
    d.secureLdap.certificateThumbprint = look.thumbprint;
    return d;
}

// Each case: the upload's answer, then looks; every look but the last must be waited through.
TEST(CertificateUpdate, JudgesEachLookByWhatTheUpdateHasShownSoFar) {
    struct Case {
        const char* name;
        std::string answered;
        std::vector<Look> looks;
        Kind last;
        End end;          // when the last look ends it
        std::string has;  // a part of the awaited text (Waiting) or of Why (Failed)
    };
    const Case cases[] = {
        {"taken at once", "", {{"Succeeded", Wanted}}, Kind::Done, End::Taken, ""},
        // Azure writes thumbprints in upper case, OpenSSL in either.
        {"taken, in lower case", "Accepted", {{"Updating", Old}, {"Succeeded", "ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12"}},
         Kind::Done, End::Taken, ""},
        {"the thumbprint before the end", "Accepted", {{"Updating", Wanted}}, Kind::Waiting, End::Taken,
         "the end of the update (Azure reports the new certificate " + Wanted + " in the provisioning state \"Updating\")"},
        {"refused at the end", "Accepted", {{"Updating", Old}, {"Succeeded", Old}}, Kind::Failed, End::Refused,
         "its update ended with the managed domain back at \"Succeeded\" and still the certificate " + Old},
        // The answer is the first sign that the update runs.
        {"refused before the first look", "Accepted", {{"Succeeded", Old}}, Kind::Failed, End::Refused,
         "back at \"Succeeded\""},
        {"refused, no certificate left", "Updating", {{"Succeeded", ""}}, Kind::Failed, End::Refused,
         "and still no certificate"},
        // Nothing yet says the update has begun: the old certificate at rest is waited through.
        {"not yet begun", "", {{"Succeeded", Old}, {"Succeeded", Old}}, Kind::Waiting, End::Refused,
         "the certificate " + Wanted + " (Azure reports the certificate " + Old + ")"},
        {"an answer already at rest", "Succeeded", {{"Succeeded", Old}}, Kind::Waiting, End::Refused,
         "(Azure reports the certificate " + Old + ")"},
        {"seen under way, then back", "", {{"Succeeded", Old}, {"Updating", Old}, {"Succeeded", Old}}, Kind::Failed,
         End::Refused, "back at \"Succeeded\""},
        {"any state between counts", "", {{"Creating", Old}, {"Succeeded", Old}}, Kind::Failed, End::Refused, ""},
        {"failed", "", {{"Failed", Old}}, Kind::Failed, End::Refused,
         "its update ended in the provisioning state \"Failed\", the managed domain with the certificate " + Old},
        {"cancelled", "Accepted", {{"Updating", Old}, {"Canceled", Old}}, Kind::Failed, End::Refused,
         "in the provisioning state \"Canceled\""},
        {"failed with the new certificate", "Accepted", {{"Failed", Wanted}}, Kind::Failed, End::FailedTaken,
         "the managed domain with the certificate " + Wanted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateUpdate update(Wanted, c.answered);
        DomainVerdict verdict;
        for (std::size_t i = 0; i < c.looks.size(); ++i) {
            verdict = update.Judge(domain(c.looks[i]));
            if (i + 1 < c.looks.size()) {
                ASSERT_EQ(verdict.kind, Kind::Waiting) << "look " << i + 1;
            }
        }
        EXPECT_EQ(verdict.kind, c.last);
        if (c.last == Kind::Waiting) {
            EXPECT_THAT(verdict.awaited, ::testing::HasSubstr(c.has));
            EXPECT_FALSE(verdict.phase.what.empty());
            continue;
        }
        EXPECT_EQ(update.End(), c.end);
        EXPECT_THAT(update.Why(), ::testing::HasSubstr(c.has));
    }
}

}  // namespace
}  // namespace quenda
