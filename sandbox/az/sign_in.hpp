#pragma once
// The stateful az's sign-in: `login` (which makes the user in the tenant on first sign-in),
// `logout`, `account show` and `account get-access-token`.

#include "az/call.hpp"

namespace quenda::sandbox {

[[nodiscard]] int Login(Call& call);
[[nodiscard]] int Logout(Call& call);
[[nodiscard]] int AccountShow(Call& call);
[[nodiscard]] int AccessToken(Call& call);

}  // namespace quenda::sandbox
