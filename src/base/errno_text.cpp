#include "base/errno_text.hpp"

#include <string.h>

#include <fmt/format.h>

namespace quenda {

std::string ErrnoText(int error) {
    // strerrordesc_np returns a constant string and touches no buffer or locale state.
    const char* text = ::strerrordesc_np(error);
    return text ? std::string(text) : fmt::format("Unknown error {}", error);
}

Error SystemError(std::string_view operation, std::string_view path, int error) {
    return Error::Plain(fmt::format("{} {}: {}", operation, path, ErrnoText(error)));
}

}  // namespace quenda
