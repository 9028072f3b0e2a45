#include "core/std_streams.hpp"

#include "core/interrupt.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <string>

namespace quenda {
namespace {

using namespace std::chrono_literals;

class StdStreamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetInterruptForTest();
        ASSERT_EQ(::pipe2(fds_, O_CLOEXEC), 0);
    }
    void TearDown() override {
        resetInterruptForTest();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

    // Fills the pipe until a write would block, leaving its write end blocking again.
    void fillPipe() {
        int flags = ::fcntl(fds_[1], F_GETFL);
        ASSERT_EQ(::fcntl(fds_[1], F_SETFL, flags | O_NONBLOCK), 0);
        std::string chunk(4096, 'x');
        while (::write(fds_[1], chunk.data(), chunk.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
        ASSERT_EQ(::fcntl(fds_[1], F_SETFL, flags), 0);
    }

    // Reads everything the pipe holds now.
    std::string drain() {
        std::string got;
        int flags = ::fcntl(fds_[0], F_GETFL);
        ::fcntl(fds_[0], F_SETFL, flags | O_NONBLOCK);
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<size_t>(n));
        ::fcntl(fds_[0], F_SETFL, flags);
        return got;
    }

    int fds_[2] = {-1, -1};
};

// A log line stuck in a pipe nobody reads must not make the process deaf to ctrl-c: the line
// is given up. A line that fits still goes out after the interrupt (the "interrupted" line).
TEST_F(StdStreamsTest, BlockedWriteGivesUpOnInterruptButWritesThatFitStillGoOut) {
    fillPipe();
    auto writing = std::async(std::launch::async, [&] { return WriteAll(fds_[1], "a lost line\n"); });
    RaiseInterruptForTest(SIGTERM);
    if (writing.wait_for(10s) != std::future_status::ready) {
        (void)drain();  // let the stuck writer finish, so the test ends
        ADD_FAILURE() << "the blocked write did not give up on the interrupt";
        (void)writing.get();
        return;
    }
    EXPECT_EQ(writing.get(), EINTR);

    std::string before = drain();
    EXPECT_EQ(before.find("a lost line"), std::string::npos);
    EXPECT_EQ(WriteAll(fds_[1], "interrupted\n"), 0);
    EXPECT_EQ(drain(), "interrupted\n");
}

}  // namespace
}  // namespace quenda
