#include "management/sign_in_hint.hpp"

#include "http/exchange_failure.hpp"
#include "vrx/vrx_failure.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quenda {
namespace {

using http::ExchangeFailure;

const std::string Address = "\"203.0.113.10:8082\"";
const std::string Exchange = "POST \"http://203.0.113.10:8082/6.7/login\": ";

// The sign-in's error as the client library makes it: the contract's words, the cause unshown.
Error noAnswer(ExchangeFailure failure, const std::string& curlText) {
    return Error::WithStack("request timeout: an empty response is received ",
                            Error::Plain(Exchange + curlText, failure));
}

TEST(SignInHint, SaysWhatToDoAboutFailuresTheFatalLineDoesNotName) {
    struct Case {
        const char* name;
        Error error;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"the key refused: no cause to show, and never the key",
         Error::WithStack("unexpected http status 401 received", vrx::VrxFailure::KeyRefused),
         "hint: VRX.KEY was refused: the management server at " + Address +
             " answered the sign-in with 401; set VRX.KEY to an access key that server takes"},
        {"a refused connection: the refusal and the address",
         noAnswer(ExchangeFailure::ConnectionRefused, "Failed to connect to 203.0.113.10 port 8082: Couldn't connect"),
         "hint: the connection to " + Address +
             " was refused: nothing listens there; check VRX.IP_ADDRESS and VRX.PORT, and that the management server "
             "runs (" + Exchange + "Failed to connect to 203.0.113.10 port 8082: Couldn't connect)"},
        {"a host that cannot be reached", noAnswer(ExchangeFailure::CannotConnect, "No route to host"),
         "hint: the management server at " + Address + " could not be reached; check VRX.IP_ADDRESS and VRX.PORT (" +
             Exchange + "No route to host)"},
        {"another status names itself", Error::WithStack("unexpected http status 500 received"), std::nullopt},
        // A wrapping error's text shows its cause already.
        {"an error after the answer",
         Error::Wrap("An error occurs during login process", Error::Plain("broken", ExchangeFailure::NotHttp)),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SignInHint(c.error, Address), c.want);
    }
}

}  // namespace
}  // namespace quenda
