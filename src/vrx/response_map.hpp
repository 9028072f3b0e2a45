#pragma once
// Decoding of the management server's list answers: an object whose members are lists of
// string maps.

#include "base/error.hpp"

#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quenda::vrx {

// One element of a list answer: its members by name, all as text.
using StringMap = std::map<std::string, std::string>;
using ListMap = std::map<std::string, std::vector<StringMap>>;

// The body must be one JSON object (white space may follow it) whose members are lists or null
// (an empty list); list elements are objects or null (no members); element members are strings or
// null (empty text). Anything else, an empty body included, is an error and gives no map. The
// body null gives an empty map; a member name given twice keeps the later value.
[[nodiscard]] Result<ListMap> ResponseToMap(std::string_view body);
// Reads the stream to its end first; a failed read is an error.
[[nodiscard]] Result<ListMap> ResponseToMap(std::istream& body);

}  // namespace quenda::vrx
