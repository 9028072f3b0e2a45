#include "vrx/vrx.hpp"

#include "base/ascii_case.hpp"
#include "base/json_text.hpp"
#include "http/url_parts.hpp"
#include "vrx/request.hpp"
#include "vrx/session_send.hpp"
#include "vrx/vrx_failure.hpp"

#include <fmt/format.h>

namespace quenda::vrx {

namespace {

Result<> validateScheme(const Vrx& vrx) {
    if (!IsSessionScheme(vrx.Scheme)) {
        return Fail(Error::WithStack("the Field Scheme must be http or https"));
    }
    return {};
}

}  // namespace

bool IsSessionScheme(std::string_view scheme) { return http::IsWebScheme(scheme); }

Result<> validateVrxField(const Vrx& vrx) {
    if (vrx.Hostname.empty()) return Fail(Error::WithStack("the Field HostName cannot be empty"));
    if (vrx.Port.empty()) return Fail(Error::WithStack("the Field Port cannot be empty"));
    if (vrx.APIVersion.empty()) return Fail(Error::WithStack("the Field APIVersion cannot be empty"));
    return validateScheme(vrx);
}

Result<std::string> Vrx::baseUrl() const {
    TRY(validateScheme(*this));
    // The address fields go in as written: the caller's configuration, not outside input.
    return fmt::format("{}://{}:{}/{}", Scheme, Hostname, Port, APIVersion);
}

std::string Vrx::entryPointUrl(const std::string& relation) const {
    if (!EntryPoints) return {};
    auto it = EntryPoints->find(relation);
    return it == EntryPoints->end() ? std::string() : it->second;
}

bool Vrx::SendsInClear(std::string_view url) const {
    // Read as the send reads it: a scheme in either letter case is the same scheme to libcurl.
    return Scheme == "https" && AsciiLower(http::SchemeOf(url)) == "http";
}

std::optional<PlainEntryPoint> Vrx::PlainHttpEntryPoint() const {
    for (const char* relation : GuardedRelations) {
        std::string url = entryPointUrl(relation);
        if (SendsInClear(url)) return PlainEntryPoint{relation, std::move(url)};
    }
    return std::nullopt;
}

Result<> Vrx::Login() {
    if (SetCookie && !cookie.empty()) return {};
    TRY(validateVrxField(*this));
    auto base = TRY(baseUrl());

    std::map<std::string, std::string> body{{"authenticationkey", AccessKey}, {"domain", "Shared Domain"}};
    auto exchange = TRY(sendRequest(*this, {.method = "POST",
                                            .url = base + "/login",
                                            .body = JsonStringMap(body),
                                            .headers = {{"Content-Type", "application/json"}}}));
    // The server contract's words whatever the cause; the cause rides along unshown, for a hint.
    if (!exchange.response) {
        return Fail(Error::WithStack("request timeout: an empty response is received ",
                                     exchange.error ? std::move(*exchange.error) : NoResponseError()));
    }
    if (exchange.error) return Fail(Error::Wrap("An error occurs during login process", std::move(*exchange.error)));
    const auto& response = *exchange.response;
    if (response.status != 200) {
        std::string message = fmt::format("unexpected http status {} received", response.status);
        if (response.status == 401) return Fail(Error::WithStack(std::move(message), VrxFailure::KeyRefused));
        return Fail(Error::WithStack(std::move(message)));
    }
    auto setCookie = response.Header("Set-Cookie");
    if (!setCookie || setCookie->empty()) {
        return Fail(Error::WithStack("login response does not contain any cookies"));
    }
    cookie = setCookie->substr(0, setCookie->find(';'));
    SetCookie = true;

    if (!loadEntryPoints()) return Fail(Error::WithStack("Failed in loading EntryPoints"));
    return {};
}

Result<> Vrx::loadEntryPoints() {
    auto base = TRY(baseUrl());
    const http::Response response = TRY(answerOf(sendRequest(*this, {.method = "GET", .url = base + "/api"})));
    if (response.status != 200) return Fail(Error::WithStack("received  unexpected http status code"));

    auto decoded = DecodeEntryPointStore(response.body);
    if (decoded.Failure) return Fail(Error::WithStack("failed in decoding EntryPoints"));
    if (!EntryPoints) EntryPoints.emplace();
    for (const auto& entry : decoded.Value.EntryPoint) (*EntryPoints)[entry.Rel] = entry.Href;
    return {};
}

Result<> Vrx::Logout() {
    if (!SetCookie) return {};
    const http::Response response =
        TRY(answerOf(sendRequest(*this, {.method = "PUT", .url = entryPointUrl("logout"), .cookie = cookie})));
    if (response.status == 204) {
        cookie.clear();
        SetCookie = false;
        EntryPoints.reset();
    }
    return {};
}

Result<http::Response> Vrx::GetHttp(const std::string& url) const {
    return answerOf(sendRequest(*this, {.method = "GET", .url = url, .cookie = cookie}));
}

Vrx& VrxInstance() {
    static Vrx instance;
    return instance;
}

void resetVrxInstanceForTest() { VrxInstance() = Vrx{}; }

}  // namespace quenda::vrx
