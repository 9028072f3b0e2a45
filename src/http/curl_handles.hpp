#pragma once
// Owners of libcurl's handles and of the OpenSSL objects read through it: each releases its
// handle with the matching call, so no path through an exchange can leak one.

#include "http/curl_library.hpp"

#include <memory>
#include <string_view>

namespace quenda::http {

struct EasyDeleter {
    void operator()(CURL* handle) const { Curl().easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { Curl().multi_cleanup(handle); }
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

// OpenSSL's objects, released through the same table.
struct BioDeleter {
    void operator()(BIO* bio) const { Curl().BIO_free(bio); }
};
struct X509Deleter {
    void operator()(X509* certificate) const { Curl().X509_free(certificate); }
};

using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using BioHandle = std::unique_ptr<BIO, BioDeleter>;
using X509Handle = std::unique_ptr<X509, X509Deleter>;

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

// Sets options on a handle one after another and remembers the first that libcurl refused, so
// a set-up is checked once at its end.
class OptionSetter {
public:
    explicit OptionSetter(CURL* handle) : handle_(handle) {}
    template <class T>
    void operator()(CURLoption option, T value) {
        if (result_ == CURLE_OK) result_ = Curl().easy_setopt(handle_, option, value);
    }
    [[nodiscard]] CURLcode Code() const { return result_; }

private:
    CURL* handle_;
    CURLcode result_ = CURLE_OK;
};

// libcurl's account of a failed perform: its error buffer without the line break, or the code's
// text when the buffer stayed empty.
[[nodiscard]] std::string_view CurlFailureText(const char* errorBuffer, CURLcode code);

}  // namespace quenda::http
