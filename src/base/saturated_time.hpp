#pragma once
// The system clock counts nanoseconds in 64 bits, 1677 to 2262, while certificates and Azure write
// years up to 9999 (X.509's "no end" is 9999-12-31T23:59:59Z): a date beyond the clock must not
// wrap round to a day long past, which would make a certificate without end look expired.

#include <chrono>

namespace quenda {

// The instant in the clock's own unit; one beyond its reach is its first or last instant.
[[nodiscard]] inline std::chrono::system_clock::time_point SaturatedTimePoint(std::chrono::sys_seconds when) {
    using namespace std::chrono;
    using TimePoint = system_clock::time_point;
    if (when >= floor<seconds>(TimePoint::max())) return TimePoint::max();
    if (when < ceil<seconds>(TimePoint::min())) return TimePoint::min();
    return time_point_cast<system_clock::duration>(when);
}

}  // namespace quenda
