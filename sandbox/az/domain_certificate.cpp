#include "az/domain_certificate.hpp"

#include "az/utc_times.hpp"
#include "base/base64_text.hpp"
#include "base/errno_text.hpp"
#include "base/unique_fd.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

namespace quenda::sandbox {

namespace {

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
using Pkcs12Ptr = std::unique_ptr<PKCS12, Freer<PKCS12, PKCS12_free>>;
using X509Ptr = std::unique_ptr<X509, Freer<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;

void freeChain(STACK_OF(X509) * chain) { sk_X509_pop_free(chain, X509_free); }
using ChainPtr = std::unique_ptr<STACK_OF(X509), Freer<STACK_OF(X509), freeChain>>;

// PFX files made by older tools encrypt their certificates with RC2, which OpenSSL 3 keeps in
// its legacy provider; loading it beside the default one opens those as Azure does.
void loadProviders() {
    static const bool loaded = [] {
        OSSL_PROVIDER_load(nullptr, "legacy");
        OSSL_PROVIDER_load(nullptr, "default");
        return true;
    }();
    (void)loaded;
}

std::string upperHex(const unsigned char* bytes, unsigned length) {
    std::string text;
    for (unsigned i = 0; i < length; ++i) text += fmt::format("{:02X}", bytes[i]);
    return text;
}

std::string isoTime(const ASN1_TIME* time) {
    std::tm at{};
    return ASN1_TIME_to_tm(time, &at) == 1 ? IsoUtc(at) : std::string();
}

CertificateFacts factsOf(X509* certificate) {
    CertificateFacts facts;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (X509_digest(certificate, EVP_sha1(), digest, &length) == 1) facts.thumbprint = upperHex(digest, length);
    facts.notAfter = isoTime(X509_get0_notAfter(certificate));
    unsigned char* der = nullptr;
    const int derLength = i2d_X509(certificate, &der);
    if (derLength > 0) {
        std::string base64(4 * ((static_cast<std::size_t>(derLength) + 2) / 3) + 1, '\0');
        base64.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), der, derLength));
        facts.publicCertificate = std::move(base64);
    }
    OPENSSL_free(der);
    return facts;
}

std::string pemOf(X509* certificate, STACK_OF(X509) * chain, EVP_PKEY* key) {
    BioPtr out(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(out.get(), certificate);
    for (int i = 0; chain != nullptr && i < sk_X509_num(chain); ++i) PEM_write_bio_X509(out.get(), sk_X509_value(chain, i));
    PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

std::variant<OpenedPfx, PfxRefusal> OpenPfx(const std::string& base64Pfx, const std::string& password) {
    loadProviders();
    const std::optional<std::string> der = DecodeBase64(base64Pfx);
    if (!der || der->empty()) return PfxRefusal::NotPkcs12;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
    Pkcs12Ptr pfx(d2i_PKCS12(nullptr, &bytes, static_cast<long>(der->size())));
    if (!pfx) return PfxRefusal::NotPkcs12;
    // PKCS#12 cannot tell an empty password from none, so an empty one is tried both ways.
    const bool macMatches = PKCS12_mac_present(pfx.get()) != 1 ||
                            PKCS12_verify_mac(pfx.get(), password.c_str(), static_cast<int>(password.size())) == 1 ||
                            (password.empty() && PKCS12_verify_mac(pfx.get(), nullptr, 0) == 1);
    if (!macMatches) return PfxRefusal::WrongPassword;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* chain = nullptr;
    if (PKCS12_parse(pfx.get(), password.c_str(), &key, &certificate, &chain) != 1) return PfxRefusal::WrongPassword;
    KeyPtr ownedKey(key);
    X509Ptr ownedCertificate(certificate);
    ChainPtr ownedChain(chain);
    // A PFX without its key or its certificate cannot serve secure LDAP.
    if (!ownedKey || !ownedCertificate) return PfxRefusal::NotPkcs12;
    return OpenedPfx{factsOf(certificate), pemOf(certificate, chain, key)};
}

Result<void> WriteCertificateFile(const std::string& path, const std::string& pem) {
    const std::string temporary = path + ".new";
    UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!out) return Fail(SystemError("open", temporary, errno));
    for (std::size_t done = 0; done < pem.size();) {
        const ssize_t n = ::write(out.get(), pem.data() + done, pem.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::unlink(temporary.c_str());
            return Fail(SystemError("write", temporary, errno));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Fail(SystemError("rename", temporary, errno));
    }
    return {};
}

}  // namespace quenda::sandbox
