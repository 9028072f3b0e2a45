#include "deploy_azure/status_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace quenda {
namespace {

// The sender is inside Send with its value offered; until the reader takes it, Send must not
// return. Once taken, it returns true.
TEST(StatusChannel, SendWaitsUntilTheReaderTakesTheValue) {
    StatusChannel channel;
    std::promise<bool> sendDone;
    std::future<bool> sent = sendDone.get_future();
    std::thread sender([&] { sendDone.set_value(channel.Send(7)); });

    channel.WaitUntilOfferedForTest();
    EXPECT_EQ(sent.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    EXPECT_EQ(channel.Receive(), 7);
    EXPECT_TRUE(sent.get());
    sender.join();
}

TEST(StatusChannel, DeliversInOrderThenReportsClosedForEver) {
    auto channel = std::make_shared<StatusChannel>();
    StatusReader reader(channel);
    std::thread sender([channel] {
        for (int code : {1, 1, 0}) EXPECT_TRUE(channel->Send(code));
        channel->Close();
    });
    std::vector<int> got;
    while (std::optional<int> code = reader.Receive()) got.push_back(*code);
    sender.join();
    EXPECT_EQ(got, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(reader.Receive(), std::nullopt);
}

// A value offered before the close is still delivered; a send after the close is refused.
TEST(StatusChannel, CloseDrainsTheOfferedValueAndRefusesLaterSends) {
    StatusChannel channel;
    std::thread sender([&] { EXPECT_TRUE(channel.Send(-2)); });
    channel.WaitUntilOfferedForTest();
    channel.Close();
    EXPECT_EQ(channel.Receive(), -2);
    sender.join();
    EXPECT_FALSE(channel.Send(1));
    EXPECT_EQ(channel.Receive(), std::nullopt);
}

// A reader waiting on an empty channel is woken by the close.
TEST(StatusChannel, CloseWakesAWaitingReader) {
    StatusChannel channel;
    std::future<std::optional<int>> read = std::async(std::launch::async, [&] { return channel.Receive(); });
    channel.Close();
    EXPECT_EQ(read.get(), std::nullopt);
}

}  // namespace
}  // namespace quenda
