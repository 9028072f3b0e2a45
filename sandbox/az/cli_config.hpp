#pragma once
// The administrator's own az configuration, as far as it changes what quenda reads: the output
// format of rows that name none (`core.output`), and `az config set|unset` that writes it. az
// reads the setting as knack does (knack 0.10.1 knack/config.py `CLIConfig.get`, and
// knack/output.py, where --output defaults to `core.output`): the environment variable
// AZURE_CORE_OUTPUT wins, else `output` in the `[core]` section of the file `config` in
// AZURE_CONFIG_DIR (default $HOME/.azure), else json. Every release has it, so every dialect
// honours it.

#include "az/call.hpp"

#include <string>

namespace quenda::sandbox {

// The configured output format, empty when none is (az then prints json).
[[nodiscard]] std::string ConfiguredOutputFormat();

// `az config set section.name=value ...` and `az config unset section.name ...`.
[[nodiscard]] int ConfigSet(Call& call);
[[nodiscard]] int ConfigUnset(Call& call);

}  // namespace quenda::sandbox
