#include "vrx/session_send.hpp"

#include <utility>

namespace quenda::vrx {

Result<http::Exchange> sendRequest(SessionRequest request) {
    VrxRequest built;
    built.MethodName = std::move(request.method);
    built.Url = std::move(request.url);
    built.BodyData = std::move(request.body);
    if (!request.headers.empty()) built.AddHeaders(request.headers);
    if (request.cookie) built.AddHeader("Cookie", std::move(*request.cookie));
    TRY(built.GenerateRequest());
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
