#pragma once
// The environment every child process gets: this process's, less the variables it must not see.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quenda {

// Names whose variables no child of this process ever sees: an `az` or `openssl` child has no
// use for a password or a key, and a child's environment is readable by anything it starts.
// Set by the program before it starts any child; names must outlive the process (static storage).
void WithholdFromChildren(std::span<const std::string_view> names);

// This process's environment less the withheld variables, with each "NAME=value" of settings in
// place of this process's variable of that name, ending in a null entry; the strings stay owned
// by environ and by settings.
[[nodiscard]] std::vector<char*> ChildEnvironment(std::span<const std::string> settings = {});

}  // namespace quenda
