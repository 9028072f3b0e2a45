#include "e2e/unwritable_output.hpp"

#include <utility>

namespace quenda::e2e {

testing::RunResult RunWithUnwritableOutput(testing::RunRequest request, testing::Unwritable how,
                                           const std::filesystem::path& scratch) {
    std::string redirect;
    switch (how) {
        case testing::Unwritable::Full: redirect = "exec \"$0\" \"$@\" >/dev/full"; break;
        case testing::Unwritable::Closed: redirect = "exec \"$0\" \"$@\" >&-"; break;
        case testing::Unwritable::ReaderGone:
            // The only reader of the pipe is closed before quenda starts: no race with its writes.
            redirect = "f='" + (scratch / "stdout.fifo").string() +
                       "'; /usr/bin/mkfifo \"$f\" && exec 4<>\"$f\" 5>\"$f\" 4<&- && /bin/rm \"$f\" && "
                       "exec \"$0\" \"$@\" >&5 5>&-";
            break;
    }
    std::vector<std::string> args = {"-c", redirect, std::move(request.program)};
    args.insert(args.end(), request.args.begin(), request.args.end());
    request.program = "/bin/sh";
    request.args = std::move(args);
    return testing::RunBinary(request);
}

std::string WriteFailureLine(testing::Unwritable how) {
    switch (how) {
        case testing::Unwritable::Full: return "Failed to write to standard output, No space left on device\n";
        case testing::Unwritable::Closed: return "Failed to write to standard output, Bad file descriptor\n";
        case testing::Unwritable::ReaderGone: return "Failed to write to standard output, Broken pipe\n";
    }
    return "?";
}

}  // namespace quenda::e2e
