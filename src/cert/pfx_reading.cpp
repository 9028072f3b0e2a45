#include "cert/pfx_reading.hpp"

#include "cert/private_files.hpp"
#include "core/process_runner.hpp"
#include "core/std_streams.hpp"
#include "base/ascii_case.hpp"
#include "base/errno_text.hpp"
#include "base/saturated_time.hpp"
#include "base/text_trim.hpp"
#include "base/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <optional>
#include <sstream>

namespace quenda {
namespace {

constexpr const char* ReadingProgram = "openssl";

[[nodiscard]] std::unexpected<PfxFailure> unreadable(std::string message) {
    return std::unexpected(PfxFailure{PfxFailure::Kind::Unreadable, std::move(message)});
}

[[nodiscard]] ProcessOutcome runReading(std::vector<std::string> args, std::string input,
                                        const ChildDeadline& deadline) {
    ProcessLaunch launch;
    launch.program = ReadingProgram;
    launch.args = std::move(args);
    launch.input = std::move(input);
    return RunWithin(std::move(launch), deadline);
}

// Why a run that was cut short failed, or nothing: openssl's own words then come from a child
// that was stopped.
[[nodiscard]] std::optional<PfxFailure> cutShort(const ProcessOutcome& outcome, const std::string& call,
                                                 const ChildDeadline& deadline) {
    using Kind = PfxFailure::Kind;
    if (outcome.timedOut) return PfxFailure{Kind::Unreadable, call + " did not answer within " + deadline.LengthText()};
    if (outcome.outputTooLarge) return PfxFailure{Kind::Unreadable, call + ": " + outcome.FailureText()};
    return std::nullopt;
}

[[nodiscard]] Result<> writeBundle(const std::string& path, const std::string& bundle) {
    UniqueFd file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return Fail(SystemError("open", path, errno));
    if (int error = WriteAll(file.get(), bundle); error != 0) return Fail(SystemError("write", path, error));
    if (::close(file.release()) != 0) return Fail(SystemError("close", path, errno));
    return {};
}

// "PKCS7 Encrypted data: <algorithm>, Iteration 2048" and "Shrouded Keybag: <algorithm>, ...":
// the lines of `pkcs12 -info` that say how a part is encrypted.
[[nodiscard]] std::vector<std::string> encryptionsOf(const std::string& info) {
    static constexpr std::string_view Markers[] = {"PKCS7 Encrypted data: ", "Shrouded Keybag: "};
    std::vector<std::string> found;
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);) {
        for (std::string_view marker : Markers) {
            if (!line.starts_with(marker)) continue;
            std::string algorithm = line.substr(marker.size());
            // PBES2 names its cipher after the key derivation: keep the whole description then.
            if (auto iteration = algorithm.find(", Iteration"); iteration != std::string::npos) {
                algorithm.resize(iteration);
            }
            found.push_back(algorithm);
        }
    }
    return found;
}

