#pragma once
// One environment variable changed for the length of a test.

#include <optional>
#include <string>

namespace quenda::testing {

// Sets (or, with nullopt, removes) an environment variable of this test process and puts the
// old state back on destruction. Only for single-threaded test bodies.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace quenda::testing
