#include "management/management_session.hpp"

#include "base/json_text.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "vrx/client.hpp"

#include <fmt/format.h>

#include <utility>

namespace quenda {

Result<std::string> ConfigureManagementClient() {
    ConfigStore& store = ConfigStoreInstance();
    std::string scheme = store.GetString("VRX.SCHEME");
    if (!vrx::IsSessionScheme(scheme)) {
        return Fail(fmt::format("the VRX.SCHEME setting must be http or https, not \"{}\"", scheme));
    }
    // Plain HTTP has no peer to verify, so a CA file only matters with https.
    std::string caFile = scheme == "https" ? store.GetString("VRX.CA_FILE") : std::string();
    // A silent server ends an exchange only after the HTTP layer's bounds; an interrupt ends it at once.
    TRY(vrx::ConfigureClient(std::move(caFile), InterruptRequested, InterruptFd()));
    return scheme;
}

vrx::Vrx ManagementSession(std::string scheme) {
    const ConfigStore& store = ConfigStoreInstance();
    vrx::Vrx session;
    session.APIVersion = store.GetString("VRX.API_VERSION");
    session.Hostname = store.GetString("VRX.IP_ADDRESS");
    session.Port = store.GetString("VRX.PORT");
    session.AccessKey = store.GetString("VRX.KEY");
    session.Scheme = std::move(scheme);
    return session;
}

std::string ManagementServerAddress(const vrx::Vrx& session) {
    return JsonQuote(session.Hostname + ":" + session.Port);
}

}  // namespace quenda
