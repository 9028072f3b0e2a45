#include "core/child_io.hpp"

#include "core/clock.hpp"
#include "core/interrupt.hpp"
#include "base/errno_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <fmt/format.h>
#include <memory>
#include <new>

namespace quenda {

namespace {

// Once the child has ended, output pipes still held open by a process it left behind (a
// background helper) are given up after this, keeping what was read.
constexpr auto AbandonPipesAfterExit = std::chrono::milliseconds(250);
// Without a pidfd the child's end is noticed by polling at this interval.
constexpr int ExitPollIntervalMs = 50;
// Standard output is read with at least this much room, and beyond LargeOutput the room is
// made LargeOutputRoom at once, or as much as the launch's cap allows (see growOutput), with a
// pipe of LargePipe.
constexpr size_t MinOutputRoom = 64 * 1024;
constexpr size_t LargeOutput = 1 << 20;
constexpr size_t LargeOutputRoom = 256u << 20;
constexpr int LargePipe = 1 << 20;

// A child's standard error as it is kept: the first ErrorKeptBytes, and once more than twice
// that has come, only the last ErrorKeptBytes besides, with a count of what fell between.
class KeptError {
public:
    void append(const char* data, size_t size) {
        size_t toHead = std::min(size, ErrorKeptBytes - head_.size());
        head_.append(data, toHead);
        tail_.append(data + toHead, size - toHead);
        if (tail_.size() > ErrorKeptBytes) {
            size_t cut = tail_.size() - ErrorKeptBytes;
            tail_.erase(0, cut);
            leftOut_ += cut;
        }
    }

    [[nodiscard]] std::string take() {
        if (leftOut_ == 0) return std::move(head_) + tail_;
        return std::move(head_) + fmt::format("\n[... {} bytes left out ...]\n", leftOut_) + tail_;
    }

private:
    std::string head_;
    std::string tail_;
    size_t leftOut_ = 0;
};

// Moves bytes between the parent's pipe ends and memory until the child has ended and its
// output is drained, ending the child on the way when an interrupt, the deadline or too much
// output calls for it.
class ChildIo {
public:
    ChildIo(RunningChild& child, const ProcessLaunch& launch, UniqueFd& in, UniqueFd& out, UniqueFd& err,
            ProcessOutcome& outcome)
        : child_(child),
          input_(launch.input),
          deadline_(launch.deadline),
          maxOutput_(launch.maxOutputBytes),
          in_(in),
          out_(out),
          err_(err),
          outcome_(outcome),
          clock_(CurrentClock()) {
        // A pidfd lets one poll() wait for the child's end with its pipes; when the kernel has
        // none, the loop polls with a short timeout instead.
        pidfd_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child.pid(), 0)));
    }

    void run() {
        runLoop();
        outcome_.err = errKept_.take();
    }

