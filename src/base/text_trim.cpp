#include "base/text_trim.hpp"

#include "base/utf8_text.hpp"

#include <cstddef>

namespace quenda {

std::string TrimBlankSpace(std::string_view text) {
    constexpr std::string_view Blank = " \t\n\r\v\f";
    std::size_t first = text.find_first_not_of(Blank);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(Blank);
    return std::string(text.substr(first, last - first + 1));
}

std::string FirstLineOf(std::string_view text) {
    std::string trimmed = TrimBlankSpace(text);
    return TrimBlankSpace(std::string_view(trimmed).substr(0, trimmed.find('\n')));
}

std::string_view TrimUnicodeSpace(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        std::size_t length = DecodeUtf8(text, i, codePoint);
        const bool space = length != 0 && IsUnicodeSpace(codePoint);
        if (length == 0) length = 1;
        if (!space) {
            if (begin == text.size()) begin = i;
            end = i + length;
        }
        i += length;
    }
    if (begin >= end) return {};
    return text.substr(begin, end - begin);
}

}  // namespace quenda
