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

// What a write would meet, told before anything is written: renew-cert asks this before it
// hands Azure a certificate whose only other copy is the line it must print.
TEST(KnownWriteFailure, TellsAStreamThatCannotTakeALineWithoutWriting) {
    IgnoreSigpipe();
    int open[2];
    ASSERT_EQ(::pipe2(open, O_CLOEXEC), 0);
    int readerGone[2];
    ASSERT_EQ(::pipe2(readerGone, O_CLOEXEC), 0);
    ::close(readerGone[0]);
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    int closed[2];
    ASSERT_EQ(::pipe2(closed, O_CLOEXEC), 0);
    ::close(closed[0]);
    ::close(closed[1]);
    struct Case {
        const char* name;
        int fd;
        int want;
    };
    const Case cases[] = {
        {"a pipe that is read", open[1], 0},
        {"a pipe whose reader is gone", readerGone[1], EPIPE},
        // What quenda puts in the place of a standard stream it was started without.
        {"open only for reading", readOnly, EBADF},
        {"a pipe's read end", open[0], EBADF},
        {"closed", closed[1], EBADF},
        // Only a write finds that out.
        {"a full device", full, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KnownWriteFailure(c.fd), c.want);
    }
    // Each one the write then meets.
    EXPECT_EQ(WriteAll(readerGone[1], "line\n"), EPIPE);
    EXPECT_EQ(WriteAll(readOnly, "line\n"), EBADF);
    // Its read end never reports room: the write must fail at once rather than wait for ever.
    EXPECT_EQ(WriteAll(open[0], "line\n"), EBADF);
    EXPECT_EQ(WriteAll(full, "line\n"), ENOSPC);
    for (int fd : {open[0], open[1], readerGone[1], readOnly, full}) ::close(fd);
}

}  // namespace
}  // namespace quenda
