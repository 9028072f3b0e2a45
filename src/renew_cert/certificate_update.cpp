#include "renew_cert/certificate_update.hpp"

#include "azure/domain_readiness.hpp"
#include "base/json_text.hpp"

#include <utility>

namespace quenda {
namespace {

// ARM's terminal provisioning states are Succeeded, Failed and Canceled; every other one (the
// "Accepted" of an update's answer, "Updating") means a change is under way.
[[nodiscard]] bool terminal(const std::string& state) {
    return state == "Succeeded" || state == "Failed" || state == "Canceled";
}

[[nodiscard]] std::string reported(const std::string& thumbprint) {
    return thumbprint.empty() ? std::string("no certificate") : "the certificate " + thumbprint;
}

}  // namespace

CertificateUpdate::CertificateUpdate(std::string wanted, const std::string& answeredState)
    : wanted_(std::move(wanted)), underWay_(!answeredState.empty() && !terminal(answeredState)) {}

DomainVerdict CertificateUpdate::Judge(const ManagedDomain& now) {
    const std::string& state = now.provisioningState;
    const std::string& has = now.secureLdap.certificateThumbprint;
    const bool taken = SameThumbprint(has, wanted_);
    if (!terminal(state)) {
        underWay_ = true;
        if (taken) {
            return DomainVerdict::Waiting(CertificatePhase(), "the end of the update (Azure reports the new certificate " +
                                                                  wanted_ + " in the provisioning state " +
                                                                  JsonQuote(state) + ")");
        }
        return DomainVerdict::Waiting(CertificatePhase(), awaitedCertificate(has));
    }
    if (ProvisioningFailed(now)) {
        end_ = taken ? CertificateUpdateEnd::FailedTaken : CertificateUpdateEnd::Refused;
        why_ = "its update ended in the provisioning state " + JsonQuote(state) + ", the managed domain with " +
               reported(has);
        return DomainVerdict::Failed();
    }
    if (taken) {
        end_ = CertificateUpdateEnd::Taken;
        return DomainVerdict::Done();
    }
    if (underWay_) {
        end_ = CertificateUpdateEnd::Refused;
        why_ = "its update ended with the managed domain back at \"Succeeded\" and still " + reported(has);
        return DomainVerdict::Failed();
    }
    return DomainVerdict::Waiting(CertificatePhase(), awaitedCertificate(has));
}

std::string CertificateUpdate::awaitedCertificate(const std::string& has) const {
    return "the certificate " + wanted_ + " (Azure reports " + reported(has) + ")";
}

}  // namespace quenda
