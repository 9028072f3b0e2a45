// Edge coverage for afl-fuzz from g++'s own instrumentation. The fuzz build compiles every
// file with -fsanitize-coverage=trace-pc, which calls this hook at the start of each basic
// block; it marks the edge from the previous block in afl's map, as afl's own instrumentation
// does. afl++'s runtime (afl-compiler-rt.o) owns the map and the fork server, and its
// libFuzzer driver runs the target in persistent mode. This file itself is compiled without
// the instrumentation (see CMakeLists.txt), or the hook would call itself.

#include <cstdint>

extern "C" {

extern std::uint8_t* __afl_area_ptr;

// The map afl++'s runtime sets up: 64 KiB unless afl-fuzz asks for another size at start.
constexpr std::uintptr_t MapMask = (1u << 16) - 1;

// Per thread, so that the HTTP target's server thread does not blur the client's edges.
thread_local std::uintptr_t previousBlock = 0;

void __sanitizer_cov_trace_pc() {
    auto block = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    block = (block >> 4) ^ (block << 8);
    __afl_area_ptr[(block ^ previousBlock) & MapMask]++;
    previousBlock = block >> 1;
}

}  // extern "C"
