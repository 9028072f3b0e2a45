// Directory-server resources of the management server: its LDAP authentication service, its
// Active Directory server entries and its external LDAP user domains.

#include "vrx/session_send.hpp"
#include "vrx/vrx.hpp"

namespace quenda::vrx {

namespace {

// The first element under "result" whose name member equals name byte for byte; an element
// without one is named by the empty text. The status is not examined: the body decides.
Result<StringMap> findByName(const Vrx& vrx, const std::string& relation, const std::string& name,
                             const char* notFound) {
    const http::Response response =
        TRY(answerOf(sendRequest({.method = "GET", .url = vrx.entryPointUrl(relation), .cookie = vrx.cookie})));
    auto lists = TRY(ResponseToMap(std::string_view(response.body)));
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
    return exchangeOf(sendRequest({.method = "POST",
                                   .url = vrx.entryPointUrl(relation),
                                   .body = std::move(json),
                                   .headers = {{"Content-Type", "application/json"}},
                                   .cookie = vrx.cookie}));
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
