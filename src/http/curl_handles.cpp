#include "http/curl_handles.hpp"

namespace quenda::http {

bool HeaderSlist::Append(const char* line) {
    curl_slist* grown = Curl().slist_append(list_.get(), line);
    if (grown == nullptr) return false;
    // The first append makes a new list; later ones return the same head.
    list_.release();
    list_.reset(grown);
    return true;
}

std::string_view CurlFailureText(const char* errorBuffer, CURLcode code) {
    std::string_view detail(errorBuffer);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.remove_suffix(1);
    if (detail.empty()) detail = Curl().easy_strerror(code);
    return detail;
}

}  // namespace quenda::http
