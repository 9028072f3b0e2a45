#include "vrx/vrx_failure.hpp"

#include "http/exchange_failure.hpp"

#include <gtest/gtest.h>

namespace quenda::vrx {
namespace {

TEST(VrxFailureTest, NotFoundIsToldByTheCodeAlone) {
    const std::error_code notFound = make_error_code(VrxFailure::NotFound);
    struct Case {
        const char* name;
        Error error;
        bool want;
    };
    const Case cases[] = {
        {"the look-up's failure", Error::WithStack("no LDAP service found", notFound), true},
        {"any text with the code", Error::Plain("gone", notFound), true},
        {"the same text without the code", Error::WithStack("no LDAP service found"), false},
        {"the other text without the code", Error::Plain("no LDAP Domain found"), false},
        {"the library's other code", Error::Plain("x", make_error_code(VrxFailure::PlainHttpRefused)), false},
        // The same number in another category is another failure.
        {"another category's first code", Error::Plain("x", make_error_code(http::ExchangeFailure::HostNotFound)),
         false},
        // Only the error's own code counts, as a context put in front changes what failed.
        {"wrapped", Error::Wrap("looking", Error::WithStack("no LDAP Domain found", notFound)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsNotFound(c.error), c.want);
    }
    EXPECT_EQ(Error::WithStack("no LDAP Domain found", notFound).GetKind(), Error::Kind::Stack);
    EXPECT_FALSE(Error::WithStack("no LDAP Domain found", notFound).Chain().empty());
}

}  // namespace
}  // namespace quenda::vrx
