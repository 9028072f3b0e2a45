#pragma once
// Makes a self-signed wildcard certificate with `openssl`, packs it with its key into a
// password-protected PKCS#12 bundle and reads the bundle back as base64 text.

#include "base/error.hpp"

#include <cstdint>
#include <string>

namespace quenda {

// One run of the certificate generator. It owns its working directory and every file it
// made: CleanUp removes them, and the destructor does so too when CleanUp has not yet
// succeeded, so an early return or an error on the way never leaves a key behind.
// Not copyable or movable: two owners of the same files would remove them twice.
class SSLCertGenerator {
public:
    // workRoot is where the working directory is made; tests point it somewhere unusable.
    SSLCertGenerator(std::int64_t days, std::string domain, std::string password,
                     std::string workRoot = "/tmp");
    ~SSLCertGenerator();
    SSLCertGenerator(const SSLCertGenerator&) = delete;
    SSLCertGenerator& operator=(const SSLCertGenerator&) = delete;

    std::int64_t Days = 0;
    std::string Domain;
    std::string Password;
    // Each path is empty until its owner created the file (or directory), and is recorded
    // before `openssl` runs, so the clean-up finds it even when the step failed.
    std::string TmpDirectory;
    std::string PrivateKey;
    std::string PublicKey;
    std::string PFX;
    std::string Base64;

    // Makes the private working directory (0700) below the work root.
    [[nodiscard]] Result<> CreateTempFile();
    // `openssl genrsa 4096` into a new key file.
    [[nodiscard]] Result<> GeneratePrivateKey();
    // A self-signed certificate for "*.<Domain>", valid for Days days, for digital signature and
    // key encipherment, with "*.<Domain>" and "<Domain>" as its DNS names. A Domain that is no DNS
    // name gets a certificate without those names and one warning line from the plain logger.
    [[nodiscard]] Result<> GeneratePublicKey();
    // The PKCS#12 bundle of key and certificate; the password goes on openssl's standard input.
    [[nodiscard]] Result<> GeneratePFX();
    // The bundle as base64 text, in lines as openssl writes them.
    [[nodiscard]] Result<> ConvertToBase64();
    // The base64 text with every line feed removed.
    [[nodiscard]] Result<std::string> OutputBase64();
    // Removes the working directory with everything in it or, when there is none, each
    // step file that exists. Returns the first removal error.
    [[nodiscard]] Result<> CleanUp();

private:
    // A new empty 0600 file for a step, in the working directory or else the system's
    // temporary directory; prefix and suffix surround the random part.
    [[nodiscard]] Result<std::string> createStepFile(const std::string& prefix, const std::string& suffix);

    std::string workRoot_;
    bool cleanedUp_ = false;  // an explicit CleanUp succeeded; the destructor has nothing to do
};

}  // namespace quenda
