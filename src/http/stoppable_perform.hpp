#pragma once
// A transfer that a descriptor can cut short: libcurl's own wait, with one more descriptor in it.

#include <curl/curl.h>

namespace quenda::http {

struct PerformEnd {
    CURLcode code = CURLE_OK;  // how the transfer ended; meaningless when stopped
    bool stopped = false;      // stopFd became readable before the transfer ended
};

// Runs the handle's transfer to its end as curl_easy_perform does, but waits on stopFd beside
// the transfer's own sockets: once stopFd is readable the transfer is dropped at once, its
// connection closed, and the result says stopped. stopFd is only polled, never read, so a
// descriptor that stays readable (the interrupt's) stops every transfer after it too, before it
// sends anything. With a stopFd below 0 this is curl_easy_perform. Used after LoadCurl.
[[nodiscard]] PerformEnd PerformUntilStopped(CURL* handle, int stopFd);

}  // namespace quenda::http
