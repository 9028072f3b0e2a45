#include "base/error.hpp"

#include <execinfo.h>

#include <cstdlib>

namespace quenda {

namespace {
constexpr int MaxFrames = 32;
}

Error Error::Plain(std::string message) { return Error(Kind::Plain, std::move(message)); }

Error Error::Plain(std::string message, std::error_code code) {
    Error e(Kind::Plain, std::move(message));
    e.code_ = code;
    return e;
}

Error Error::WithStack(std::string message) {
    Error e(Kind::Stack, std::move(message));
    e.captureChain();
    return e;
}

Error Error::WithStack(std::string message, Error cause) {
    Error e(Kind::Stack, std::move(message));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    e.captureChain();
    return e;
}

Error Error::WithStack(std::string message, std::error_code code) {
    Error e(Kind::Stack, std::move(message));
    e.code_ = code;
    e.captureChain();
    return e;
}

Error Error::Wrap(std::string context, Error cause) {
    Error e(Kind::Wrapping, std::move(context));
    e.cause_ = std::make_shared<const Error>(std::move(cause));
    e.captureChain();
    return e;
}

std::string Error::Text() const {
    if (kind_ != Kind::Wrapping || !cause_) return message_;
    // Appended step by step: g++ 12 warns falsely (-Wrestrict) on a chain of operator+ here.
    std::string text = message_;
    text.append(": ");
    text.append(cause_->Text());
    return text;
}

void Error::captureChain() {
    frames_.resize(MaxFrames);
    int n = ::backtrace(frames_.data(), MaxFrames);
    // Drop our own frame: the chain starts where the error was made.
    frames_.erase(frames_.begin(), frames_.begin() + (n > 0 ? 1 : 0));
    frames_.resize(n > 0 ? n - 1 : 0);
}

std::vector<std::string> Error::Chain() const {
    std::vector<std::string> out;
    if (frames_.empty()) return out;
    char** names = ::backtrace_symbols(frames_.data(), static_cast<int>(frames_.size()));
    if (names == nullptr) return out;
    for (size_t i = 0; i < frames_.size(); ++i) out.emplace_back(names[i]);
    std::free(names);
    return out;
}

}  // namespace quenda
