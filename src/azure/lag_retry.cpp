#include "azure/lag_retry.hpp"

#include "azure/execute_cmd.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/pause.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <ctime>

namespace quenda {

namespace {

using namespace std::chrono_literals;

constexpr auto LongestGrowingPause = 30s;
// A Retry-After beyond a day is no pause a run waits through; it is read as that day, which the
// bound then refuses.
constexpr std::chrono::seconds LongestRetryAfter{86'400};

// The reason phrases of the statuses quenda tells apart (RFC 9110, 15), as az rest prints them.
struct ReasonPhrase {
    std::string_view phrase;
    long status;
};
constexpr std::array<ReasonPhrase, 10> ReasonPhrases = {{
    {"Bad Request", 400},
    {"Unauthorized", 401},
    {"Forbidden", 403},
    {"Not Found", 404},
    {"Conflict", 409},
    {"Too Many Requests", 429},
    {"Internal Server Error", 500},
    {"Bad Gateway", 502},
    {"Service Unavailable", 503},
    {"Gateway Timeout", 504},
}};

// Graph's message for Request_ResourceNotFound, as `az ad` rows print it.
constexpr std::string_view MissingObjectText =
    "does not exist or one of its queried reference-property objects are not present";

constexpr std::string_view AzErrorPrefix = "ERROR: ";

bool throttled(long status) { return status == 429 || status == 503; }

bool refusedForNow(long status) { return status == 403 || status == 409; }

// "1 s", "30 s": pauses are whole seconds but for a test's.
std::string secondsText(std::chrono::milliseconds pause) {
    return fmt::format("{} s", std::chrono::ceil<std::chrono::seconds>(pause).count());
}

std::optional<int> digits(std::string_view text) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// IMF-fixdate, "Sun, 06 Nov 1994 08:49:37 GMT", the form a server must send (RFC 9110, 5.6.7).
std::optional<std::chrono::system_clock::time_point> imfFixdate(std::string_view text) {
    constexpr std::array<std::string_view, 12> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Sun, 06 Nov 1994 08:49:37 GMT": 29 characters, the separators at fixed places.
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' ||
        text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    const auto month = std::find(Months.begin(), Months.end(), text.substr(8, 3));
    const auto day = digits(text.substr(5, 2));
    const auto year = digits(text.substr(12, 4));
    const auto hour = digits(text.substr(17, 2));
    const auto minute = digits(text.substr(20, 2));
    const auto second = digits(text.substr(23, 2));
    if (month == Months.end() || !day || !year || !hour || !minute || !second || *day < 1 || *day > 31 ||
        *hour > 23 || *minute > 59 || *second > 60) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = *year - 1900;
    parts.tm_mon = static_cast<int>(month - Months.begin());
    parts.tm_mday = *day;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    parts.tm_sec = *second;
    const std::time_t at = ::timegm(&parts);
    if (at == static_cast<std::time_t>(-1)) return std::nullopt;
    return std::chrono::system_clock::from_time_t(at);
}

// The status named by one line of az's error output, 0 when the line names none.
long statusOfLine(std::string_view line) {
    if (line.starts_with(AzErrorPrefix)) line.remove_prefix(AzErrorPrefix.size());
    for (const auto& [phrase, status] : ReasonPhrases) {
        // The phrase alone when the answer had no body, else followed by the body in parentheses.
        if (line.starts_with(phrase) &&
            (line.size() == phrase.size() || line[phrase.size()] == '(' || line[phrase.size()] == '\r')) {
            return status;
        }
    }
    if (line.find(MissingObjectText) != std::string_view::npos) return 404;
    return 0;
}

std::string waitLine(std::string_view what, const AzureAnswer& answer, std::chrono::milliseconds pause) {
    const std::string in = secondsText(pause);
    if (throttled(answer.status)) {
        return fmt::format("Microsoft Graph asks quenda to wait ({}{}): the request for {} is made again in {}",
                           answer.status, answer.retryAfter ? ", Retry-After" : "", what, in);
    }
    if (refusedForNow(answer.status)) {
        return fmt::format("Microsoft Graph refuses the request for {} for now ({}), as it does for a while on a new "
                           "service principal: asking again in {}",
                           what, answer.status, in);
    }
    if (answer.status == 404) {
        return fmt::format("Azure does not show {} yet (404), as for a while after an object is made: looking again "
                           "in {}",
                           what, in);
    }
    return fmt::format("Azure does not list {} yet: looking again in {}", what, in);
}

}  // namespace

void LagWaits::Note(const AzureAnswer& answer, std::chrono::milliseconds pause) {
    ++retries;
    if (refusedForNow(answer.status)) ++refusals;
    waited += pause;
}

std::chrono::milliseconds GrowingPause(int retry) {
    if (retry < 1) retry = 1;
    if (retry > 6) return LongestGrowingPause;
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(1 << (retry - 1)), LongestGrowingPause);
}

std::optional<std::chrono::milliseconds> NextLagPause(LagCall call, const AzureAnswer& answer, const LagWaits& waits) {
    const std::chrono::milliseconds left = LagBound - waits.waited;
    if (left <= 0ms) return std::nullopt;
    const std::chrono::milliseconds growing = GrowingPause(waits.retries + 1);
    if (throttled(answer.status)) {
        // Graph's own pause, in full: a shorter one would only be throttled again ("Microsoft Graph
        // throttling guidance": wait the seconds of Retry-After, else back off exponentially;
        // "Microsoft Graph error responses": 503 may name one too).
        const std::chrono::milliseconds pause = answer.retryAfter ? std::chrono::milliseconds(*answer.retryAfter) : growing;
        if (pause > left) return std::nullopt;
        return pause;
    }
    // A new object replicates for a while (terraform-provider-azuread issue 4, PR 86).
    if (answer.status == 404 && call != LagCall::Throttled) return std::min(growing, left);
    // terraform-provider-azuread, internal/services/synchronization: synchronizationRetryFunc
    // retries a conflict and a refusal on every synchronization call.
    if (refusedForNow(answer.status) && call == LagCall::Synchronization) {
        if (waits.refusals + 1 >= SynchronizationTries) return std::nullopt;
        return std::min(growing, left);
    }
    return std::nullopt;
}

std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (!value.empty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Too many digits for an int is a pause beyond any bound.
        const auto seconds = value.size() > 9 ? std::optional<int>() : digits(value);
        return seconds ? std::min(std::chrono::seconds(*seconds), LongestRetryAfter) : LongestRetryAfter;
    }
    const auto at = imfFixdate(value);
    if (!at) return std::nullopt;
    if (*at <= now) return 0s;
    return std::min(std::chrono::ceil<std::chrono::seconds>(*at - now), LongestRetryAfter);
}