private:
    void runLoop() {
        if (input_.empty()) in_.reset();
        while (true) {
            if (!child_.reaped() && !pidfd_.valid()) child_.tryReap(false);
            if (child_.reaped() && !out_.valid() && !err_.valid()) return;
            if (child_.reaped() && !abandonAlarm_) abandonAlarm_ = clock_.SetAlarm(AbandonPipesAfterExit);
            if (abandonPipesDue()) {
                drainReady(out_, [this] { return drainOut(); });
                drainReady(err_, [this] { return drain(err_, errKept_); });
                out_.reset();
                err_.reset();
                in_.reset();
                child_.tryReap(true);
                return;
            }
            pollOnce();
        }
    }

    enum Slot { InSlot, OutSlot, ErrSlot, InterruptSlot, ChildSlot, AlarmSlot, DeadlineSlot, SlotCount };

    // The grace period running now, if any: the kill's first, then the pipes'.
    [[nodiscard]] const Alarm* pendingAlarm() const { return killAlarm_ ? killAlarm_.get() : abandonAlarm_.get(); }

    // Once it has fired, or the child has ended, the deadline has nothing left to say; a due
    // alarm stays ready, and poll() would spin on it.
    [[nodiscard]] const Alarm* watchedDeadline() const {
        return deadline_ && !outcome_.timedOut && !child_.reaped() ? deadline_.get() : nullptr;
    }

    void pollOnce() {
        const Alarm* deadline = watchedDeadline();
        pollfd fds[SlotCount];
        fds[InSlot] = {in_.valid() ? in_.get() : -1, POLLOUT, 0};
        fds[OutSlot] = {out_.valid() ? out_.get() : -1, POLLIN, 0};
        fds[ErrSlot] = {err_.valid() ? err_.get() : -1, POLLIN, 0};
        fds[InterruptSlot] = {outcome_.interrupted ? -1 : InterruptFd(), POLLIN, 0};
        fds[ChildSlot] = {!child_.reaped() && pidfd_.valid() ? pidfd_.get() : -1, POLLIN, 0};
        fds[AlarmSlot] = {pendingAlarm() ? pendingAlarm()->Fd() : -1, POLLIN, 0};
        fds[DeadlineSlot] = {deadline ? deadline->Fd() : -1, POLLIN, 0};

        int ready = ::poll(fds, SlotCount, timeoutMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) return;
            // poll itself failing leaves nothing to wait on; stop the child rather than spin,
            // and keep the reason, which the kill's signal alone would hide.
            outcome_.watchError = fmt::format("cannot watch the child: {}", ErrnoText(errno));
            forceEnd();
            return;
        }
        if (fds[InterruptSlot].revents != 0 && InterruptRequested()) forwardInterrupt();
        if (fds[InSlot].revents != 0) feedInput();
        if (fds[OutSlot].revents != 0) drainOut();
        if (fds[ErrSlot].revents != 0) drain(err_, errKept_);
        if (fds[ChildSlot].revents != 0) child_.tryReap(true);
        if (deadline && deadline->Due()) {
            outcome_.timedOut = true;
            endChild(SIGTERM);
        }
        if (killAlarm_ && killAlarm_->Due()) killGroup();
    }

    int timeoutMs(const Alarm* deadline) const {
        int timeout = -1;
        auto atMost = [&timeout](int left) {
            if (left >= 0) timeout = timeout < 0 ? left : std::min(timeout, left);
        };
        if (!child_.reaped() && !pidfd_.valid()) timeout = ExitPollIntervalMs;
        if (const Alarm* alarm = pendingAlarm()) atMost(alarm->PollTimeoutMs());
        if (deadline) atMost(deadline->PollTimeoutMs());
        return timeout;
    }

    void forwardInterrupt() {
        outcome_.interrupted = true;
        int sig = InterruptSignal();
        endChild(sig != 0 ? sig : SIGTERM);
    }

    // Asks the child's group to end with sig; the kill follows after the grace period, which a
    // second reason to end (an interrupt during a time-out's grace) does not start again.
    void endChild(int sig) {
        child_.signalGroup(sig);
        if (!killAlarm_ && !killed_) killAlarm_ = clock_.SetAlarm(InterruptGrace);
    }

    void killGroup() {
        child_.signalGroup(SIGKILL);
        killed_ = true;
        killAlarm_.reset();
        abandonAlarm_ = clock_.SetAlarm(AbandonPipesAfterKill);
    }

    void forceEnd() {
        killGroup();
        abandonAlarm_ = clock_.SetAlarm(std::chrono::milliseconds(0));
    }

    bool abandonPipesDue() const { return abandonAlarm_ && abandonAlarm_->Due(); }

    void feedInput() {
        while (written_ < input_.size()) {
            size_t chunk = std::min<size_t>(input_.size() - written_, 64 * 1024);
            ssize_t n = ::write(in_.get(), input_.data() + written_, chunk);
            if (n > 0) {
                written_ += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            // EPIPE: the child stopped reading; what it did not take is dropped.
            break;
        }
        in_.reset();
    }

    // Standard output is read straight into the string's spare room, one byte past the cap at
    // most, so that a child at the cap is told from one beyond it. True when bytes came.
    bool drainOut() {
        std::string& out = outcome_.out;
        const size_t limit = maxOutput_ < SIZE_MAX ? maxOutput_ + 1 : maxOutput_;
        if (out.capacity() - out.size() < MinOutputRoom && out.capacity() < limit) growOutput(out, out_, limit);
        const size_t before = out.size();
        ssize_t n = 0;
        int readErrno = 0;
        out.resize_and_overwrite(out.capacity(), [&](char* data, size_t room) {
            n = ::read(out_.get(), data + before, std::min(room, limit) - before);
            readErrno = errno;
            return before + (n > 0 ? static_cast<size_t>(n) : 0);
        });
        if (n > 0) {
            if (out.size() > maxOutput_) outputTooLarge();
            return true;
        }
        if (n == 0 || (readErrno != EINTR && readErrno != EAGAIN)) out_.reset();
        return false;
    }

    // Keeps what fits and stops reading: with the pipe closed a child that writes on gets EPIPE
    // or SIGPIPE, besides the signal to end.
    void outputTooLarge() {
        outcome_.out.resize(maxOutput_);
        outcome_.outputTooLarge = true;
        out_.reset();
        endChild(SIGTERM);
    }

    // Doubles the room, and once the output is large, makes room for LargeOutputRoom at once:
    // pages never written cost nothing, and what was read is copied once rather than at every
    // doubling. Large room is backed by huge pages where the system allows, and the pipe is
    // widened, so the child writes more between two of the parent's reads. The room never
    // passes limit, the most the output may hold.
    static void growOutput(std::string& out, const UniqueFd& fd, size_t limit) {
        const size_t largeRoom = std::min(LargeOutputRoom, limit);
        const size_t want = std::min(std::max<size_t>(out.capacity() * 2, MinOutputRoom), limit);
        std::string bigger;
        if (out.size() >= LargeOutput && want < largeRoom) {
            try {
                bigger.reserve(largeRoom);
            } catch (const std::bad_alloc&) {
                // Too much to set aside at once here: grow by doubling.
            }
        }
        const bool large = out.size() >= LargeOutput && bigger.capacity() >= largeRoom;
        if (bigger.capacity() < want) bigger.reserve(want);
        if (large) {
            adviseHugePages(bigger.data(), bigger.capacity());
            (void)::fcntl(fd.get(), F_SETPIPE_SZ, LargePipe);
        }
        bigger.append(out);
        out.swap(bigger);
    }

    static void adviseHugePages(char* data, size_t size) {
        const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) / page * page;
        if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }

    // Standard error into its kept head and tail. True when bytes came.
    static bool drain(UniqueFd& fd, KeptError& sink) {
        char buffer[64 * 1024];
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) {
            sink.append(buffer, static_cast<size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd.reset();
        return false;
    }

    // Takes what the pipe holds right now, without waiting for more.
    template <typename Drain>
    static void drainReady(const UniqueFd& fd, Drain drainOnce) {
        while (fd.valid()) {
            pollfd ready{fd.get(), POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0 || ready.revents == 0) return;
            if (!drainOnce()) return;
        }
    }

    RunningChild& child_;
    const std::string& input_;
    const std::shared_ptr<const Alarm> deadline_;
    const size_t maxOutput_;
    size_t written_ = 0;
    UniqueFd& in_;
    UniqueFd& out_;
    UniqueFd& err_;
    UniqueFd pidfd_;
    ProcessOutcome& outcome_;
    Clock& clock_;
    std::unique_ptr<Alarm> killAlarm_;
    std::unique_ptr<Alarm> abandonAlarm_;
    bool killed_ = false;
    KeptError errKept_;
};

}  // namespace

void PumpChildIo(RunningChild& child, const ProcessLaunch& launch, UniqueFd& in, UniqueFd& out, UniqueFd& err,
                 ProcessOutcome& outcome) {
    ChildIo(child, launch, in, out, err, outcome).run();
}

}  // namespace quenda
