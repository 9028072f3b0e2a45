#include "core/main_logger.hpp"

#include "core/colour_choice.hpp"
#include "core/process_exit.hpp"
#include "core/std_streams.hpp"
#include "base/errno_text.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace quenda {

namespace {

// The terminal format counts seconds from here, the start of the program.
const auto programStart = std::chrono::steady_clock::now();

struct LocalNow {
    std::tm tm{};
    long offset = 0;
};

LocalNow localNow() {
    LocalNow now;
    std::time_t t = std::time(nullptr);
    ::localtime_r(&t, &now.tm);
    now.offset = now.tm.tm_gmtoff;
    return now;
}

void writeOrReport(int fd, std::string_view line) {
    if (int error = WriteAll(fd, line); error != 0) {
        std::string report = "Failed to write to log, ";
        report += ErrnoText(error);
        report += '\n';
        (void)WriteAll(2, report);
    }
}

}  // namespace

void MainLogger::write(LogLevel level, std::string_view message) {
    LocalNow now = localNow();
    std::lock_guard lock(mutex_);
    std::string line;
    if (json_) {
        line = JsonLogLine(level, message, Rfc3339(now.tm, now.offset));
    } else if (::isatty(fd_) == 1) {
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - programStart);
        line = TerminalLogLine(level, message, static_cast<long>(elapsed.count()), ColourWanted(fd_));
    } else {
        line = TextLogLine(level, message, Rfc3339(now.tm, now.offset));
    }
    writeOrReport(fd_, line);
}

void MainLogger::Info(std::string_view message) { write(LogLevel::Info, message); }
void MainLogger::Error(std::string_view message) { write(LogLevel::Error, message); }

void MainLogger::Fatal(std::string_view message) {
    write(LogLevel::Fatal, message);
    ExitProcess(1);
}

void MainLogger::SetJson(bool json) {
    std::lock_guard lock(mutex_);
    json_ = json;
}

void MainLogger::SetOutput(int fd) {
    std::lock_guard lock(mutex_);
    fd_ = fd;
}

void MainLogger::resetForTest() {
    std::lock_guard lock(mutex_);
    json_ = false;
    fd_ = 2;
}

MainLogger& MainLoggerInstance() {
    static MainLogger instance;
    return instance;
}

void PlainLogger::Print(std::string_view message) {
    LocalNow now = localNow();
    std::lock_guard lock(mutex_);
    writeOrReport(fd_, PlainLogLine(now.tm, message));
}

void PlainLogger::Fatal(std::string_view message) {
    Print(message);
    ExitProcess(1);
}

void PlainLogger::SetOutput(int fd) {
    std::lock_guard lock(mutex_);
    fd_ = fd;
}

void PlainLogger::resetForTest() {
    std::lock_guard lock(mutex_);
    fd_ = 2;
}

PlainLogger& PlainLoggerInstance() {
    static PlainLogger instance;
    return instance;
}

}  // namespace quenda
