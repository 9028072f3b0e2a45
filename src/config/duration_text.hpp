#pragma once
// How long a wait may last, as the user writes it in a setting or a flag: "45s", "30m", "2h",
// "1h30m"; a bare number counts minutes, the unit people give a wait on Azure in.

#include "base/error.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace quenda {

// Hours, minutes and seconds, each at most once and in that order, each a whole number; blank
// space around the text is ignored. Fails, quoting the text, on anything else and on a length
// of 0: a wait that cannot last is no wait.
[[nodiscard]] Result<std::chrono::seconds> ParseDurationText(std::string_view text);

// The shortest text ParseDurationText reads back as the duration: "1h30m", "45s", "0s".
[[nodiscard]] std::string DurationText(std::chrono::seconds duration);

}  // namespace quenda
