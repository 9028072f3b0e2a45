#pragma once
// The process's file-creation mask changed for the length of a test.

#include <sys/stat.h>

namespace quenda::testing {

// Puts the old mask back when the test ends.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

}  // namespace quenda::testing
