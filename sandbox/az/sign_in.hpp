#pragma once
// The stateful az's sign-in: `login` (which makes the user in the tenant on first sign-in),
// `logout`, `account show`, `account list` and `account get-access-token`.

#include "az/call.hpp"

namespace quenda::sandbox {

[[nodiscard]] int Login(Call& call);
[[nodiscard]] int Logout(Call& call);
[[nodiscard]] int AccountShow(Call& call);
// The subscriptions the account sees: the sandbox's own, and a second one of the tenant when
// another managed domain is steered into it.
[[nodiscard]] int AccountList(Call& call);
[[nodiscard]] int AccessToken(Call& call);

}  // namespace quenda::sandbox
