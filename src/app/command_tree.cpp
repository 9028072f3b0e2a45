#include "app/command_tree.hpp"

namespace quenda {

int Execute(int, char**) { return 0; }

}  // namespace quenda
