#include "azure/managed_domain.hpp"

#include "azure/az_commands.hpp"
#include "azure/date_time_text.hpp"
#include "azure/execute_cmd.hpp"
#include "azure/tsv_lines.hpp"
#include "base/ascii_case.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

namespace quenda {

namespace {

using nlohmann::json;

const char* typeName(const json& value) {
    if (value.is_array()) return "a list";
    if (value.is_object()) return "an object";
    if (value.is_string()) return "a text";
    if (value.is_boolean()) return "a boolean";
    if (value.is_number()) return "a number";
    return "null";
}

// Reads the members of one JSON object, each optional: a member that is missing or null leaves
// its field as it was (the REST description marks nearly all of them optional, and resources
// of older API versions lack the newer ones). A member of another type fails, naming its path.
class MemberReader {
public:
    MemberReader(const json& object, std::string path) : object_(object), path_(std::move(path)) {}

    // The member, when it is there and not null.
    [[nodiscard]] const json* Find(const char* name) const {
        auto found = object_.find(name);
        if (found == object_.end() || found->is_null()) return nullptr;
        return &*found;
    }
    [[nodiscard]] std::string PathOf(const char* name) const { return path_.empty() ? name : path_ + "." + name; }

    Result<> String(const char* name, std::string& field) const {
        const json* value = Find(name);
        if (value == nullptr) return {};
        if (!value->is_string()) return wrongType(PathOf(name), *value, "a text");
        field = value->get<std::string>();
        return {};
    }
    // Text, or a number kept as the text it is written in: for free-text members whose values
    // are numbers in Microsoft's own examples, which a serializer may hand on as JSON numbers.
    Result<> TextOrNumber(const char* name, std::string& field) const {
        const json* value = Find(name);
        if (value == nullptr || !value->is_number()) return String(name, field);
        field = value->dump();
        return {};
    }
    // "Enabled" or "Disabled"; anything else counts as not enabled.
    Result<> Enabled(const char* name, bool& field) const {
        std::string text;
        TRY(String(name, text));
        field = AsciiLower(text) == "enabled";
        return {};
    }
    Result<> Strings(const char* name, std::vector<std::string>& field) const {
        const json* value = Find(name);
        if (value == nullptr) return {};
        if (!value->is_array()) return wrongType(PathOf(name), *value, "a list");
        std::vector<std::string> items;
        for (size_t i = 0; i < value->size(); ++i) {
            const json& item = (*value)[i];
            if (!item.is_string()) return wrongType(fmt::format("{}[{}]", PathOf(name), i), item, "a text");
            items.push_back(item.get<std::string>());
        }
        field = std::move(items);
        return {};
    }
    // Calls read(reader, index) for each element, each of which must be an object.
    template <class Read>
    Result<> Objects(const char* name, Read read) const {
        const json* value = Find(name);
        if (value == nullptr) return {};
        if (!value->is_array()) return wrongType(PathOf(name), *value, "a list");
        for (size_t i = 0; i < value->size(); ++i) {
            const json& item = (*value)[i];
            std::string path = fmt::format("{}[{}]", PathOf(name), i);
            if (!item.is_object()) return wrongType(path, item, "an object");
            TRY(read(MemberReader(item, std::move(path))));
        }
        return {};
    }
    // The member as an object's reader; a missing or null member reads as an empty object.
    [[nodiscard]] Result<MemberReader> Object(const char* name) const {
        static const json Empty = json::object();
        const json* value = Find(name);
        if (value == nullptr) return MemberReader(Empty, PathOf(name));
        if (!value->is_object()) return wrongType(PathOf(name), *value, "an object");
        return MemberReader(*value, PathOf(name));
    }

private:
    static std::unexpected<Error> wrongType(const std::string& path, const json& value, const char* expected) {
        return Fail(fmt::format("the managed domain's {} is {}, not {}", path, typeName(value), expected));
    }

