#pragma once
// Owners of libcurl's handles: each releases its handle with the matching libcurl call, so
// no path through an exchange can leak one.

#include <curl/curl.h>

#include <memory>

namespace quenda::http {

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* handle) const { curl_share_cleanup(handle); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// A header list that stays whole when an append fails: curl_slist_append returns null then
// and leaves the old list in place, which the owner still has to free.
class HeaderSlist {
public:
    // False when memory ran out; the list is unchanged then.
    [[nodiscard]] bool Append(const char* line);
    [[nodiscard]] curl_slist* Get() const { return list_.get(); }

private:
    std::unique_ptr<curl_slist, SlistDeleter> list_;
};

// libcurl's process-wide set-up, done once whichever thread asks first. It is never undone:
// handles may still be cleaned up by static destructors.
void EnsureCurlGlobalInit();

}  // namespace quenda::http
