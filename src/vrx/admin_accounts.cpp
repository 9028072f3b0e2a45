// Administrator accounts of the management server, and the users and groups of its external LDAP
// user domains. No command calls these; they are the library's surface for other programs.

#include "vrx/session_send.hpp"
#include "vrx/vrx.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <sstream>

namespace quenda::vrx {

namespace {

// A form value: unreserved characters stay, a blank becomes "+", every other byte %XX.
std::string formEncode(std::string_view text) {
    std::string out;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '-' ||
                    c == '_' || c == '.' || c == '~';
        if (keep) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += fmt::format("%{:02X}", u);
        }
    }
    return out;
}

std::string firstEtag(const http::Response& response) { return response.Header("Etag").value_or(""); }

// The elements under "result" whose type member is kind, in the order of the body.
std::vector<StringMap> ofKind(const ListMap& lists, std::string_view kind) {
    std::vector<StringMap> out;
    auto result = lists.find("result");
    if (result == lists.end()) return out;
    for (const auto& element : result->second) {
        auto type = element.find("type");
        if (type != element.end() && type->second == kind) out.push_back(element);
    }
    return out;
}

}  // namespace

Result<std::string> Vrx::GetAllAdmins() const {
    http::Response response =
        TRY(answerOf(sendRequest(*this, {.method = "GET", .url = entryPointUrl("admin_user"), .cookie = cookie})));
    if (response.status != 200) {
        return Fail(Error::WithStack(
            fmt::format("Failed in requesting the admins from Vrx with http status: {}", response.status)));
    }
    return std::move(response.body);
}

AdminCreation Vrx::CreateAdmin(const UserCreation& user) const {
    AdminCreation out;
    auto json = ToJson(user);
    if (!json) {
        out.Failure = std::move(json).error();
        return out;
    }
    auto response = answerOf(sendRequest(*this, {.method = "POST",
                                                 .url = entryPointUrl("admin_user"),
                                                 .body = std::move(*json),
                                                 .headers = {{"Content-Type", "application/json"}},
                                                 .cookie = cookie}));
    if (!response) {
        out.Failure = std::move(response).error();
        return out;
    }
    out.Body = std::move(response->body);
    out.Status = response->status;
    return out;
}

http::Exchange Vrx::UpdateUser(const UserData& user) const {
    const std::string url = fmt::format("{}/{}", entryPointUrl("admin_user"), user.Key);
    auto current = GetHttp(url);
    if (!current) {
        // The one operation of the client that prints, as its callers expect.
        std::fputs((current.error().Text() + "\n").c_str(), stdout);
        std::fflush(stdout);
        return failedExchange(std::move(current).error());
    }
    const std::string etag = firstEtag(*current);

    auto json = ToJson(user);
    if (!json) return failedExchange(Error::WithStack("Failed in marshalling"));

    return exchangeOf(sendRequest(*this, {.method = "PUT",
                                          .url = url,
                                          .body = std::move(*json),
                                          .headers = {{"Etag", etag}, {"Content-Type", "application/json"}},
                                          .cookie = cookie}));
}

http::Exchange Vrx::DisableEnableUser(const std::string& userName, const std::string& userUrl) const {
    auto base = baseUrl();
    if (!base) return failedExchange(std::move(base).error());
    const std::string searchUrl = fmt::format("{}/elements?filter={}&filter_context=admin_user&exact_match=True",
                                              *base, formEncode(userName));
    auto search = GetHttp(searchUrl);
    if (!search) return failedExchange(std::move(search).error());
    // The search answer's tag is the one the server expects back, not the user's own.
    const std::string etag = firstEtag(*search);

    auto current = GetHttp(userUrl);
    if (!current) return failedExchange(std::move(current).error());

    return exchangeOf(sendRequest(*this, {
        .method = "PUT",
        .url = userUrl + "/enable_disable",
        .body = std::shared_ptr<std::istream>(std::make_shared<std::istringstream>(std::move(current->body))),
        .headers = {{"Content-Type", "application/json"}, {"Etag", etag}},
        .cookie = cookie,
    }));
}

Result<std::vector<StringMap>> Vrx::FindAllGroups(const std::string& domainUrl) const {
    auto answer = GetHttp(domainUrl + "/browse");
    if (!answer) return Fail(Error::WithStack("got null point response"));
    auto lists = ResponseToMap(std::string_view(answer->body));
    // A group listing that cannot be read counts as one without groups.
    if (!lists) return std::vector<StringMap>{};
    return ofKind(*lists, "external_ldap_user_group");
}

Result<std::vector<StringMap>> Vrx::FindAllUsers(const std::string& domainUrl) const {
    auto answer = GetHttp(domainUrl + "/browse");
    if (!answer) return Fail(Error::WithStack("got null point response"));
    auto lists = TRY(ResponseToMap(std::string_view(answer->body)));
    return ofKind(lists, "external_ldap_user");
}

Decoded<LDAPUser> Vrx::ExternalAldapUser(const std::string& userUrl) const {
    auto answer = GetHttp(userUrl);
    if (!answer) return Decoded<LDAPUser>{LDAPUser{}, Error::WithStack("got null point response")};
    return DecodeLDAPUser(answer->body);
}

}  // namespace quenda::vrx
