#pragma once
// An unbuffered channel of status codes from one sending thread to one reader.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace quenda {

// A send completes only when the reader has taken the value, so the sender never runs
// ahead of the reader by more than the value in hand. Shared by both ends through a
// shared_ptr: whichever end goes last frees it.
class StatusChannel {
public:
    // Offers code and waits until a reader has taken it. False (and nothing offered) when
    // the channel was closed before.
    bool Send(int code);
    // No value is sent after this; a value already offered can still be received.
    void Close();
    // The next value, waiting for one; nullopt once the channel is closed and drained.
    [[nodiscard]] std::optional<int> Receive();

    // Waits until a sender has offered a value that no reader has taken yet.
    void WaitUntilOfferedForTest();

private:
    // Protects every member below. One condition variable serves every wait: each change
    // (an offer, a hand-over, the close) wakes all waiters to recheck their own condition.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> offered_;
    std::uint64_t sent_ = 0;   // values offered so far
    std::uint64_t taken_ = 0;  // values received so far
    bool closed_ = false;
};

// The reading end handed to the workflow: it can receive, never send or close.
class StatusReader {
public:
    explicit StatusReader(std::shared_ptr<StatusChannel> channel) : channel_(std::move(channel)) {}
    [[nodiscard]] std::optional<int> Receive() { return channel_->Receive(); }

private:
    std::shared_ptr<StatusChannel> channel_;
};

}  // namespace quenda
