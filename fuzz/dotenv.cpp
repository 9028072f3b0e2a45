// The dotenv parser alone.

#include "fuzz_target.hpp"

#include "config/formats/dotenv_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = quenda::ParseDotenv(quenda::fuzz::AsText(data, size));
    if (!document) return 0;
    quenda::fuzz::Require(document->is_object(), "a document is an object");
    // Flat: every value is text.
    for (const auto& [key, value] : document->items()) quenda::fuzz::Require(value.is_string(), "every value is text");
    (void)document->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
