#pragma once
// Whether the resource group the deployment goes to exists, as `az group list` tells it.

#include <string_view>

namespace quenda {

// Whether the `az group list` output names the group: some line, trimmed of Unicode white
// space, equals it byte for byte (the group itself is not trimmed).
[[nodiscard]] bool ResourceGroupListed(std::string_view listOutput, std::string_view group);

}  // namespace quenda
