// The management server's entry-point document.

#include "fuzz_target.hpp"

#include "vrx/structs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = quenda::vrx::DecodeEntryPointStore(quenda::fuzz::AsText(data, size));
    if (decoded.Failure) (void)decoded.Failure->Text();
    for (const auto& entry : decoded.Value.EntryPoint) (void)(entry.Rel.size() + entry.Href.size());
    return 0;
}
