#include "core/colour_choice.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace quenda {

bool ColourWanted(int fd) {
    if (::isatty(fd) != 1) return false;
    // A dumb terminal shows escape codes as text; NO_COLOR is the user saying no to all of them.
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::string_view(term) == "dumb") return false;
    const char* noColour = std::getenv("NO_COLOR");
    return noColour == nullptr || *noColour == '\0';
}

}  // namespace quenda
