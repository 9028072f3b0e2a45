// The values of a `--output tsv` look-up, against a reading made another way (a line stream and
// a trim of its own): the same values, none blank, none with blank space around it or a line
// break inside, and the values written one a line read back as themselves.

#include "fuzz_target.hpp"

#include "azure/tsv_lines.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::string_view Blank = " \t\n\r\v\f";

std::vector<std::string> expectedValues(const std::string& output) {
    std::vector<std::string> values;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::size_t first = line.find_first_not_of(Blank);
        if (first == std::string::npos) continue;
        values.push_back(line.substr(first, line.find_last_not_of(Blank) + 1 - first));
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quenda::fuzz::Require;
    const std::string output(quenda::fuzz::AsText(data, size));
    const std::vector<std::string> values = quenda::TsvLines(output);
    std::string written;
    for (const std::string& value : values) {
        Require(!value.empty(), "no value is blank");
        Require(Blank.find(value.front()) == std::string_view::npos && Blank.find(value.back()) == std::string_view::npos,
                "no value has blank space around it");
        Require(value.find('\n') == std::string::npos, "no value holds a line break");
        written += value + "\n";
    }
    Require(values == expectedValues(output), "the values a line stream reads");
    Require(quenda::TsvLines(written) == values, "the values written one a line read back as themselves");
    return 0;
}
