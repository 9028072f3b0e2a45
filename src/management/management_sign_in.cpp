#include "management/management_sign_in.hpp"

#include "base/text_trim.hpp"
#include "config/config_store.hpp"
#include "management/management_session.hpp"
#include "management/sign_in_hint.hpp"

namespace quenda {

std::expected<vrx::Vrx, CheckResult> SignInManagementServer(const ConfigStore& config) {
    const std::string host(TrimUnicodeSpace(config.GetString("VRX.IP_ADDRESS")));
    if (host.empty()) {
        return std::unexpected(CheckFail("VRX.IP_ADDRESS", "is not set", "give the management server's address"));
    }
    auto scheme = ConfigureManagementClient();
    if (!scheme) {
        return std::unexpected(CheckFail(ManagementServerCheck, scheme.error().Text(), "fix VRX.SCHEME or VRX.CA_FILE"));
    }
    vrx::Vrx session = ManagementSession(std::move(*scheme));
    if (auto signedIn = session.Login(); !signedIn) {
        auto hint = SignInHint(signedIn.error(), ManagementServerAddress(session));
        return std::unexpected(CheckFail(ManagementServerCheck, "signing in at " + ManagementServerAddress(session) +
                                                                    " failed: " + signedIn.error().Text(),
                                         hint ? *hint : "check VRX.IP_ADDRESS, VRX.PORT and VRX.KEY"));
    }
    return session;
}

std::optional<CheckResult> SignOutManagementServer(vrx::Vrx& session) {
    if (auto signedOut = session.Logout(); !signedOut) {
        return CheckWarn(ManagementServerCheck, "signing out failed: " + signedOut.error().Text(),
                         "the session ends on its own on the server");
    }
    return std::nullopt;
}

}  // namespace quenda
