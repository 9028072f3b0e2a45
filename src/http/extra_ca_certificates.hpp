#pragma once
// Certificates trusted besides the system's. libcurl's CA file option would replace the
// system's bundle, so the certificates are added to each TLS context's store instead.

#include "base/error.hpp"

#include "http/curl_handles.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quenda::http {

// Owns the parsed certificates; the TLS stores that receive them take their own references.
class ExtraCaCertificates {
public:
    // Every certificate of a PEM file; a file that cannot be read or holds none is an error.
    [[nodiscard]] static Result<ExtraCaCertificates> Load(const std::string& path);

    // For CURLOPT_SSL_CTX_FUNCTION with this object as CURLOPT_SSL_CTX_DATA.
    static CURLcode AddToContext(CURL* handle, void* sslContext, void* self);

private:
    std::vector<X509Handle> certificates_;
};

}  // namespace quenda::http
