#include "azure/object_ids.hpp"

#include "base/ascii_chars.hpp"
#include "base/json_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quenda {

namespace {

bool isGuid(std::string_view id) {
    constexpr std::array<std::size_t, 5> GroupLengths = {8, 4, 4, 4, 12};
    std::size_t at = 0;
    for (std::size_t group = 0; group < GroupLengths.size(); ++group) {
        if (group > 0) {
            if (at >= id.size() || id[at] != '-') return false;
            ++at;
        }
        for (std::size_t i = 0; i < GroupLengths[group]; ++i, ++at) {
            if (at >= id.size() || HexDigitValue(id[at]) < 0) return false;
        }
    }
    return at == id.size();
}

bool isJobId(std::string_view id) {
    if (id.empty()) return false;
    return std::ranges::all_of(id, [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; });
}

const char* shapeName(IdShape shape) {
    return shape == IdShape::Object ? "a GUID" : "a synchronization job's id (letters, digits, '.', '-', '_')";
}

class LookUpCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "look-up"; }
    std::string message(int value) const override {
        switch (static_cast<LookUpFailure>(value)) {
            case LookUpFailure::Ambiguous: return "several objects of the name";
            case LookUpFailure::NotAnId: return "not an id";
        }
        return "unknown look-up failure";
    }
};

}  // namespace

const std::error_category& LookUpFailureCategory() {
    static const LookUpCategory category;
    return category;
}

std::error_code make_error_code(LookUpFailure failure) { return {static_cast<int>(failure), LookUpFailureCategory()}; }

bool HasIdShape(IdShape shape, std::string_view id) {
    return shape == IdShape::Object ? isGuid(id) : isJobId(id);
}

Result<std::string> CheckedId(IdShape shape, std::string id, std::string_view what, std::string_view from) {
    if (HasIdShape(shape, id)) return id;
    return Fail(Error::Plain(fmt::format("{} is not {}: {} ({})", what, shapeName(shape), JsonQuote(id), from),
                             LookUpFailure::NotAnId));
}

}  // namespace quenda
