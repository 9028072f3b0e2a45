// The client library's record decoding: an administrator's LDAP user record.

#include "fuzz_target.hpp"

#include "vrx/structs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = quenda::vrx::DecodeLDAPUser(quenda::fuzz::AsText(data, size));
    if (decoded.Failure) (void)decoded.Failure->Text();
    return 0;
}
