#include "cert/ssl_cert_generator.hpp"

#include "cert/dns_name.hpp"
#include "cert/private_files.hpp"
#include "core/main_logger.hpp"
#include "core/process_runner.hpp"
#include "base/errno_text.hpp"
#include "base/file_text.hpp"
#include "base/json_text.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace quenda {
namespace {

constexpr const char* OpensslProgram = "openssl";

[[nodiscard]] Result<> runOpenssl(std::vector<std::string> args, std::string input, OutputTarget out) {
    ProcessLaunch launch;
    launch.program = OpensslProgram;
    launch.args = std::move(args);
    launch.input = std::move(input);
    launch.out = std::move(out);
    launch.err = OutputTarget::Discard();
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (outcome.Succeeded()) return {};
    return Fail(outcome.FailureText());
}

// openssl exits 0 after writing nothing when the disk is full: an empty output is a failure.
[[nodiscard]] Result<> requireContent(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Fail(SystemError("stat", path, errno));
    if (st.st_size == 0) return Fail("openssl wrote nothing to " + path);
    return {};
}

}  // namespace

SSLCertGenerator::SSLCertGenerator(std::int64_t days, std::string domain, std::string password,
                                   std::string workRoot)
    : Days(days), Domain(std::move(domain)), Password(std::move(password)), workRoot_(std::move(workRoot)) {}

SSLCertGenerator::~SSLCertGenerator() {
    if (!cleanedUp_) (void)CleanUp();
}

Result<> SSLCertGenerator::CreateTempFile() {
    TmpDirectory = TRY(MakePrivateDirectory(workRoot_, "azure_vrx_"));
    cleanedUp_ = false;
    return {};
}

Result<std::string> SSLCertGenerator::createStepFile(const std::string& prefix, const std::string& suffix) {
    const std::string dir = TmpDirectory.empty() ? SystemTempDirectory() : TmpDirectory;
    std::string path = TRY(MakePrivateFile(dir, prefix, suffix));
    cleanedUp_ = false;
    return path;
}

Result<> SSLCertGenerator::GeneratePrivateKey() {
    PrivateKey = TRY(createStepFile("private_", ".pem"));
    return runOpenssl({"genrsa", "4096"}, "", OutputTarget::IntoFile(PrivateKey));
}

Result<> SSLCertGenerator::GeneratePublicKey() {
    PublicKey = TRY(createStepFile("public_", ".pem"));
    // Azure AD Domain Services wants both key usages and the wildcard name among the DNS names
    // (its secure-LDAP tutorial); the bare name goes beside it, as the tutorial's example does.
    std::vector<std::string> args = {"req", "-x509", "-days", std::to_string(Days), "-new", "-key", PrivateKey,
                                     "-out", PublicKey, "-addext", "extendedKeyUsage=serverAuth,clientAuth",
                                     "-addext", "keyUsage=digitalSignature,keyEncipherment"};
    if (IsDnsName(Domain)) {
        args.insert(args.end(), {"-addext", "subjectAltName=DNS:*." + Domain + ",DNS:" + Domain});
    } else {
        PlainLoggerInstance().Print("warning: DOMAIN_NAME " + JsonQuote(Domain) +
                                    " is not a valid DNS name, so the certificate has no subject alternative "
                                    "name and Azure may refuse it");
    }
    args.insert(args.end(), {"-subj", "/CN=*." + Domain});
    return runOpenssl(std::move(args), "", OutputTarget::Discard());
}

Result<> SSLCertGenerator::GeneratePFX() {
    PFX = TRY(createStepFile("cert_", ".pfx"));
    // Azure AD Domain Services accepts only TripleDES-SHA1 bundles; OpenSSL 3 would otherwise
    // write AES-256/PBKDF2 bags and a SHA-256 MAC, which the managed domain rejects.
    TRY(runOpenssl({"pkcs12", "-export", "-in", PublicKey, "-inkey", PrivateKey, "-out", PFX, "-keypbe",
                    "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES", "-macalg", "sha1", "-password", "stdin"},
                   Password + "\n", OutputTarget::Discard()));
    return requireContent(PFX);
}

Result<> SSLCertGenerator::ConvertToBase64() {
    Base64 = TRY(createStepFile("base64_", ".txt"));
    TRY(runOpenssl({"base64", "-in", PFX, "-out", Base64}, "", OutputTarget::Discard()));
    // An empty or missing PFX is the failure of an earlier step, already reported; its base64
    // text is empty as well.
    struct stat pfx {};
    if (::stat(PFX.c_str(), &pfx) != 0 || pfx.st_size == 0) return {};
    return requireContent(Base64);
}

Result<std::string> SSLCertGenerator::OutputBase64() {
    std::string text = TRY(ReadFileText(Base64));
    std::erase(text, '\n');
    return text;
}

Result<> SSLCertGenerator::CleanUp() {
    std::optional<Error> first;
    auto note = [&first](Error error) {
        if (!first) first = std::move(error);
    };
    if (!TmpDirectory.empty()) {
        std::error_code ec;
        // remove_all removes symbolic links themselves, never what they point at.
        std::filesystem::remove_all(TmpDirectory, ec);
        if (ec) note(Error::Plain("remove " + TmpDirectory + ": " + ec.message()));
    } else {
        for (const std::string* path : {&PrivateKey, &PublicKey, &PFX, &Base64}) {
            if (path->empty()) continue;
            if (::unlink(path->c_str()) != 0 && errno != ENOENT) note(SystemError("remove", *path, errno));
        }
    }
    if (first) return Fail(std::move(*first));
    cleanedUp_ = true;
    return {};
}

}  // namespace quenda