    const json& object_;
    std::string path_;
};

Result<DomainReplicaSet> readReplicaSet(const MemberReader& set) {
    DomainReplicaSet replicaSet;
    TRY(set.String("location", replicaSet.location));
    TRY(set.String("serviceStatus", replicaSet.serviceStatus));
    TRY(set.Strings("domainControllerIpAddress", replicaSet.domainControllerIpAddresses));
    TRY(set.String("externalAccessIpAddress", replicaSet.externalAccessIpAddress));
    TRY(set.Objects("healthMonitors", [&](const MemberReader& monitor) -> Result<> {
        DomainHealthMonitor read;
        TRY(monitor.String("id", read.id));
        TRY(monitor.String("name", read.name));
        TRY(monitor.String("details", read.details));
        replicaSet.healthMonitors.push_back(std::move(read));
        return {};
    }));
    TRY(set.Objects("healthAlerts", [&](const MemberReader& alert) -> Result<> {
        DomainHealthAlert read;
        TRY(alert.String("id", read.id));
        TRY(alert.String("name", read.name));
        TRY(alert.String("issue", read.issue));
        // azure-rest-api-specs, Microsoft.AAD stable/2022-12-01, examples/GetDomainService.json:
        // "severity": "2" on AADDS104. The description types it as a string; a JSON number is
        // read as its text all the same, so that a serializer's choice cannot cost the domain's
        // other lines.
        TRY(alert.TextOrNumber("severity", read.severity));
        TRY(alert.String("resolutionUri", read.resolutionUri));
        replicaSet.healthAlerts.push_back(std::move(read));
        return {};
    }));
    return replicaSet;
}

Result<DomainSecureLdap> readSecureLdap(const MemberReader& settings) {
    DomainSecureLdap secureLdap;
    TRY(settings.Enabled("ldaps", secureLdap.enabled));
    TRY(settings.Enabled("externalAccess", secureLdap.externalAccess));
    TRY(settings.String("certificateThumbprint", secureLdap.certificateThumbprint));
    TRY(settings.String("externalAccessIpAddress", secureLdap.legacyExternalAccessIpAddress));
    std::string notAfter;
    TRY(settings.String("certificateNotAfter", notAfter));
    if (!notAfter.empty()) {
        secureLdap.certificateNotAfter = ParseDateTime(notAfter);
        if (!secureLdap.certificateNotAfter) {
            return Fail(fmt::format("the managed domain's {} is no date and time: \"{}\"",
                                    settings.PathOf("certificateNotAfter"), notAfter));
        }
    }
    return secureLdap;
}

// Whether az's error text is ARM's 409 Conflict, which a change meets while another one of the
// resource is under way.
[[nodiscard]] bool isConflictRefusal(std::string_view azErrorText) {
    // az rest ends on a status of 400 or more with the reason phrase and the body in parentheses
    // (azure-cli core/util.py, send_raw_request: `reason += '({})'.format(r.text)`), which az
    // prints after "ERROR: ". ARM answers 409 Conflict to a change of a managed domain whose
    // provisioning state is not terminal ("RequestConflict ... Please wait for the provisioning
    // state to become terminal", MicrosoftLearning/AZ-140-Configuring-and-Operating-Microsoft-
    // Azure-Virtual-Desktop issue 112), as the update of DomainServices_Update runs in the
    // background (azure-rest-api-specs, Microsoft.AAD stable/2022-12-01 domainservices.json,
    // x-ms-long-running-operation).
    for (const std::string& text : TsvLines(std::string(azErrorText))) {
        std::string_view line = text;
        if (line.starts_with("ERROR: ")) line.remove_prefix(std::string_view("ERROR: ").size());
        if (line.starts_with("Conflict(")) return true;
    }
    return false;
}

}  // namespace

std::string ManagedDomain::SecureLdapAddress() const {
    if (!replicaSets.empty() && !replicaSets.front().externalAccessIpAddress.empty()) {
        return replicaSets.front().externalAccessIpAddress;
    }
    return secureLdap.legacyExternalAccessIpAddress;
}

Result<ManagedDomain> ParseManagedDomain(std::string_view resourceJson) {
    const json document = json::parse(resourceJson, nullptr, false);
    if (document.is_discarded()) return Fail("the managed domain's resource is no JSON");
    if (!document.is_object()) return Fail(fmt::format("the managed domain's resource is {}, not an object", typeName(document)));

    ManagedDomain domain;
    const MemberReader resource(document, "");
    TRY(resource.String("id", domain.id));
    const MemberReader properties = TRY(resource.Object("properties"));
    TRY(properties.String("domainName", domain.domainName));
    TRY(properties.String("provisioningState", domain.provisioningState));
    TRY(properties.Objects("replicaSets", [&](const MemberReader& set) -> Result<> {
        domain.replicaSets.push_back(TRY(readReplicaSet(set)));
        return {};
    }));
    domain.secureLdap = TRY(readSecureLdap(TRY(properties.Object("ldapsSettings"))));
    return domain;
}

std::string NoManagedDomainText(const std::string& domainName, const std::string& resourceGroup) {
    return fmt::format("there is no managed domain {} in resource group {}", domainName, resourceGroup);
}

Result<std::string> FindManagedDomainId(const std::string& resourceGroup, const std::string& domainName) {
    auto output = ExecuteCmd(DomainServicesIdLookupArgs(resourceGroup, domainName));
    if (!output) {
        return Fail(Error::Wrap(
            fmt::format("cannot look up the managed domain {} in resource group {}", domainName, resourceGroup),
            std::move(output).error()));
    }
    std::vector<std::string> ids = TsvLines(*output);
    if (ids.empty()) {
        return Fail(NoManagedDomainText(domainName, resourceGroup));
    }
    if (ids.size() > 1) {
        return Fail(fmt::format("{} managed domains are named {} in resource group {}: {}", ids.size(), domainName,
                                resourceGroup, fmt::join(ids, ", ")));
    }
    return std::move(ids.front());
}

Result<ManagedDomain> ReadManagedDomain(const std::string& domainServicesId, const ChildDeadline& deadline) {
    const std::string context = fmt::format("cannot read the managed domain {}", domainServicesId);
    auto output = ExecuteCmdWithin(ManagedDomainShowArgs(domainServicesId), deadline);
    if (!output) return Fail(Error::Wrap(context, std::move(output).error()));
    auto domain = ParseManagedDomain(*output);
    if (!domain) return Fail(Error::Wrap(context, std::move(domain).error()));
    return domain;
}

Result<SecureLdapUpload> UploadSecureLdapCertificate(const std::string& domainServicesId, const std::string& pfxBase64,
                                                     const std::string& pfxPassword) {
    auto answer = ExecuteCmd(SecureLdapCertificateUploadArgs(domainServicesId),
                             SecureLdapCertificateUploadBody(pfxBase64, pfxPassword));
    SecureLdapUpload upload;
    if (!answer) {
        if (isConflictRefusal(answer.error().Text())) {
            upload.kind = SecureLdapUpload::Kind::Busy;
            upload.refusal = answer.error().Text();
            return upload;
        }
        return Fail(Error::Wrap(fmt::format("Azure did not take the new secure-LDAP certificate for {}", domainServicesId),
                                std::move(answer).error()));
    }
    // The answer is the domain as the update found it (a 202's body in the recording of
    // azure-cli-extensions src/ad/azext_ad/tests/latest/recordings/test_ad_Scenario.yaml has
    // "provisioningState":"Accepted"). One that cannot be read says nothing of the update, which
    // Azure has taken all the same: the looks that follow tell.
    if (auto domain = ParseManagedDomain(*answer)) upload.provisioningState = std::move(domain->provisioningState);
    return upload;
}

}  // namespace quenda
