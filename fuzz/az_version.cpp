// `az version`'s answer: the release it names, and that release as the two numbers that choose
// the argument lists. A release found is found again in a document of this system's own quoting;
// the numbers read print back as a release that reads the same.

#include "fuzz_target.hpp"

#include "base/json_text.hpp"
#include "azure/az_release.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace {

void checkRelease(const std::string& text) {
    using quenda::fuzz::Require;
    const auto release = quenda::ParseAzRelease(text);
    if (!release) return;
    for (const char* patch : {"", ".0", ".99rc"}) {
        const auto again = quenda::ParseAzRelease(std::to_string(release->major) + "." +
                                                  std::to_string(release->minor) + patch);
        Require(again && again->major == release->major && again->minor == release->minor,
                "the two numbers print back as a release that reads the same");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    using fuzz::Require;
    const std::string_view answer = fuzz::AsText(data, size);
    std::optional<std::string> release;
    try {
        release = AzureCliReleaseOf(answer);
        checkRelease(std::string(answer));
        if (!release) return 0;
        checkRelease(*release);
    } catch (...) {
        Require(false, "no exception escapes");
    }
    Require(nlohmann::json::parse(answer, nullptr, false).is_object(), "a release comes from a JSON object");
    const std::string quoted = R"({"azure-cli-core": "0", "azure-cli": )" + JsonQuote(*release) + "}";
    Require(AzureCliReleaseOf(quoted) == release, "the release quoted again is the same release");
    return 0;
}