[[nodiscard]] std::vector<std::string> splitList(std::string_view text) {
    std::vector<std::string> items;
    while (!text.empty()) {
        auto comma = text.find(',');
        std::string item = TrimBlankSpace(text.substr(0, comma));
        if (!item.empty()) items.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

// openssl's "notAfter=Jan 11 17:08:16 2027 GMT".
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> parseNotAfter(const std::string& text) {
    std::tm parts{};
    const char* end = ::strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &parts);
    if (end == nullptr) return std::nullopt;
    // time_t holds year 9999; the clock's nanoseconds do not (a certificate without end).
    return SaturatedTimePoint(std::chrono::sys_seconds(std::chrono::seconds(::timegm(&parts))));
}

// "sha1 Fingerprint=85:DE:..." (OpenSSL 3; "SHA1" before it): the hex digits without their
// colons, in upper case as Azure writes a thumbprint. Empty for another line.
[[nodiscard]] std::string sha1ThumbprintOf(std::string_view line) {
    constexpr std::string_view Label = "sha1 fingerprint=";
    if (line.size() < Label.size() || AsciiLower(line.substr(0, Label.size())) != Label) return {};
    std::string thumbprint;
    for (char c : line.substr(Label.size())) {
        if (c != ':') thumbprint += c;
    }
    return AsciiUpper(TrimBlankSpace(thumbprint));
}

// Reads `x509 -noout -subject -enddate -fingerprint -sha1 -ext ...` with the subject in RFC 2253 form.
[[nodiscard]] std::expected<PfxContents, PfxFailure> certificateFacts(const std::string& report) {
    PfxContents contents;
    bool sawNotAfter = false;
    std::istringstream lines(report);
    std::string pendingExtension;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("subject=")) {
            for (const std::string& part : splitList(line.substr(8))) {
                if (part.starts_with("CN=")) {
                    contents.commonName = part.substr(3);
                    break;
                }
            }
        } else if (line.starts_with("notAfter=")) {
            auto when = parseNotAfter(line.substr(9));
            if (!when) return unreadable("openssl gave an expiry date quenda cannot read: " + line.substr(9));
            contents.notAfter = *when;
            sawNotAfter = true;
        } else if (std::string thumbprint = sha1ThumbprintOf(line); !thumbprint.empty()) {
            contents.thumbprint = std::move(thumbprint);
        } else if (line.starts_with("X509v3 ")) {
            pendingExtension = line;
        } else if (line.starts_with(" ")) {
            std::vector<std::string> values = splitList(line);
            if (pendingExtension.starts_with("X509v3 Subject Alternative Name")) {
                for (const std::string& value : values) {
                    if (value.starts_with("DNS:")) contents.dnsNames.push_back(value.substr(4));
                }
            } else if (pendingExtension.starts_with("X509v3 Key Usage")) {
                contents.keyUsages = std::move(values);
            }
        }
    }
    if (!sawNotAfter) return unreadable("openssl printed no expiry date for the certificate");
    if (contents.thumbprint.empty()) return unreadable("openssl printed no SHA-1 fingerprint for the certificate");
    return contents;
}

}  // namespace

std::expected<PfxContents, PfxFailure> ReadPfx(const std::string& bundle, const std::string& password,
                                                  const std::string& workRoot, const ChildDeadline& deadline) {
    auto directory = PrivateDirectory::Make(workRoot, "quenda_check_");
    if (!directory) return unreadable(directory.error().Text());
    auto file = MakePrivateFile((*directory)->Path(), "bundle_", ".pfx");
    if (!file) return unreadable(file.error().Text());
    if (auto written = writeBundle(*file, bundle); !written) return unreadable(written.error().Text());

    // -info reports each part's encryption on standard error; the certificate comes on standard output.
    ProcessOutcome opened = runReading({"pkcs12", "-in", *file, "-info", "-nokeys", "-clcerts", "-passin", "stdin"},
                                       password + "\n", deadline);
    if (auto failure = cutShort(opened, "openssl pkcs12", deadline)) return std::unexpected(std::move(*failure));
    if (!opened.started) return unreadable("openssl could not be started: " + opened.FailureText());
    if (!opened.Succeeded()) {
        if (opened.err.find("invalid password") != std::string::npos) {
            return std::unexpected(PfxFailure{PfxFailure::Kind::WrongPassword, "the password does not open it"});
        }
        return unreadable("openssl cannot read it as a PKCS#12 bundle (" + FirstLineOf(opened.err) + ")");
    }
    if (opened.out.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return unreadable("it holds no certificate");
    }
    ProcessOutcome described = runReading({"x509", "-noout", "-nameopt", "RFC2253", "-subject", "-enddate",
                                           "-fingerprint", "-sha1", "-ext", "subjectAltName,keyUsage"},
                                          opened.out, deadline);
    if (auto failure = cutShort(described, "openssl x509", deadline)) return std::unexpected(std::move(*failure));
    if (!described.Succeeded()) {
        return unreadable("openssl cannot read its certificate (" + FirstLineOf(described.err) + ")");
    }
    auto contents = certificateFacts(described.out);
    if (contents) contents->encryptions = encryptionsOf(opened.err);
    return contents;
}

}  // namespace quenda
