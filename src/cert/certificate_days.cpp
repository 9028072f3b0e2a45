#include "cert/certificate_days.hpp"

#include "base/json_text.hpp"

#include <fmt/format.h>

namespace quenda {

std::optional<std::string> CertificateDaysRefusal(std::int64_t days, std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    // OpenSSL 3 takes -days as a positive int ("Non-positive number "0" for option -days").
    if (days <= 0) return "openssl takes only a positive whole number of days";
    // A certificate's dates are written with four-digit years (RFC 5280, 4.1.2.5: GeneralizedTime
    // up to 99991231235959Z); openssl refuses, without a word, one that would end later.
    // In seconds: nanoseconds to the year 9999 would overflow.
    const sys_seconds lastInstant = sys_days(year(9999) / December / 31) + hours(23) + minutes(59) + seconds(59);
    if (days > (lastInstant - floor<seconds>(now)).count() / 86400) {
        return "a certificate made now would end after 9999-12-31, the last date one can carry";
    }
    return std::nullopt;
}

std::string CertificateDaysGiven(const std::string& text, std::int64_t days) {
    if (text.empty()) return fmt::format("is not set (reads as {})", days);
    if (text == std::to_string(days)) return "is " + text;
    return fmt::format("is {} (reads as {})", JsonQuote(text), days);
}

}  // namespace quenda
