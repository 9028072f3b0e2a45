#pragma once
// The two forms of a moment in UTC that the sandbox's answers carry: az's own timestamps
// ("2024-05-01T10:00:00.000000+00:00", as the deployments' and alerts' are) and ISO 8601 with Z
// ("2018-02-15T21:43:21Z", as a domain reports its certificate's end).

#include <ctime>
#include <string>

namespace quenda::sandbox {

[[nodiscard]] inline std::string AzTimestamp(std::time_t at) {
    std::tm utc{};
    gmtime_r(&at, &utc);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S.000000+00:00", &utc);
    return buffer;
}

// Now, as az writes it.
[[nodiscard]] inline std::string AzTimestampNow() { return AzTimestamp(std::time(nullptr)); }

[[nodiscard]] inline std::string IsoUtc(const std::tm& utc) {
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buffer;
}

[[nodiscard]] inline std::string IsoUtc(std::time_t at) {
    std::tm utc{};
    gmtime_r(&at, &utc);
    return IsoUtc(utc);
}

}  // namespace quenda::sandbox
