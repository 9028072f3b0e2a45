#pragma once
// The directory objects as each dialect's releases print them: the classic releases name an
// object's id `objectId` (with an `objectType`) and an application's addresses `homepage` and
// `replyUrls`; the current ones say `id`, `web.homePageUrl` and `signInAudience`. In the
// sandbox's "both" dialect an object carries both sets of members.

#include "az/call.hpp"

#include <nlohmann/json.hpp>

namespace quenda::sandbox {

[[nodiscard]] nlohmann::json PresentUser(const Call& call, const nlohmann::json& user);
[[nodiscard]] nlohmann::json PresentApp(const Call& call, const nlohmann::json& app);
[[nodiscard]] nlohmann::json PresentSp(const Call& call, const nlohmann::json& sp);
[[nodiscard]] nlohmann::json PresentGroup(const Call& call, const nlohmann::json& group);

// An application and a service principal as Microsoft Graph itself answers them (what `az rest`
// prints, and the current releases' members of the two above).
[[nodiscard]] nlohmann::json GraphApp(const nlohmann::json& app);
[[nodiscard]] nlohmann::json GraphSp(const nlohmann::json& sp);

}  // namespace quenda::sandbox
