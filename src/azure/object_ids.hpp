#pragma once
// Ids read from az or Microsoft Graph go into Graph's URLs and into az's argument lists, where
// an id of another shape changes the request: a "/", "?" or "#" moves the URL to another path, a
// line feed between two ids makes one argument of both, an empty id addresses a whole
// collection. Each id is checked against the shape Graph gives it before it is used.

#include "base/error.hpp"

#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace quenda {

// Why a look-up by name gave no one object, as the code of its error: check's lines say what to
// do about each, and never by reading the text.
enum class LookUpFailure {
    Ambiguous = 1,  // two or more objects of the name
    NotAnId,        // what Azure printed is not an id of the shape the object has
};
[[nodiscard]] const std::error_category& LookUpFailureCategory();
[[nodiscard]] std::error_code make_error_code(LookUpFailure failure);

enum class IdShape {
    // A directory object's id (an application, service principal, group or user): a GUID,
    // 8-4-4-4-12 hexadecimal digits of either case.
    Object,
    // A synchronization job's id: a template id, the tenant's id in hex and a GUID, joined by
    // dots (synchronization-synchronization-post-jobs.md); checked as letters, digits, '.',
    // '-' and '_', since Graph documents no stricter form.
    SynchronizationJob,
};

[[nodiscard]] bool HasIdShape(IdShape shape, std::string_view id);

// The id when it has that shape. Otherwise a failure that says what was read, as a quoted JSON
// text (so a control character shows as its escape and the line stays one line), whose id it
// was meant to be (`what`, as "the id of the service principal 'X'") and where it came from
// (`from`, as "printed by az ...").
[[nodiscard]] Result<std::string> CheckedId(IdShape shape, std::string id, std::string_view what,
                                            std::string_view from);

}  // namespace quenda

template <>
struct std::is_error_code_enum<quenda::LookUpFailure> : std::true_type {};
