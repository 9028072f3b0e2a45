#include "http/exchange_failure.hpp"

#include <string>

namespace quenda::http {

namespace {

class Category : public std::error_category {
public:
    const char* name() const noexcept override { return "exchange"; }
    std::string message(int value) const override {
        switch (static_cast<ExchangeFailure>(value)) {
            case ExchangeFailure::HostNotFound: return "host not found";
            case ExchangeFailure::CannotConnect: return "cannot connect";
            case ExchangeFailure::ConnectTimeout: return "connection timed out";
            case ExchangeFailure::ServerSilent: return "server silent";
            case ExchangeFailure::PeerNotTrusted: return "peer not trusted";
            case ExchangeFailure::TlsHandshakeFailed: return "TLS handshake failed";
            case ExchangeFailure::NotHttp: return "not HTTP";
            case ExchangeFailure::PlainHttpRedirect: return "redirect to plain http";
            case ExchangeFailure::BodyTooLarge: return "body too large";
            case ExchangeFailure::ConnectionRefused: return "connection refused";
        }
        return "unknown exchange failure";
    }
};

}  // namespace

const std::error_category& ExchangeFailureCategory() {
    static const Category category;
    return category;
}

std::error_code make_error_code(ExchangeFailure failure) {
    return {static_cast<int>(failure), ExchangeFailureCategory()};
}

}  // namespace quenda::http
