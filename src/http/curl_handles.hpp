#pragma once
// Owners of libcurl's handles: each releases its handle with the matching libcurl call, so
// no path through an exchange can leak one.

#include "http/curl_library.hpp"

#include <memory>

namespace quenda::http {

struct EasyDeleter {
    void operator()(CURL* handle) const { Curl().easy_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { Curl().share_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { Curl().url_cleanup(url); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A header list that stays whole when an append fails: curl_slist_append returns null then
// and leaves the old list in place, which the owner still has to free. Used after LoadCurl.
class HeaderSlist {
public:
    // False when memory ran out; the list is unchanged then.
    [[nodiscard]] bool Append(const char* line);
    [[nodiscard]] curl_slist* Get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> list_;
};


}  // namespace quenda::http
