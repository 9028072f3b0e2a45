// Directory-server resources of the management server: its LDAP authentication service, its
// Active Directory server entries and its external LDAP user domains.

#include "base/json_text.hpp"
#include "vrx/session_send.hpp"
#include "vrx/vrx.hpp"
#include "vrx/vrx_failure.hpp"

#include <nlohmann/json.hpp>

namespace quenda::vrx {

namespace {

// The first element under "result" whose name member equals name byte for byte; an element
// without one is named by the empty text. The status is not examined: the body decides.
Result<StringMap> findByName(const Vrx& vrx, const std::string& relation, const std::string& name,
                             const char* notFound) {
    const http::Response response = TRY(
        answerOf(sendRequest(vrx, {.method = "GET", .url = vrx.entryPointUrl(relation), .cookie = vrx.cookie})));
    auto lists = TRY(ResponseToMap(std::string_view(response.body)));
    auto result = lists.find("result");
    if (result != lists.end()) {
        for (const auto& element : result->second) {
            auto member = element.find("name");
            const std::string elementName = member == element.end() ? std::string() : member->second;
            if (elementName == name) return element;
        }
    }
    return Fail(Error::WithStack(notFound, make_error_code(VrxFailure::NotFound)));
}

http::Exchange create(const Vrx& vrx, const std::string& relation, std::string json) {
    return exchangeOf(sendRequest(vrx, {.method = "POST",
                                        .url = vrx.entryPointUrl(relation),
                                        .body = std::move(json),
                                        .headers = {{"Content-Type", "application/json"}},
                                        .cookie = vrx.cookie}));
}

// The body of the element at href, which must answer 200.
Result<std::string> readElement(const Vrx& vrx, const std::string& href) {
    // Refused in the entry's own words before the send would refuse it in general ones.
    if (vrx.SendsInClear(href)) {
        return Fail(Error::Plain("the server names the entry " + JsonQuote(href) + ", not an https address",
                                 make_error_code(VrxFailure::PlainHttpRefused)));
    }
    http::Response response = TRY(answerOf(sendRequest(vrx, {.method = "GET", .url = href, .cookie = vrx.cookie})));
    if (response.status != 200) {
        return Fail("reading " + JsonQuote(href) + " answered " + std::to_string(response.status));
    }
    return std::move(response.body);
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

Result<std::string> Vrx::ActiveDirectoryServerAddress(const std::string& href) const {
    const std::string body = TRY(readElement(*this, href));
    const auto document = nlohmann::json::parse(body, nullptr, false);
    if (!document.is_object() || !document.contains("address") || !document["address"].is_string()) {
        return Fail("the entry " + JsonQuote(href) + " holds no address");
    }
    return document["address"].get<std::string>();
}

Result<ExternalLDAPUser> Vrx::ExternalLdapDomainAt(const std::string& href) const {
    const std::string body = TRY(readElement(*this, href));
    Decoded<ExternalLDAPUser> domain = DecodeExternalLDAPUser(body);
    if (domain.Failure) return Fail(Error::Wrap("reading " + JsonQuote(href), *domain.Failure));
    return std::move(domain.Value);
}

http::Exchange Vrx::CreateActiveDirectoryLdap(const ActiveDirectoryLDAPS& record) const {
    return create(*this, "active_directory_server", ToJson(record));
}

http::Exchange Vrx::CreateLdapExternalUser(const ExternalLDAPUser& record) const {
    return create(*this, "external_ldap_user_domain", ToJson(record));
}

}  // namespace quenda::vrx
