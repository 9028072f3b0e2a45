#include "cert/ssl_cert_generator.hpp"

#include "support/fakes/fake_openssl.hpp"
#include "core/process_runner.hpp"
#include "support/checks/pfx_probe.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/scoped_umask.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quenda {
namespace {

namespace fs = std::filesystem;
using testing::FakeOpenssl;
using testing::TempDir;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

[[nodiscard]] unsigned modeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

[[nodiscard]] std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

using testing::ScopedUmask;

void runAllSteps(SSLCertGenerator& generator) {
    for (auto step : {&SSLCertGenerator::GeneratePrivateKey, &SSLCertGenerator::GeneratePublicKey,
                      &SSLCertGenerator::GeneratePFX, &SSLCertGenerator::ConvertToBase64}) {
        auto result = (generator.*step)();
        ASSERT_TRUE(result) << result.error().Text();
    }
}

TEST(SSLCertGenerator, StepsRunOpensslWithTheirArgumentsAndInput) {
    struct Case {
        const char* name;
        std::int64_t days;
        std::string domain;
        std::string password;
        mode_t umask;
        // Null: the domain gets its two DNS names. Else the domain as the one warning line quotes it.
        const char* warnedName = nullptr;
    };
    const Case cases[] = {
        {"typical", 365, "example.com", "s3cret", 022},
        // An absent expiry key reads as 0; blanks and quotes stay inside the one subject argument,
        // and a name openssl's extension syntax cannot carry gets no alternative names.
        {"absent days, odd domain", 0, "my \"odd\" dom'ain; rm -rf", "pw with blanks", 022,
         R"("my \"odd\" dom'ain; rm -rf")"},
        {"empty password is an empty line", -5, "example.org", "", 022},
        // A narrow umask must not leave files the owner cannot write, nor a wider mode.
        {"narrow umask", 1, "example.net", "narrow-secret", 0277},
        {"wide umask", 1, "example.net", "wide-secret", 0},
        // A comma would start a second DNS entry in the extension's text.
        {"comma in the domain", 30, "a.example,DNS:evil.test", "comma-row-secret", 022, R"("a.example,DNS:evil.test")"},
        {"absent domain", 30, "", "absent-domain-secret", 022, R"("")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        FakeOpenssl fake;
        testing::CapturedPlainLog plainLog;
        SSLCertGenerator generator(c.days, c.domain, c.password, root.Path().string());
        {
            ScopedUmask mask(c.umask);
            ASSERT_TRUE(generator.CreateTempFile());
            runAllSteps(generator);
        }

        EXPECT_EQ(fs::path(generator.TmpDirectory).parent_path(), root.Path());
        EXPECT_TRUE(std::regex_match(fs::path(generator.TmpDirectory).filename().string(),
                                     std::regex("azure_vrx_[A-Za-z0-9]{6}")));
        EXPECT_EQ(modeOf(generator.TmpDirectory), 0700u);
        struct File {
            const std::string& path;
            const char* pattern;
        };
        for (const File& f : {File{generator.PrivateKey, "private_[A-Za-z0-9]{6}\\.pem"},
                              File{generator.PublicKey, "public_[A-Za-z0-9]{6}\\.pem"},
                              File{generator.PFX, "cert_[A-Za-z0-9]{6}\\.pfx"},
                              File{generator.Base64, "base64_[A-Za-z0-9]{6}\\.txt"}}) {
            SCOPED_TRACE(f.path);
            EXPECT_EQ(fs::path(f.path).parent_path(), generator.TmpDirectory);
            EXPECT_TRUE(std::regex_match(fs::path(f.path).filename().string(), std::regex(f.pattern)));
            EXPECT_EQ(modeOf(f.path), 0600u);
        }

        using Args = std::vector<std::string>;
        Args wantReq = {"req", "-x509", "-days", std::to_string(c.days), "-new", "-key", generator.PrivateKey, "-out",
                        generator.PublicKey, "-addext", "extendedKeyUsage=serverAuth,clientAuth", "-addext",
                        "keyUsage=digitalSignature,keyEncipherment"};
        if (c.warnedName == nullptr) {
            wantReq.insert(wantReq.end(), {"-addext", "subjectAltName=DNS:*." + c.domain + ",DNS:" + c.domain});
            EXPECT_THAT(plainLog.Messages(), IsEmpty());
        } else {
            EXPECT_EQ(plainLog.Messages(),
                      std::vector<std::string>{"warning: DOMAIN_NAME " + std::string(c.warnedName) +
                                               " is not a valid DNS name, so the certificate has no subject "
                                               "alternative name and Azure may refuse it"});
        }
        wantReq.insert(wantReq.end(), {"-subj", "/CN=*." + c.domain});
        const Args wantArgs[] = {
            {"genrsa", "4096"},
            wantReq,
            {"pkcs12", "-export", "-in", generator.PublicKey, "-inkey", generator.PrivateKey, "-out", generator.PFX,
             "-keypbe", "PBE-SHA1-3DES", "-certpbe", "PBE-SHA1-3DES", "-macalg", "sha1", "-password", "stdin"},
            {"base64", "-in", generator.PFX, "-out", generator.Base64},
        };
        const std::string wantInput[] = {"", "", c.password + "\n", ""};
        const std::string wantOutput[] = {generator.PrivateKey, generator.PublicKey, generator.PFX, generator.Base64};
        ASSERT_EQ(fake.calls.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(wantArgs[i][0]);
            const auto& call = fake.calls[i];
            EXPECT_EQ(call.launch.program, "openssl");
            EXPECT_EQ(call.launch.args, wantArgs[i]);
            EXPECT_EQ(call.launch.input, wantInput[i]);
            // The key goes straight from openssl's output into its file; nothing else is read back.
            EXPECT_EQ(call.launch.out.kind, i == 0 ? OutputTarget::Kind::File : OutputTarget::Kind::Discard);
            if (i == 0) {
                EXPECT_EQ(call.launch.out.path, generator.PrivateKey);
            }
            EXPECT_EQ(call.launch.err.kind, OutputTarget::Kind::Discard);
            // The step's file exists, empty and private, before openssl runs.
            EXPECT_EQ(call.outputPath, wantOutput[i]);
            EXPECT_TRUE(call.outputExisted);
            EXPECT_EQ(call.outputMode, 0600u);
            EXPECT_EQ(call.outputSize, 0u);
            if (!c.password.empty()) {
                for (const auto& arg : call.launch.args) EXPECT_THAT(arg, Not(HasSubstr(c.password)));
            }
        }

        auto line = generator.OutputBase64();
        ASSERT_TRUE(line) << line.error().Text();
        EXPECT_EQ(*line, "TUlJS0FBQkNERUZH\rSElK==");
        ASSERT_TRUE(generator.CleanUp());
        EXPECT_THAT(entriesOf(root.Path()), IsEmpty());
    }
}

TEST(SSLCertGenerator, FailedStepReturnsTheCauseAndKeepsItsFileRecorded) {
    struct Case {
        const char* name;
        std::optional<std::string> startError;
        int exitCode;
        int termSignal;
        std::string want;
    };
    const Case cases[] = {
        {"exit status", std::nullopt, 3, 0, "exit status 3"},
        {"killed by a signal", std::nullopt, -1, SIGKILL, "signal: killed"},
        {"cannot start", "cannot run \"openssl\": No such file or directory", -1, 0,
         "cannot run \"openssl\": No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        FakeOpenssl fake;
        fake.startError = c.startError;
        fake.onCall = [&](const ProcessLaunch&, ProcessOutcome& outcome) {
            outcome.exitCode = c.exitCode;
            outcome.termSignal = c.termSignal;
        };
        SSLCertGenerator generator(30, "example.com", "pw", root.Path().string());
        ASSERT_TRUE(generator.CreateTempFile());

        auto result = generator.GeneratePrivateKey();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().Text(), c.want);
        // The clean-up must still find the file the failed step made.
        ASSERT_FALSE(generator.PrivateKey.empty());
        EXPECT_TRUE(fs::exists(generator.PrivateKey));

        ASSERT_TRUE(generator.CleanUp());
        EXPECT_THAT(entriesOf(root.Path()), IsEmpty());
    }
}

TEST(SSLCertGenerator, OutputBase64RemovesEveryLineFeedAndNothingElse) {
    struct Case {
        const char* name;
        std::string content;
        std::string want;
    };
    const Case cases[] = {
        {"openssl's 64-column lines", "QUJD\nREVG\nR0g=\n", "QUJDREVGR0g="},
        {"carriage returns stay", "QUJD\r\nREVG\r\n", "QUJD\rREVG\r"},
        {"empty file", "", ""},
        {"only line feeds", "\n\n\n", ""},
        {"no final line feed", "QUJD", "QUJD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SSLCertGenerator generator(1, "example.com", "pw");
        generator.Base64 = dir.Write("b.txt", c.content).string();
        auto line = generator.OutputBase64();
        ASSERT_TRUE(line) << line.error().Text();
        EXPECT_EQ(*line, c.want);
    }
}

TEST(SSLCertGenerator, OutputBase64ReportsAnUnreadableFile) {
    TempDir dir;
    SSLCertGenerator generator(1, "example.com", "pw");
    generator.Base64 = (dir.Path() / "missing.txt").string();
    auto line = generator.OutputBase64();
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error().Text(), "open " + generator.Base64 + ": No such file or directory");
}

TEST(SSLCertGenerator, WithoutWorkingDirectoryTheFilesGoToTmpdirAndAreRemoved) {
    TempDir root;
    TempDir tmpdir;
    testing::ScopedEnv env("TMPDIR", tmpdir.Path().string());
    FakeOpenssl fake;
    const std::string missingRoot = (root.Path() / "missing").string();
    SSLCertGenerator generator(30, "example.com", "pw", missingRoot);

    auto made = generator.CreateTempFile();
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().Text(), "mkdir " + missingRoot + "/azure_vrx_*: No such file or directory");
    EXPECT_THAT(generator.TmpDirectory, IsEmpty());

    runAllSteps(generator);
    for (const std::string* path : {&generator.PrivateKey, &generator.PublicKey, &generator.PFX, &generator.Base64}) {
        EXPECT_EQ(fs::path(*path).parent_path(), tmpdir.Path());
        EXPECT_EQ(modeOf(*path), 0600u);
    }
    EXPECT_EQ(entriesOf(tmpdir.Path()).size(), 4u);

    ASSERT_TRUE(generator.CleanUp());
    EXPECT_THAT(entriesOf(tmpdir.Path()), IsEmpty());
}

TEST(SSLCertGenerator, StepFileThatCannotBeMadeStopsTheStepBeforeOpenssl) {
    TempDir root;
    FakeOpenssl fake;
    SSLCertGenerator generator(30, "example.com", "pw", root.Path().string());
    ASSERT_TRUE(generator.CreateTempFile());
    const std::string dir = generator.TmpDirectory;
    fs::remove(dir);

    auto result = generator.GeneratePrivateKey();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().Text(), "open " + dir + "/private_*.pem: No such file or directory");
    EXPECT_THAT(generator.PrivateKey, IsEmpty());
    EXPECT_THAT(fake.calls, IsEmpty());
}

