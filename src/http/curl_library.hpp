#pragma once
// libcurl, opened when the first exchange or address needs it. Linked in the usual way, libcurl
// and the thirty libraries it pulls in (TLS, Kerberos, LDAP, SSH, IDN...) would be loaded and
// relocated at every start, even for `quenda --help`: that was nearly all of the start-up time.

#include "base/error.hpp"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace quenda::http {

// The libcurl calls quenda makes, and the OpenSSL calls that add trusted certificates to
// libcurl's TLS contexts and read the certificate a server presented, resolved from the one
// libcurl (and the OpenSSL it was built with).
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_strerror) url_strerror;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;

    decltype(&::BIO_new_mem_buf) BIO_new_mem_buf;
    decltype(&::BIO_free) BIO_free;
    decltype(&::PEM_read_bio_X509) PEM_read_bio_X509;
    decltype(&::X509_free) X509_free;
    decltype(&::X509_STORE_add_cert) X509_STORE_add_cert;
    decltype(&::SSL_CTX_get_cert_store) SSL_CTX_get_cert_store;
    decltype(&::ERR_clear_error) ERR_clear_error;
    decltype(&::ERR_peek_last_error) ERR_peek_last_error;

    decltype(&::X509_digest) X509_digest;
    decltype(&::EVP_sha1) EVP_sha1;
    decltype(&::X509_get_subject_name) X509_get_subject_name;
    decltype(&::X509_NAME_get_index_by_NID) X509_NAME_get_index_by_NID;
    decltype(&::X509_NAME_get_entry) X509_NAME_get_entry;
    decltype(&::X509_NAME_ENTRY_get_data) X509_NAME_ENTRY_get_data;
    decltype(&::ASN1_STRING_to_UTF8) ASN1_STRING_to_UTF8;
    decltype(&::ASN1_STRING_get0_data) ASN1_STRING_get0_data;
    decltype(&::ASN1_STRING_length) ASN1_STRING_length;
    decltype(&::CRYPTO_free) CRYPTO_free;
    decltype(&::X509_get_ext_d2i) X509_get_ext_d2i;
    decltype(&::GENERAL_NAMES_free) GENERAL_NAMES_free;
    decltype(&::OPENSSL_sk_num) OPENSSL_sk_num;
    decltype(&::OPENSSL_sk_value) OPENSSL_sk_value;
    decltype(&::X509_get0_notAfter) X509_get0_notAfter;
    decltype(&::ASN1_TIME_to_tm) ASN1_TIME_to_tm;
};

// Opens libcurl and runs its process-wide set-up on the first call, from whichever thread;
// later calls return the same table. Never closed: handles may be cleaned up by static
// destructors. An error names the library and the loader's reason (not installed, a symbol
// missing), and every later call returns it again.
[[nodiscard]] Result<const CurlLibrary*> LoadCurl();

// The table, for code that holds a handle and so runs after a successful LoadCurl.
[[nodiscard]] const CurlLibrary& Curl();

}  // namespace quenda::http
