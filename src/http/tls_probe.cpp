#include "http/tls_probe.hpp"

#include "http/curl_handles.hpp"
#include "http/exchange_failure.hpp"
#include "http/stoppable_perform.hpp"

#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string_view>

namespace quenda::http {

namespace {

struct GeneralNamesDeleter {
    void operator()(GENERAL_NAMES* names) const { Curl().GENERAL_NAMES_free(names); }
};
using GeneralNamesHandle = std::unique_ptr<GENERAL_NAMES, GeneralNamesDeleter>;

// Anything that would end the authority part of the URL or start another one (a path, a query,
// user information) would send the handshake somewhere the caller did not name.
bool isPlainHost(std::string_view host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        if (c <= ' ' || c == 0x7f || c == '/' || c == '?' || c == '#' || c == '@' || c == '[' || c == ']' || c == '\\') {
            return false;
        }
    }
    return true;
}

// An IPv6 literal goes in brackets, or its colons would be read as the port's.
std::string authorityOf(const std::string& host, int port) {
    if (host.find(':') != std::string::npos) return fmt::format("[{}]:{}", host, port);
    return fmt::format("{}:{}", host, port);
}

// Whether the server took the TCP connection, learnt as libcurl closes each socket it opened:
// one bound covers both the connection and the handshake, and only the socket still knows which
// of the two ran out.
struct Connection {
    bool accepted = false;
};

int onCloseSocket(void* data, curl_socket_t socket) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        static_cast<Connection*>(data)->accepted = true;
    }
    return ::close(socket);
}

// "10 s", "0.3 s".
std::string secondsText(std::chrono::milliseconds bound) {
    return fmt::format("{:g} s", static_cast<double>(bound.count()) / 1000.0);
}

std::error_code failureOf(CURLcode rc, bool accepted) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST: return ExchangeFailure::HostNotFound;
        case CURLE_COULDNT_CONNECT: return ExchangeFailure::CannotConnect;
        // A network security group drops the packets: no connection at all. Something that takes
        // the connection and then says nothing is there, and is no secure LDAP.
        case CURLE_OPERATION_TIMEDOUT: return accepted ? ExchangeFailure::ServerSilent : ExchangeFailure::ConnectTimeout;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: return ExchangeFailure::TlsHandshakeFailed;
        default: return {};
    }
}

std::string hexUpper(const unsigned char* bytes, unsigned int length) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0x0f];
    }
    return text;
}

std::string commonNameOf(X509* certificate) {
    const CurlLibrary& ssl = Curl();
    X509_NAME* subject = ssl.X509_get_subject_name(certificate);
    if (subject == nullptr) return {};
    int index = ssl.X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0) return {};
    ASN1_STRING* data = ssl.X509_NAME_ENTRY_get_data(ssl.X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    int length = ssl.ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0) return {};
    std::string name(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    ssl.CRYPTO_free(utf8, __FILE__, __LINE__);
    return name;
}

std::vector<std::string> dnsNamesOf(X509* certificate) {
    const CurlLibrary& ssl = Curl();
    GeneralNamesHandle names(
        static_cast<GENERAL_NAMES*>(ssl.X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)));
    std::vector<std::string> found;
    if (!names) return found;
    // The stack's typed accessors are inline calls into libcrypto, which is only reached through
    // the table: the untyped ones do the same.
    const auto* stack = reinterpret_cast<const OPENSSL_STACK*>(names.get());
    for (int i = 0, count = ssl.OPENSSL_sk_num(stack); i < count; ++i) {
        const auto* name = static_cast<const GENERAL_NAME*>(ssl.OPENSSL_sk_value(stack, i));
        if (name == nullptr || name->type != GEN_DNS) continue;
        const ASN1_STRING* text = name->d.dNSName;
        found.emplace_back(reinterpret_cast<const char*>(ssl.ASN1_STRING_get0_data(text)),
                           static_cast<size_t>(ssl.ASN1_STRING_length(text)));
    }
    return found;
}