TEST(SSLCertGenerator, DestructorRemovesWhatAnUnfinishedRunMade) {
    TempDir root;
    TempDir tmpdir;
    testing::ScopedEnv env("TMPDIR", tmpdir.Path().string());
    FakeOpenssl fake;
    {
        SSLCertGenerator withDirectory(30, "example.com", "pw", root.Path().string());
        ASSERT_TRUE(withDirectory.CreateTempFile());
        runAllSteps(withDirectory);
        SSLCertGenerator withoutDirectory(30, "example.com", "pw", (root.Path() / "missing").string());
        ASSERT_FALSE(withoutDirectory.CreateTempFile());
        runAllSteps(withoutDirectory);
        ASSERT_FALSE(entriesOf(root.Path()).empty());
        ASSERT_FALSE(entriesOf(tmpdir.Path()).empty());
    }
    EXPECT_THAT(entriesOf(root.Path()), IsEmpty());
    EXPECT_THAT(entriesOf(tmpdir.Path()), IsEmpty());
}

// Against the machine's real openssl. A 4096-bit key takes seconds, and ctest runs every
// test in a process of its own, so one test makes one bundle and checks all of it.

TEST(SSLCertGeneratorWithOpenssl, MakesAWildcardTripleDesPfxAndLeavesNothingBehind) {
    const std::string password = "pa ss:w\"ord";
    const std::int64_t days = 30;
    TempDir root;
    Result<std::string> line;
    {
        SSLCertGenerator generator(days, "corp.example.test", password, root.Path().string());
        ASSERT_TRUE(generator.CreateTempFile());
        runAllSteps(generator);
        EXPECT_EQ(modeOf(generator.TmpDirectory), 0700u);
        for (const auto* path : {&generator.PrivateKey, &generator.PublicKey, &generator.PFX, &generator.Base64}) {
            EXPECT_EQ(modeOf(*path), 0600u) << *path;
        }
        line = generator.OutputBase64();
        ASSERT_TRUE(generator.CleanUp());
        EXPECT_THAT(entriesOf(root.Path()), IsEmpty());
    }
    ASSERT_TRUE(line) << line.error().Text();
    EXPECT_THAT(*line, Not(HasSubstr("\n")));

    auto pfx = testing::ProbePfx(*line, password);
    ASSERT_EQ(pfx.error, "");
    // Only the password opens it, and its bags and MAC are what Azure AD DS accepts.
    EXPECT_TRUE(pfx.wrongPasswordRejected);
    EXPECT_THAT(pfx.bagsAndMac, HasSubstr("MAC: sha1"));
    EXPECT_THAT(pfx.bagsAndMac, HasSubstr("PKCS7 Encrypted data: pbeWithSHA1And3-KeyTripleDES-CBC"));
    EXPECT_THAT(pfx.bagsAndMac, HasSubstr("Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC"));
    EXPECT_THAT(pfx.bagsAndMac, Not(HasSubstr("AES")));
    EXPECT_THAT(pfx.certificate, HasSubstr("subject=CN = *.corp.example.test\n"));
    EXPECT_THAT(pfx.certificate, HasSubstr("TLS Web Server Authentication, TLS Web Client Authentication"));
    // What the managed domain's secure-LDAP set-up asks of the certificate besides its purpose.
    EXPECT_THAT(pfx.certificateText, HasSubstr("Digital Signature, Key Encipherment\n"));
    EXPECT_THAT(pfx.certificateText, HasSubstr("TLS Web Server Authentication"));
    EXPECT_THAT(pfx.certificateText, HasSubstr("DNS:*.corp.example.test, DNS:corp.example.test\n"));
    EXPECT_EQ(pfx.validitySeconds, days * 86400);
    EXPECT_THAT(pfx.privateKey, HasSubstr("Private-Key: (4096 bit"));
}

}  // namespace
}  // namespace quenda
