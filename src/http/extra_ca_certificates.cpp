#include "http/extra_ca_certificates.hpp"

#include "base/errno_text.hpp"
#include "base/file_text.hpp"

#include <fmt/format.h>

namespace quenda::http {

namespace {

// The system's bundle of every public root is some 200 KB; a file in the setting's place that
// never ends (/dev/zero) must not hold the run.
constexpr std::size_t CaFileMaxBytes = 4u << 20;

Result<std::string> readFile(const std::string& path) {
    auto content = ReadFileBytes(path, CaFileMaxBytes);
    if (!content) return Fail(fmt::format("cannot read CA file \"{}\": {}", path, ErrnoText(content.error().error)));
    if (content->size() > CaFileMaxBytes) {
        return Fail(fmt::format("CA file \"{}\" is larger than {}, too large for a file of certificates", path,
                                ByteSizeText(CaFileMaxBytes)));
    }
    return std::move(*content);
}

}  // namespace

Result<ExtraCaCertificates> ExtraCaCertificates::Load(const std::string& path) {
    const CurlLibrary& ssl = *TRY(LoadCurl());
    std::string pem = TRY(readFile(path));
    BioHandle bio(ssl.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return Fail("out of memory");
    ExtraCaCertificates loaded;
    ssl.ERR_clear_error();
    while (X509* certificate = ssl.PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        loaded.certificates_.emplace_back(certificate);
    }
    // The loop ends on "no start line" when the text is used up; anything else is a broken block.
    unsigned long last = ssl.ERR_peek_last_error();
    bool cleanEnd = last == 0 || (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE);
    ssl.ERR_clear_error();
    if (!cleanEnd) return Fail(fmt::format("CA file \"{}\" holds a certificate that cannot be read", path));
    if (loaded.certificates_.empty()) return Fail(fmt::format("CA file \"{}\" holds no PEM certificate", path));
    return loaded;
}

CURLcode ExtraCaCertificates::AddToContext(CURL*, void* sslContext, void* self) {
    auto* extra = static_cast<const ExtraCaCertificates*>(self);
    const CurlLibrary& ssl = Curl();
    X509_STORE* store = ssl.SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr) return CURLE_SSL_CERTPROBLEM;
    for (const auto& certificate : extra->certificates_) {
        // A certificate the system already trusts is no failure.
        if (ssl.X509_STORE_add_cert(store, certificate.get()) != 1) ssl.ERR_clear_error();
    }
    return CURLE_OK;
}

}  // namespace quenda::http
