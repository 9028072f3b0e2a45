#include "http/extra_ca_certificates.hpp"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenda::http {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

Result<std::string> readFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return Fail(fmt::format("cannot read CA file \"{}\": {}", path, std::strerror(errno)));
    std::string content;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) content.append(buffer, n);
    if (std::ferror(file.get()) != 0) {
        return Fail(fmt::format("cannot read CA file \"{}\": {}", path, std::strerror(errno)));
    }
    return content;
}

}  // namespace

Result<ExtraCaCertificates> ExtraCaCertificates::Load(const std::string& path) {
    std::string pem = TRY(readFile(path));
    std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return Fail("out of memory");
    ExtraCaCertificates loaded;
    ERR_clear_error();
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        loaded.certificates_.emplace_back(certificate);
    }
    // The loop ends on "no start line" when the text is used up; anything else is a broken block.
    unsigned long last = ERR_peek_last_error();
    bool cleanEnd = last == 0 || (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE);
    ERR_clear_error();
    if (!cleanEnd) return Fail(fmt::format("CA file \"{}\" holds a certificate that cannot be read", path));
    if (loaded.certificates_.empty()) return Fail(fmt::format("CA file \"{}\" holds no PEM certificate", path));
    return loaded;
}

CURLcode ExtraCaCertificates::AddToContext(CURL*, void* sslContext, void* self) {
    auto* extra = static_cast<const ExtraCaCertificates*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr) return CURLE_SSL_CERTPROBLEM;
    for (const auto& certificate : extra->certificates_) {
        // A certificate the system already trusts is no failure.
        if (X509_STORE_add_cert(store, certificate.get()) != 1) ERR_clear_error();
    }
    return CURLE_OK;
}

}  // namespace quenda::http