AzureAnswer AnswerOfResponse(const http::Response& response, std::chrono::system_clock::time_point now) {
    AzureAnswer answer{response.status, std::nullopt};
    if (auto value = response.Header("Retry-After")) answer.retryAfter = ParseRetryAfter(*value, now);
    return answer;
}

AzureAnswer AnswerOfAzFailure(std::string_view errorText) {
    while (!errorText.empty()) {
        const std::size_t end = errorText.find('\n');
        const std::string_view line = errorText.substr(0, end);
        if (const long status = statusOfLine(line)) return {status, std::nullopt};
        if (end == std::string_view::npos) break;
        errorText.remove_prefix(end + 1);
    }
    return {};
}

// The instantiation's 404 while it goes on making the objects: terraform-provider-azuread PR 1406,
// manicminer/hamilton PR 283. A 409 says an object of that kind is there already; 429 and 5xx say
// nothing certain of what the server did.
bool CreationInDoubt(const AzureAnswer& answer) {
    return answer.status == 404 || answer.status == 409 || answer.status == 429 || answer.status >= 500;
}

bool WaitForAzure(std::chrono::milliseconds pause, std::string_view what, const AzureAnswer& answer) {
    MainLoggerInstance().Info(waitLine(what, answer, pause));
    Pause(pause);
    return !InterruptRequested();
}

Result<std::string> ExecuteCmdThroughLag(const AzArgs& args, LagCall call, std::string_view what) {
    LagWaits waits;
    for (;;) {
        Result<std::string> out = ExecuteCmd(args);
        if (out || InterruptRequested()) return out;
        const AzureAnswer answer = AnswerOfAzFailure(out.error().Text());
        const auto pause = NextLagPause(call, answer, waits);
        if (!pause) return out;
        if (!WaitForAzure(*pause, what, answer)) return Fail("interrupted");
        waits.Note(answer, *pause);
    }
}

Result<http::Response> SendThroughLag(const std::function<Result<http::Response>()>& send, LagCall call,
                                      std::string_view what) {
    LagWaits waits;
    for (;;) {
        http::Response response = TRY(send());
        const AzureAnswer answer = AnswerOfResponse(response);
        const auto pause = NextLagPause(call, answer, waits);
        if (!pause) return response;
        if (!WaitForAzure(*pause, what, answer)) return Fail("interrupted");
        waits.Note(answer, *pause);
    }
}

Result<std::optional<std::string>> AwaitListed(const std::function<Result<std::optional<std::string>>()>& lookUp,
                                               std::string_view what) {
    LagWaits waits;
    for (;;) {
        std::optional<std::string> found = TRY(lookUp());
        if (found) return found;
        const std::chrono::milliseconds left = LagBound - waits.waited;
        if (left <= 0ms) return std::nullopt;
        const std::chrono::milliseconds pause = std::min(GrowingPause(waits.retries + 1), left);
        if (!WaitForAzure(pause, what, AzureAnswer{})) return Fail("interrupted");
        waits.Note(AzureAnswer{}, pause);
    }
}

}  // namespace quenda
