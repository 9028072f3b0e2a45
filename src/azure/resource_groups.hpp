#pragma once
// Whether the resource group the deployment goes to exists, as `az group list` tells it, or as
// a row scoped to it says when it does not.

#include <string_view>

namespace quenda {

// Whether the `az group list` output names the group: some line, trimmed of Unicode white
// space, equals it byte for byte (the group itself is not trimmed).
[[nodiscard]] bool ResourceGroupListed(std::string_view listOutput, std::string_view group);

// Whether az's error text is Azure's answer that the resource group does not exist, which az
// prints with the error code "ResourceGroupNotFound" for any row scoped to a resource group.
[[nodiscard]] bool NamesMissingResourceGroup(std::string_view azError);

}  // namespace quenda
