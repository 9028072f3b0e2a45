#include "vrx/session_send.hpp"

#include "base/json_text.hpp"
#include "vrx/vrx.hpp"
#include "vrx/vrx_failure.hpp"

#include <utility>

namespace quenda::vrx {

Result<http::Exchange> sendRequest(const Vrx& session, SessionRequest request) {
    VrxRequest built;
    built.MethodName = std::move(request.method);
    built.Url = std::move(request.url);
    built.BodyData = std::move(request.body);
    if (!request.headers.empty()) built.AddHeaders(request.headers);
    if (request.cookie) built.AddHeader("Cookie", std::move(*request.cookie));
    TRY(built.GenerateRequest());
    // Judged here, where every operation passes, rather than by each caller for its relations.
    if (session.SendsInClear(built.Url)) {
        return Fail(Error::Plain("refused to send to " + JsonQuote(built.Url) +
                                     ": the session speaks https and nothing goes over plain http",
                                 make_error_code(VrxFailure::PlainHttpRefused)));
    }
    return built.Run();
}

Result<http::Response> answerOf(Result<http::Exchange> sent) {
    if (!sent) return Fail(std::move(sent).error());
    return ResponseOf(std::move(*sent));
}

http::Exchange exchangeOf(Result<http::Exchange> sent) {
    if (!sent) return failedExchange(std::move(sent).error());
    return std::move(*sent);
}

http::Exchange failedExchange(Error error) {
    http::Exchange failed;
    failed.error = std::move(error);
    return failed;
}

}  // namespace quenda::vrx
