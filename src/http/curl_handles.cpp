#include "http/curl_handles.hpp"

#include <mutex>

namespace quenda::http {

bool HeaderSlist::Append(const char* line) {
    curl_slist* grown = curl_slist_append(list_.get(), line);
    if (grown == nullptr) return false;
    // The first append makes a new list; later ones return the same head.
    list_.release();
    list_.reset(grown);
    return true;
}

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace quenda::http
