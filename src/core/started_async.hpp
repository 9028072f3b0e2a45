#pragma once
// Calls that each wait on a child or a server for a second or so, started side by side.

#include <future>
#include <type_traits>
#include <utility>

namespace quenda {

// Starts call on a thread of its own at once. std::async's default policy may instead defer it
// until get(), which would make calls meant to overlap run one after another. The future's
// destructor waits for the call, so a caller that returns early never leaves it running.
template <class Call>
[[nodiscard]] std::future<std::invoke_result_t<Call>> StartedAsync(Call call) {
    return std::async(std::launch::async, std::move(call));
}

}  // namespace quenda
