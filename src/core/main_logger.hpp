#pragma once
// The process-wide leveled logger: info, error and fatal lines as text or JSON.

#include "core/log_format.hpp"

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <string_view>

namespace quenda {

class MainLogger {
public:
    void Info(std::string_view message);
    void Error(std::string_view message);
    // Writes the line, then ends the process with exit status 1.
    [[noreturn]] void Fatal(std::string_view message);

    template <class... Args>
    void Infof(fmt::format_string<Args...> format, Args&&... args) {
        Info(fmt::format(format, std::forward<Args>(args)...));
    }

    void SetJson(bool json);
    // Where lines go (a descriptor); a terminal there gets the terminal's text lines, coloured
    // as ColourWanted says.
    void SetOutput(int fd);

    void resetForTest();

private:
    void write(LogLevel level, std::string_view message);

    // Serialises each line and every change of format or output.
    std::mutex mutex_;
    bool json_ = false;
    int fd_ = 2;  // until initConfig, text lines on standard error
};

[[nodiscard]] MainLogger& MainLoggerInstance();

// Lines with the local date and time in front, on standard error; no levels.
class PlainLogger {
public:
    void Print(std::string_view message);
    [[noreturn]] void Fatal(std::string_view message);

    void SetOutput(int fd);
    void resetForTest();

private:
    std::mutex mutex_;  // serialises each line
    int fd_ = 2;
};

[[nodiscard]] PlainLogger& PlainLoggerInstance();

}  // namespace quenda
