#include "http/curl_library.hpp"

#include <dlfcn.h>
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>
#include <optional>

#ifndef QUENDA_CURL_SONAME
#define QUENDA_CURL_SONAME "libcurl.so.4"
#endif

namespace quenda::http {

namespace {

// Set once under the once flag, read-only afterwards.
CurlLibrary library;
std::optional<Error> loadError;

template <class F>
bool resolve(void* handle, const char* name, F& slot, std::string& missing) {
    slot = reinterpret_cast<F>(::dlsym(handle, name));
    if (slot == nullptr && missing.empty()) missing = name;
    return slot != nullptr;
}

void load() {
    // The name the headers were built against, so the calls match the library that answers them.
    void* handle = ::dlopen(QUENDA_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        loadError = Error::Plain(fmt::format("cannot load {}: {}", QUENDA_CURL_SONAME, reason ? reason : "unknown"));
        return;
    }
    std::string missing;
    CurlLibrary& l = library;
    // dlsym on libcurl's handle also searches what libcurl loaded, so the OpenSSL symbols come
    // from the very libssl and libcrypto that libcurl's TLS contexts belong to.
    resolve(handle, "curl_global_init", l.global_init, missing);
    resolve(handle, "curl_easy_init", l.easy_init, missing);
    resolve(handle, "curl_easy_setopt", l.easy_setopt, missing);
    resolve(handle, "curl_easy_perform", l.easy_perform, missing);
    resolve(handle, "curl_easy_getinfo", l.easy_getinfo, missing);
    resolve(handle, "curl_easy_strerror", l.easy_strerror, missing);
    resolve(handle, "curl_easy_cleanup", l.easy_cleanup, missing);
    resolve(handle, "curl_multi_init", l.multi_init, missing);
    resolve(handle, "curl_multi_add_handle", l.multi_add_handle, missing);
    resolve(handle, "curl_multi_remove_handle", l.multi_remove_handle, missing);
    resolve(handle, "curl_multi_perform", l.multi_perform, missing);
    resolve(handle, "curl_multi_poll", l.multi_poll, missing);
    resolve(handle, "curl_multi_info_read", l.multi_info_read, missing);
    resolve(handle, "curl_multi_cleanup", l.multi_cleanup, missing);
    resolve(handle, "curl_share_init", l.share_init, missing);
    resolve(handle, "curl_share_setopt", l.share_setopt, missing);
    resolve(handle, "curl_share_cleanup", l.share_cleanup, missing);
    resolve(handle, "curl_slist_append", l.slist_append, missing);
    resolve(handle, "curl_slist_free_all", l.slist_free_all, missing);
    resolve(handle, "curl_url", l.url, missing);
    resolve(handle, "curl_url_set", l.url_set, missing);
    resolve(handle, "curl_url_get", l.url_get, missing);
    resolve(handle, "curl_url_strerror", l.url_strerror, missing);
    resolve(handle, "curl_url_cleanup", l.url_cleanup, missing);
    resolve(handle, "curl_free", l.free, missing);
    resolve(handle, "BIO_new_mem_buf", l.BIO_new_mem_buf, missing);
    resolve(handle, "BIO_free", l.BIO_free, missing);
    resolve(handle, "PEM_read_bio_X509", l.PEM_read_bio_X509, missing);
    resolve(handle, "X509_free", l.X509_free, missing);
    resolve(handle, "X509_STORE_add_cert", l.X509_STORE_add_cert, missing);
    resolve(handle, "SSL_CTX_get_cert_store", l.SSL_CTX_get_cert_store, missing);
    resolve(handle, "ERR_clear_error", l.ERR_clear_error, missing);
    resolve(handle, "ERR_peek_last_error", l.ERR_peek_last_error, missing);
    resolve(handle, "X509_digest", l.X509_digest, missing);
    resolve(handle, "EVP_sha1", l.EVP_sha1, missing);
    resolve(handle, "X509_get_subject_name", l.X509_get_subject_name, missing);
    resolve(handle, "X509_NAME_get_index_by_NID", l.X509_NAME_get_index_by_NID, missing);
    resolve(handle, "X509_NAME_get_entry", l.X509_NAME_get_entry, missing);
    resolve(handle, "X509_NAME_ENTRY_get_data", l.X509_NAME_ENTRY_get_data, missing);
    resolve(handle, "ASN1_STRING_to_UTF8", l.ASN1_STRING_to_UTF8, missing);
    resolve(handle, "ASN1_STRING_get0_data", l.ASN1_STRING_get0_data, missing);
    resolve(handle, "ASN1_STRING_length", l.ASN1_STRING_length, missing);
    resolve(handle, "CRYPTO_free", l.CRYPTO_free, missing);
    resolve(handle, "X509_get_ext_d2i", l.X509_get_ext_d2i, missing);
    resolve(handle, "GENERAL_NAMES_free", l.GENERAL_NAMES_free, missing);
    resolve(handle, "OPENSSL_sk_num", l.OPENSSL_sk_num, missing);
    resolve(handle, "OPENSSL_sk_value", l.OPENSSL_sk_value, missing);
    resolve(handle, "X509_get0_notAfter", l.X509_get0_notAfter, missing);
    resolve(handle, "ASN1_TIME_to_tm", l.ASN1_TIME_to_tm, missing);
    if (!missing.empty()) {
        loadError = Error::Plain(fmt::format("cannot load {}: it has no {}", QUENDA_CURL_SONAME, missing));
        return;
    }
    if (CURLcode rc = l.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        loadError = Error::Plain(fmt::format("cannot set up {}: {}", QUENDA_CURL_SONAME, l.easy_strerror(rc)));
    }
}

}  // namespace

Result<const CurlLibrary*> LoadCurl() {
    static std::once_flag once;
    std::call_once(once, load);
    if (loadError) return Fail(*loadError);
    return &library;
}

const CurlLibrary& Curl() {
    // Only reached through a handle that a successful load made; anything else is a bug.
    if (!LoadCurl()) std::abort();
    return library;
}

}  // namespace quenda::http
