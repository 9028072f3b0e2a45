#pragma once
// Black-box runs whose standard output refuses what quenda writes there: /dev/full, a stream
// quenda was started without, or a pipe whose reader is gone before quenda starts.

#include "support/binaries/run_binary.hpp"
#include "support/fixtures/output/unwritable_stream.hpp"

#include <filesystem>
#include <string>

namespace quenda::e2e {

// Runs the request through /bin/sh with standard output made to refuse writes as how says;
// standard error is captured as RunBinary captures it. scratch is a folder for the pipe's name.
[[nodiscard]] testing::RunResult RunWithUnwritableOutput(testing::RunRequest request, testing::Unwritable how,
                                                         const std::filesystem::path& scratch);

// The line quenda writes on standard error for each of them.
[[nodiscard]] std::string WriteFailureLine(testing::Unwritable how);

inline constexpr testing::Unwritable EveryUnwritable[] = {testing::Unwritable::Full, testing::Unwritable::Closed,
                                                           testing::Unwritable::ReaderGone};

}  // namespace quenda::e2e
