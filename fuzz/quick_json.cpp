// The quick JSON scanner against nlohmann's parser: whatever the scanner accepts, the general
// parser must accept too and read with the same events. The first byte sets how deep the
// scanner may nest (1 to 8), so that declining for depth is tried as well.

#include "fuzz_target.hpp"

#include "base/json_scan.hpp"
#include "support/checks/json_events.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    if (size == 0) return 0;
    const int maxDepth = 1 + data[0] % 8;
    const std::string_view text = fuzz::AsText(data + 1, size - 1);
    testing::ScanEvents scanned;
    if (!ScanJson(text, scanned, maxDepth)) return 0;
    testing::GeneralEvents general;
    fuzz::Require(nlohmann::json::sax_parse(text.begin(), text.end(), &general), "the general parser accepts it too");
    fuzz::Require(scanned.events == general.out.events, "both read the same events");
    return 0;
}