// The first certificate of the chain libcurl recorded, from its "Cert:" entry (PEM); null when
// the chain is empty.
X509Handle leafCertificate(CURL* handle) {
    const CurlLibrary& ssl = Curl();
    curl_certinfo* chain = nullptr;
    if (ssl.easy_getinfo(handle, CURLINFO_CERTINFO, &chain) != CURLE_OK || chain == nullptr || chain->num_of_certs < 1) {
        return nullptr;
    }
    constexpr std::string_view PemEntry = "Cert:";
    for (const curl_slist* entry = chain->certinfo[0]; entry != nullptr; entry = entry->next) {
        std::string_view text(entry->data);
        if (!text.starts_with(PemEntry)) continue;
        text.remove_prefix(PemEntry.size());
        BioHandle bio(ssl.BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        if (!bio) return nullptr;
        X509Handle certificate(ssl.PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate) ssl.ERR_clear_error();
        return certificate;
    }
    return nullptr;
}

Result<ServedCertificate> describe(X509* certificate, const std::string& authority) {
    const CurlLibrary& ssl = Curl();
    ServedCertificate served;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (ssl.X509_digest(certificate, ssl.EVP_sha1(), digest, &length) != 1) {
        ssl.ERR_clear_error();
        return Fail(fmt::format("TLS handshake with {}: cannot take the certificate's SHA-1 digest", authority));
    }
    served.thumbprint = hexUpper(digest, length);
    served.commonName = commonNameOf(certificate);
    served.dnsNames = dnsNamesOf(certificate);
    std::tm parts{};
    if (ssl.ASN1_TIME_to_tm(ssl.X509_get0_notAfter(certificate), &parts) != 1) {
        ssl.ERR_clear_error();
        return Fail(fmt::format("TLS handshake with {}: the certificate's expiry cannot be read", authority));
    }
    served.notAfter = std::chrono::system_clock::from_time_t(::timegm(&parts));
    return served;
}

}  // namespace

Result<ServedCertificate> ProbeTls(const std::string& host, int port, std::chrono::milliseconds connectTimeout,
                                   int stopFd) {
    if (!isPlainHost(host)) return Fail(fmt::format("TLS handshake: \"{}\" is not a host name or address", host));
    if (port < 1 || port > 65535) return Fail(fmt::format("TLS handshake with {}: no such port {}", host, port));
    const std::string authority = authorityOf(host, port);
    TRY(LoadCurl());

    // Outlives the handle, which closes the socket of a session it made only when it goes.
    Connection connection;
    EasyHandle handle(Curl().easy_init());
    if (!handle) return Fail(fmt::format("TLS handshake with {}: cannot make a libcurl handle", authority));
    CURL* h = handle.get();
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string url = fmt::format("https://{}/", authority);

    OptionSetter set(h);
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_URL, url.c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECT_ONLY, 1L);
    // The certificate is what is being looked at, so it is taken whoever signed it and whatever
    // it names; nothing is sent over the session.
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
    // A proxy would answer for the server, and a tunnel to port 636 is nothing a proxy allows.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    // A cached session would skip the handshake, and with it the certificate of today.
    set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
    // The chain as the handshake brought it, kept by the handle after the connection is handed
    // over; the session itself (CURLINFO_TLS_SSL_PTR) is gone from the handle by then.
    set(CURLOPT_CERTINFO, 1L);
    set(CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
    set(CURLOPT_CLOSESOCKETDATA, &connection);
    if (set.Code() != CURLE_OK) {
        return Fail(fmt::format("TLS handshake with {}: cannot set up: {}", authority, Curl().easy_strerror(set.Code())));
    }

    const PerformEnd performed = PerformUntilStopped(h, stopFd);
    if (performed.stopped) return Fail(fmt::format("TLS handshake with {}: interrupted", authority));
    if (const CURLcode rc = performed.code; rc != CURLE_OK) {
        const std::error_code failure = failureOf(rc, connection.accepted);
        if (failure == ExchangeFailure::ServerSilent) {
            return Fail(Error::Plain(fmt::format("TLS handshake with {}: accepted the connection but gave no TLS "
                                                 "answer within {}",
                                                 authority, secondsText(connectTimeout)),
                                     failure));
        }
        return Fail(Error::Plain(fmt::format("TLS handshake with {}: {}", authority, CurlFailureText(errorText, rc)),
                                 failure));
    }
    X509Handle certificate = leafCertificate(h);
    if (!certificate) {
        return Fail(Error::Plain(fmt::format("TLS handshake with {}: the server presented no certificate", authority),
                                 ExchangeFailure::TlsHandshakeFailed));
    }
    return describe(certificate.get(), authority);
}

bool AcceptedButSilent(const Error& probeFailure) {
    for (const Error* error = &probeFailure; error != nullptr; error = error->Cause()) {
        if (error->Code() == ExchangeFailure::ServerSilent) return true;
    }
    return false;
}

bool IsUnreachable(const Error& probeFailure) {
    // A caller may have put its own context in front of the probe's error.
    for (const Error* error = &probeFailure; error != nullptr; error = error->Cause()) {
        const std::error_code code = error->Code();
        if (code == ExchangeFailure::HostNotFound || code == ExchangeFailure::CannotConnect ||
            code == ExchangeFailure::ConnectTimeout) {
            return true;
        }
    }
    return false;
}

}  // namespace quenda::http
