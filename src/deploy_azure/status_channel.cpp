#include "deploy_azure/status_channel.hpp"

namespace quenda {

bool StatusChannel::Send(int code) {
    std::unique_lock lock(mutex_);
    // One value in hand at a time: a second sender waits for the first hand-over.
    changed_.wait(lock, [this] { return !offered_ || closed_; });
    if (closed_) return false;
    offered_ = code;
    const std::uint64_t ticket = ++sent_;
    changed_.notify_all();
    changed_.wait(lock, [this, ticket] { return taken_ >= ticket; });
    return true;
}

void StatusChannel::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::optional<int> StatusChannel::Receive() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return offered_ || closed_; });
    if (!offered_) return std::nullopt;
    const int code = *offered_;
    offered_.reset();
    ++taken_;
    changed_.notify_all();
    return code;
}

void StatusChannel::WaitUntilOfferedForTest() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return offered_.has_value(); });
}

}  // namespace quenda
