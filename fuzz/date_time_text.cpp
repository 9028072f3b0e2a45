// Azure's date-times. What is read is one instant however it is written, in the year written
// (or the clock's first or last instant beyond its reach): printed back in UTC it reads the
// same; the case of "T" and "Z" changes nothing, nor does a zero more in the fraction, nor a
// leap second's 60 for 59; an offset moves the instant by just its own length, and no zone at
// all is UTC's "Z". An RFC 1123 date-time is the instant of the same date and time in RFC 3339
// with "Z", and is found again inside words.

#include "fuzz_target.hpp"
#include "utc_text.hpp"

#include "azure/date_time_text.hpp"

#include <string>

namespace {

using namespace std::chrono;
using TimePoint = system_clock::time_point;

bool atTheClocksEnds(TimePoint when) { return when == TimePoint::min() || when == TimePoint::max(); }

std::string withCase(std::string text, bool upper) {
    for (char& c : text) {
        if (c == 't' || c == 'T') c = upper ? 'T' : 't';
        if (c == 'z' || c == 'Z') c = upper ? 'Z' : 'z';
    }
    return text;
}

// "Tue, 18 Sep 2018 03:37:04 GMT", already read as one, written as "2018-09-18T03:37:04Z".
std::string inRfc3339(const std::string& text) {
    static const std::string Months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::size_t month = Months.find(text.substr(8, 3)) / 3 + 1;
    return text.substr(12, 4) + "-" + (month < 10 ? "0" : "") + std::to_string(month) + "-" + text.substr(5, 2) +
           "T" + text.substr(17, 8) + "Z";
}

void rfc1123Properties(const std::string& text) {
    using quenda::fuzz::Require;
    const auto read = quenda::ParseRfc1123DateTime(text);
    if (!read) {
        Require(quenda::FindRfc1123DateTime(text) == std::nullopt || text.size() > 29,
                "a text of one date-time's length holds one only when it is one");
        return;
    }
    Require(text.size() == 29, "an RFC 1123 date-time has its fixed length");
    Require(quenda::ParseDateTime(inRfc3339(text)) == read, "the same date and time in RFC 3339 is the same instant");
    Require(quenda::FindRfc1123DateTime("Last backed up on " + text + ".") == read, "found again inside words");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quenda::ParseDateTime;
    using quenda::fuzz::Require;
    const std::string text(quenda::fuzz::AsText(data, size));
    rfc1123Properties(text);
    const auto read = ParseDateTime(text);
    if (!read) return 0;

    const std::string inUtcText = quenda::fuzz::UtcText(*read);
    Require(ParseDateTime(inUtcText) == read, "the instant printed in UTC reads the same");
    // An offset moves the date by a day at most; a year far off is an instant that wrapped round.
    const int writtenYear = std::stoi(text.substr(0, 4));
    const int utcYear = std::stoi(inUtcText.substr(0, 4));
    if (*read == TimePoint::max()) {
        Require(writtenYear >= 2262, "only a date-time past the clock's reach reads as its last instant");
    } else if (*read == TimePoint::min()) {
        Require(writtenYear <= 1677, "only a date-time before the clock's reach reads as its first instant");
    } else {
        Require(utcYear >= writtenYear - 1 && utcYear <= writtenYear + 1, "the instant is in the year written");
    }
    Require(ParseDateTime(withCase(text, true)) == read && ParseDateTime(withCase(text, false)) == read,
            "the case of T and Z changes nothing");

    // What was read is "YYYY-MM-DDTHH:MM:SS", then an optional fraction, then Z, an offset or
    // nothing.
    Require(text.size() >= 19, "a date-time has a date and a time");
    std::size_t zone = 19;
    const bool fraction = text.size() > zone && text[zone] == '.';
    if (fraction) {
        while (++zone < text.size() && text[zone] >= '0' && text[zone] <= '9') {
        }
    }
    std::string longer = text;
    longer.insert(zone, fraction ? "0" : ".0");
    Require(ParseDateTime(longer) == read, "a zero more in the fraction changes nothing");

    if (text.compare(17, 2, "60") == 0) {
        std::string before = text;
        before.replace(17, 2, "59");
        Require(ParseDateTime(before) == read, "a leap second reads as the last second of its minute");
    }

    if (text.size() - zone == 6) {
        const int sign = text[zone] == '-' ? -1 : 1;
        const minutes offset = hours((text[zone + 1] - '0') * 10 + (text[zone + 2] - '0')) +
                               minutes((text[zone + 4] - '0') * 10 + (text[zone + 5] - '0'));
        const auto inUtc = ParseDateTime(text.substr(0, zone) + "Z");
        Require(inUtc.has_value(), "the same wall-clock time in UTC is a date-time too");
        if (!atTheClocksEnds(*read) && !atTheClocksEnds(*inUtc)) {
            Require(*read == *inUtc - sign * offset, "an offset moves the instant by its own length");
        }
    } else if (text.size() == zone) {
        Require(ParseDateTime(text + "Z") == read, "no zone at all is UTC");
    } else {
        Require(text.size() - zone == 1, "the zone is Z, an offset of six characters or nothing");
    }
    return 0;
}
