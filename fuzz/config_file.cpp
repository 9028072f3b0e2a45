// The configuration file reader as a whole: the first byte chooses one of the eleven formats,
// the rest is the file's text; a document that parses is then read through the store.

#include "fuzz_target.hpp"

#include "config/config_file.hpp"
#include "config/config_store.hpp"

#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenda;
    if (size == 0) return 0;
    const auto extension = ConfigExtensions[data[0] % std::size(ConfigExtensions)];
    auto document = ParseConfigText(fuzz::AsText(data + 1, size - 1), extension);
    if (!document) {
        fuzz::Require(!document.error().Text().empty(), "a refused file says why");
        return 0;
    }
    fuzz::Require(document->is_object(), "a configuration document is an object");
    // Text that is not UTF-8 is refused (or, in a properties file, read as ISO-8859-1), so
    // whatever parsed must write back as JSON.
    try {
        (void)document->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        fuzz::Require(false, "a parsed document is valid UTF-8");
    }

    static ConfigStore store;
    store.ReplaceFileLayer(*document);
    for (const char* key : {"DOMAIN_NAME", "vrx.port", "VRX.KEY", "app.url", "LOGGER_JSON_FORMAT",
                            "PFX_CERTIFICATE_EXPIRY_DAYS", ".", "a.b.c", ""}) {
        (void)store.GetString(key);
        (void)store.GetBool(key);
        (void)store.GetInt(key);
    }
    return 0;
}
