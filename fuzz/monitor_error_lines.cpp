// The deployment monitor's filter of the error lines out of `az ... deployment show` output.

#include "fuzz_target.hpp"

#include "deploy_azure/deployment_monitor.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto description = quenda::fuzz::AsText(data, size);
    const std::string kept = quenda::ErrorLines(description);
    // Every kept line is a whole line of the input that holds both words, in input order.
    std::string_view rest = kept;
    std::size_t searchFrom = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        quenda::fuzz::Require(end != std::string_view::npos, "every kept line ends in a line feed");
        const std::string_view line = rest.substr(0, end);
        quenda::fuzz::Require(line.find("error") != std::string_view::npos && line.find("message") != std::string_view::npos,
                              "a kept line holds error and message");
        const std::size_t at = description.find(line, searchFrom);
        quenda::fuzz::Require(at != std::string_view::npos, "a kept line comes from the input, in order");
        searchFrom = at + line.size();
        rest.remove_prefix(end + 1);
    }
    return 0;
}
