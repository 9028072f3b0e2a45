#include "http/stoppable_perform.hpp"

#include "http/curl_handles.hpp"

#include <poll.h>

namespace quenda::http {
namespace {

bool readable(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

// The multi interface speaks its own codes; the caller explains easy ones.
CURLcode easyCodeOf(CURLMcode code) { return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT; }

// curl_easy_perform wakes at least once a second whatever happens; so does this loop, which
// lets libcurl look at its own time-outs.
constexpr int LongestPollMs = 1000;

}  // namespace

PerformEnd PerformUntilStopped(CURL* handle, int stopFd) {
    const CurlLibrary& l = Curl();
    if (stopFd < 0) return {l.easy_perform(handle), false};
    // Stopped before it began, nothing goes out: the first perform may connect and send at once.
    if (readable(stopFd)) return {CURLE_OK, true};

    MultiHandle multi(l.multi_init());
    if (!multi) return {CURLE_OUT_OF_MEMORY, false};
    if (CURLMcode added = l.multi_add_handle(multi.get(), handle); added != CURLM_OK) return {easyCodeOf(added), false};

    PerformEnd end{CURLE_FAILED_INIT, false};
    for (;;) {
        int running = 0;
        if (CURLMcode performed = l.multi_perform(multi.get(), &running); performed != CURLM_OK) {
            end.code = easyCodeOf(performed);
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = l.multi_info_read(multi.get(), &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle) end.code = message->data.result;
            }
            break;
        }
        curl_waitfd stop{stopFd, CURL_WAIT_POLLIN, 0};
        if (CURLMcode polled = l.multi_poll(multi.get(), &stop, 1, LongestPollMs, nullptr); polled != CURLM_OK) {
            end.code = easyCodeOf(polled);
            break;
        }
        if (stop.revents != 0) {
            end.stopped = true;
            break;
        }
    }
    // Taking the handle out closes a connection still being made, and leaves what the handle
    // learnt (its certificate chain, its times) for the caller to read.
    (void)l.multi_remove_handle(multi.get(), handle);
    return end;
}

}  // namespace quenda::http
