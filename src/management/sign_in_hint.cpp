#include "management/sign_in_hint.hpp"

#include "http/exchange_failure.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

using http::ExchangeFailure;

// The settings named are the ones that decide where and how the sign-in goes.
std::string_view explanation(std::error_code failure) {
    if (failure == ExchangeFailure::PeerNotTrusted) {
        return "the management server's certificate is not trusted; set VRX.CA_FILE to the certificate "
               "authority's PEM file";
    }
    if (failure == ExchangeFailure::TlsHandshakeFailed) {
        return "no TLS session could be set up with the management server; if it serves plain http, set "
               "VRX.SCHEME=http";
    }
    if (failure == ExchangeFailure::HostNotFound) return "the management server's name is not known; check VRX.IP_ADDRESS";
    if (failure == ExchangeFailure::CannotConnect) {
        return "the management server could not be reached; check VRX.IP_ADDRESS and VRX.PORT";
    }
    if (failure == ExchangeFailure::ConnectTimeout) {
        return "no connection to the management server could be made in time; check VRX.IP_ADDRESS, VRX.PORT "
               "and the firewalls on the way";
    }
    if (failure == ExchangeFailure::ServerSilent) return "the management server took the sign-in but did not answer it";
    if (failure == ExchangeFailure::NotHttp) {
        return "what answers at VRX.IP_ADDRESS and VRX.PORT does not speak HTTP; check VRX.PORT, and VRX.SCHEME "
               "if the server speaks https";
    }
    if (failure == ExchangeFailure::PlainHttpRedirect) {
        return "the management server sent the sign-in on to plain http, which is refused under VRX.SCHEME=https";
    }
    return "the sign-in got no answer";
}

}  // namespace

std::optional<std::string> SignInHint(const Error& signInError) {
    const Error* cause = signInError.Cause();
    if (cause == nullptr || signInError.GetKind() == Error::Kind::Wrapping) return std::nullopt;
    return fmt::format("hint: {} ({})", explanation(cause->Code()), cause->Text());
}

}  // namespace quenda
