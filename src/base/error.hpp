#pragma once
// Error values: every operation that can fail returns std::expected<T, Error>.

#include <expected>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quenda {

// An error is one of three kinds. A plain error carries a message; a stack-capturing
// error also records the call chain where it was made; a wrapping error puts a context
// in front of a cause. Only the text is ever shown to the user; the chain is for debugging.
class Error {
public:
    enum class Kind { Plain, Stack, Wrapping };

    [[nodiscard]] static Error Plain(std::string message);
    // With what went wrong in a form that code can act on, beside the text for people.
    [[nodiscard]] static Error Plain(std::string message, std::error_code code);
    [[nodiscard]] static Error WithStack(std::string message);
    // A fixed message that does not name the failure behind it: the cause stays out of the text
    // and is kept for a caller that explains it (a hint on standard error).
    [[nodiscard]] static Error WithStack(std::string message, Error cause);
    // With a code that callers test in place of the text, which is the user's.
    [[nodiscard]] static Error WithStack(std::string message, std::error_code code);
    [[nodiscard]] static Error Wrap(std::string context, Error cause);

    // Plain and stack errors: the message. Wrapping: "context: cause".
    [[nodiscard]] std::string Text() const;
    [[nodiscard]] Kind GetKind() const { return kind_; }
    [[nodiscard]] const std::string& Message() const { return message_; }
    // A wrapping error's cause, or the unnamed cause of a stack-capturing one; null otherwise.
    [[nodiscard]] const Error* Cause() const { return cause_.get(); }
    // Empty unless the error was made with one.
    [[nodiscard]] std::error_code Code() const { return code_; }
    // Symbolised frames of the chain captured when the error was made; empty for plain errors.
    [[nodiscard]] std::vector<std::string> Chain() const;

private:
    Error(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    void captureChain();

    Kind kind_;
    std::string message_;  // the context, for a wrapping error
    std::shared_ptr<const Error> cause_;
    std::error_code code_;
    std::vector<void*> frames_;
};

template <class T = void>
using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> Fail(std::string message) {
    return std::unexpected(Error::Plain(std::move(message)));
}
[[nodiscard]] inline std::unexpected<Error> Fail(Error error) { return std::unexpected(std::move(error)); }

}  // namespace quenda

// g++ 12's std::expected has no and_then: TRY(expr) returns the error early, else yields the value.
#define TRY(expr)                                                                \
    __extension__({                                                              \
        auto&& try_result_ = (expr);                                             \
        if (!try_result_) return std::unexpected(std::move(try_result_).error()); \
        std::move(try_result_).value();                                          \
    })
