#pragma once
// Settings that hold secrets. Their environment variables are kept from every child process:
// an `az` or `openssl` child has no use for them, and a child's environment is readable by
// anything that child starts.

#include <string_view>

namespace quenda {

inline constexpr std::string_view SecretSettingNames[] = {
    "AZURE_ADMIN_LOGIN_PASSWORD",
    "PFX_CERTIFICATE_PASSWORD",
    "PFX_CERTIFICATE_BASE64",
    "VRX.KEY",
};

}  // namespace quenda
