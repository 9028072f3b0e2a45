#pragma once
// The tenant's directory objects through `az ad`: applications, their service principals (and
// the tags quenda adds to them), users and groups with their members. Objects are kept in one
// form and printed in the dialect's shapes (output_shapes.hpp); the lists take --display-name
// and the OData --filter of odata_filter.hpp.

#include "az/call.hpp"

namespace quenda::sandbox {

[[nodiscard]] int AppCreate(Call& call);
[[nodiscard]] int AppList(Call& call);
[[nodiscard]] int AppUpdate(Call& call);
[[nodiscard]] int SpCreate(Call& call);
[[nodiscard]] int SpList(Call& call);
[[nodiscard]] int SpUpdate(Call& call);
[[nodiscard]] int GroupCreate(Call& call);
[[nodiscard]] int GroupList(Call& call);
[[nodiscard]] int GroupMemberAdd(Call& call);
int GroupMemberCheck(Call& call);
[[nodiscard]] int UserList(Call& call);
[[nodiscard]] int UserShow(Call& call);

}  // namespace quenda::sandbox
