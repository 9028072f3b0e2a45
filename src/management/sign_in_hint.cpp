#include "management/sign_in_hint.hpp"

#include "http/exchange_failure.hpp"
#include "vrx/vrx_failure.hpp"

#include <fmt/format.h>

namespace quenda {

namespace {

using http::ExchangeFailure;

// The settings named are the ones that decide where and how the sign-in goes.
std::string explanation(std::error_code failure, std::string_view address) {
    if (failure == ExchangeFailure::PeerNotTrusted) {
        return "the management server's certificate is not trusted; set VRX.CA_FILE to the certificate "
               "authority's PEM file";
    }
    if (failure == ExchangeFailure::TlsHandshakeFailed) {
        return "no TLS session could be set up with the management server; if it serves plain http, set "
               "VRX.SCHEME=http";
    }
    if (failure == ExchangeFailure::HostNotFound) return "the management server's name is not known; check VRX.IP_ADDRESS";
    if (failure == ExchangeFailure::ConnectionRefused) {
        return fmt::format("the connection to {} was refused: nothing listens there; check VRX.IP_ADDRESS and "
                           "VRX.PORT, and that the management server runs",
                           address);
    }
    if (failure == ExchangeFailure::CannotConnect) {
        return fmt::format("the management server at {} could not be reached; check VRX.IP_ADDRESS and VRX.PORT",
                           address);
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

std::optional<std::string> SignInHint(const Error& signInError, std::string_view address) {
    // The key itself is never shown: only that it was refused, and by whom.
    if (signInError.Code() == vrx::VrxFailure::KeyRefused) {
        return fmt::format("hint: VRX.KEY was refused: the management server at {} answered the sign-in with 401; set "
                           "VRX.KEY to an access key that server takes",
                           address);
    }
    const Error* cause = signInError.Cause();
    if (cause == nullptr || signInError.GetKind() == Error::Kind::Wrapping) return std::nullopt;
    return fmt::format("hint: {} ({})", explanation(cause->Code(), address), cause->Text());
}

}  // namespace quenda
