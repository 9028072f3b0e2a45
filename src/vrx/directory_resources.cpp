// Directory-server resources of the management server: its LDAP authentication service, its
// Active Directory server entries and its external LDAP user domains.

#include "vrx/request.hpp"
#include "vrx/vrx.hpp"

namespace quenda::vrx {

namespace {

// The first element under "result" whose name member equals name byte for byte; an element
// without one is named by the empty text. The status is not examined: the body decides.
Result<StringMap> findByName(const Vrx& vrx, const std::string& relation, const std::string& name,
                             const char* notFound) {
    VrxRequest request;
    request.MethodName = "GET";
    request.Url = vrx.entryPointUrl(relation);
    request.AddHeader("Cookie", vrx.cookie);
    TRY(request.GenerateRequest());

    auto exchange = request.Run();
    if (exchange.error) return Fail(std::move(*exchange.error));
    if (!exchange.response) return Fail(NoResponseError());
    auto lists = TRY(ResponseToMap(std::string_view(exchange.response->body)));
    auto result = lists.find("result");
    if (result != lists.end()) {
        for (const auto& element : result->second) {
            auto member = element.find("name");
            const std::string elementName = member == element.end() ? std::string() : member->second;
            if (elementName == name) return element;
        }
    }
    return Fail(Error::WithStack(notFound));
}

http::Exchange create(const Vrx& vrx, const std::string& relation, std::string json) {
    VrxRequest request;
    request.MethodName = "POST";
    request.Url = vrx.entryPointUrl(relation);
    request.BodyData = std::move(json);
    request.AddHeader("Cookie", vrx.cookie);
    request.AddHeader("Content-Type", "application/json");
    if (auto built = request.GenerateRequest(); !built) {
        http::Exchange failed;
        failed.error = std::move(built).error();
        return failed;
    }
    return request.Run();
}

}  // namespace

Result<StringMap> Vrx::FindExternalLdap() const {
    return findByName(*this, "authentication_service", "LDAP Authentication", "no LDAP service found");
}

Result<StringMap> Vrx::FindExternalActiveDirectory(const std::string& domainName) const {
    return findByName(*this, "active_directory_server", domainName, "no LDAP Domain found");
}

Result<StringMap> Vrx::ExternalLdapDomain(const std::string& domainName) const {
    return findByName(*this, "external_ldap_user_domain", domainName, "no LDAP Domain found");
}

http::Exchange Vrx::CreateActiveDirectoryLdap(const ActiveDirectoryLDAPS& record) const {
    return create(*this, "active_directory_server", ToJson(record));
}

http::Exchange Vrx::CreateLdapExternalUser(const ExternalLDAPUser& record) const {
    return create(*this, "external_ldap_user_domain", ToJson(record));
}

}  // namespace quenda::vrx
