// The HCL parser alone.

#include "fuzz_target.hpp"

#include "config/formats/hcl_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = quenda::ParseHcl(quenda::fuzz::AsText(data, size));
    if (!document) return 0;
    quenda::fuzz::Require(document->is_object(), "a document is an object");
    (void)document->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
}
