#pragma once
// The management server as the VRX.* settings name it: the client library configured for its
// scheme and trusted certificates, and a session that is not yet signed in.

#include "base/error.hpp"
#include "vrx/vrx.hpp"

#include <string>

namespace quenda {

// Checks VRX.SCHEME and loads VRX.CA_FILE (https only) into the client library, before anything
// is sent anywhere: a typo there would otherwise surface later, as a failed exchange. Returns the
// scheme for the session.
[[nodiscard]] Result<std::string> ConfigureManagementClient();

// A session for VRX.IP_ADDRESS, VRX.PORT, VRX.API_VERSION and VRX.KEY under that scheme.
[[nodiscard]] vrx::Vrx ManagementSession(std::string scheme);

// "host:port" of the session, quoted as the checklist's lines and the hints show it.
[[nodiscard]] std::string ManagementServerAddress(const vrx::Vrx& session);

}  // namespace quenda
