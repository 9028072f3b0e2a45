#include "az/secure_ldap_upload.hpp"

#include "az/domain_certificate.hpp"
#include "az/graph_rest.hpp"
#include "az/managed_domain.hpp"
#include "state_files.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <variant>

namespace quenda::sandbox {

namespace {

using json = nlohmann::json;

constexpr const char* ArmEndpoint = "https://management.azure.com";
constexpr const char* DomainServicesMarker = "/providers/Microsoft.AAD/domainServices/";

// The resource id and the query of a URL az rest sends to ARM.
std::pair<std::string, std::string> idAndQuery(std::string url) {
    if (url.starts_with(ArmEndpoint)) url = url.substr(std::string(ArmEndpoint).size());
    const auto question = url.find('?');
    if (question == std::string::npos) return {url, ""};
    return {url.substr(0, question), url.substr(question + 1)};
}

// ARM's answer to a body it cannot read as the resource's (the code and the start of the
// message are ARM's; what follows is the sandbox's account of why).
int failUnreadable(const std::string& why) {
    return FailRest("Bad Request", "InvalidRequestContent",
                    fmt::format("The request content was invalid and could not be deserialized: {}", why));
}

// Azure's words for a PFX it cannot open, with the certificate or with its password
// (Azure/azure-powershell issue 18075, where the long-running operation ends with them). That
// the sandbox answers at once with a 400 unless told to refuse later, and the code, are the
// sandbox's own.
int failCertificate() {
    return FailRest("Bad Request", "InvalidLdapsCertificate", "The certificate or password provided for LDAPs is invalid.");
}

// ARM's refusal of a change while the resource's provisioning state is not terminal, in its
// words (MicrosoftLearning/AZ-140-Configuring-and-Operating-Microsoft-Azure-Virtual-Desktop
// issue 112, a deployment that met it on a managed domain).
int failConflict(const std::string& id) {
    return FailRest("Conflict", "RequestConflict",
                    fmt::format("Cannot modify resource with id '{}' because the resource entity provisioning state "
                                "is not terminal. Please wait for the provisioning state to become terminal and then "
                                "retry the request.",
                                id));
}

// The documented shape of the part the sandbox reads: properties.ldapsSettings, whose members
// are strings and whose switches are "Enabled" or "Disabled". Empty when it is that shape.
std::string shapeFault(const json& body) {
    if (!body.is_object()) return "the body is not a JSON object";
    if (!body.contains("properties") || !body["properties"].is_object()) return "'properties' is not an object";
    const json& properties = body["properties"];
    if (!properties.contains("ldapsSettings")) return {};
    const json& ldaps = properties["ldapsSettings"];
    if (!ldaps.is_object()) return "'properties.ldapsSettings' is not an object";
    for (const char* member : {"ldaps", "externalAccess", "pfxCertificate", "pfxCertificatePassword"}) {
        if (ldaps.contains(member) && !ldaps[member].is_string()) {
            return fmt::format("'properties.ldapsSettings.{}' is not a string", member);
        }
    }
    for (const char* member : {"ldaps", "externalAccess"}) {
        if (ldaps.contains(member) && ldaps[member] != "Enabled" && ldaps[member] != "Disabled") {
            return fmt::format("'properties.ldapsSettings.{}' is neither 'Enabled' nor 'Disabled'", member);
        }
    }
    return {};
}

}  // namespace

bool IsManagedDomainUrl(const std::string& url) {
    const std::string id = idAndQuery(url).first;
    return id.starts_with("/subscriptions/") && id.find(DomainServicesMarker) != std::string::npos;
}

int PatchManagedDomain(Call& call) {
    if (call.Get("--method") != "patch" && call.Get("--method") != "PATCH") {
        return Call::Fail(fmt::format("the sandbox answers a managed domain's PATCH only, not {}", call.Get("--method")));
    }
    const auto [id, query] = idAndQuery(call.Get("--url"));
    if (query.find("api-version=") == std::string::npos) {
        return FailRest("Bad Request", "MissingApiVersionParameter",
                        "The api-version query parameter (?api-version=) is required for all requests.");
    }
    json* resource = FindBy(call.Doc()["resources"], "id", id);
    if (resource == nullptr || !TakesCertificateUploads(*resource)) {
        const std::string name = id.substr(id.rfind('/') + 1);
        const std::string groupPart = id.substr(id.find("/resourceGroups/") + std::string("/resourceGroups/").size());
        return FailRest("Not Found", "ResourceNotFound",
                        fmt::format("The Resource 'Microsoft.AAD/domainServices/{}' under resource group '{}' was not "
                                    "found. For more details please go to https://aka.ms/ARMResourceNotFoundFix",
                                    name, groupPart.substr(0, groupPart.find('/'))));
    }
    auto text = call.Body();
    if (!text) return Call::Fail(text.error().Text());
    const json body = json::parse(*text, nullptr, false);
    if (body.is_discarded()) return failUnreadable("the body is not JSON");
    if (const std::string fault = shapeFault(body); !fault.empty()) return failUnreadable(fault);
    const json ldaps = body["properties"].value("ldapsSettings", json::object());
    if (!ldaps.contains("pfxCertificate")) {
        return Call::Fail("the sandbox's managed domain takes a new secure-LDAP certificate only "
                          "(properties.ldapsSettings.pfxCertificate)");
    }
    if (UpdatesConflict() && UpdateUnderWay(*resource)) return failConflict(id);
    const auto opened = OpenPfx(ldaps["pfxCertificate"], ldaps.value("pfxCertificatePassword", ""));
    const auto* pfx = std::get_if<OpenedPfx>(&opened);
    if (UploadsRefused() || pfx == nullptr) {
        if (!CertificatesRefusedLater()) return failCertificate();
        StartRefusedUpdate(*resource);
        return call.Emit(UpdateAnswer(*resource));
    }
    // The key waits beside the certificate served until the domain has updated; the tenant's
    // file, written after this returns, is what makes the upload count.
    if (auto written = WriteCertificateFile(PendingCertificateFile(SandboxDir(), pfx->facts.thumbprint), pfx->pem);
        !written) {
        return Call::Fail(written.error().Text());
    }
    StartCertificateUpdate(*resource, pfx->facts, ldaps);
    return call.Emit(UpdateAnswer(*resource));
}

}  // namespace quenda::sandbox
