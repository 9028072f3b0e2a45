#include "cert/pfx_reading.hpp"

#include "support/checks/certificate_facts.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/process/temp_dir.hpp"
#include "support/fixtures/tls/test_certificate.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quenda {
namespace {

using testing::Exited;
using testing::ScriptedRunner;
using testing::TempDir;

bool isEmptyDirectory(const std::filesystem::path& path) { return std::filesystem::is_empty(path); }

TEST(ReadPfx, ReportsTheBundleAndLeavesNothingBehind) {
    TempDir made;
    TempDir work;
    const std::string base64 = testing::MakeTestPfx(made.Path());
    std::string bundle;
    {
        // The fixture gives base64: openssl turns it back into the bytes ReadPfx is handed.
        ProcessLaunch launch;
        launch.program = "openssl";
        launch.args = {"base64", "-d", "-A"};
        launch.input = base64;
        ProcessOutcome decoded = CurrentProcessRunner().Run(launch);
        ASSERT_TRUE(decoded.Succeeded());
        bundle = decoded.out;
    }
    auto contents = ReadPfx(bundle, "pfx-pass", work.Path().string());
    ASSERT_TRUE(contents.has_value()) << contents.error().message;
    EXPECT_EQ(contents->commonName, "*.aadds.example.com");
    EXPECT_EQ(contents->dnsNames, (std::vector<std::string>{"*.aadds.example.com", "aadds.example.com"}));
    EXPECT_EQ(contents->keyUsages, (std::vector<std::string>{"Digital Signature", "Key Encipherment"}));
    EXPECT_EQ(contents->encryptions,
              (std::vector<std::string>{"pbeWithSHA1And3-KeyTripleDES-CBC", "pbeWithSHA1And3-KeyTripleDES-CBC"}));
    const auto left = contents->notAfter - std::chrono::system_clock::now();
    EXPECT_GT(left, std::chrono::days(364));
    EXPECT_LT(left, std::chrono::days(366));
    // As openssl reads the certificate file the bundle was packed from.
    EXPECT_EQ(contents->thumbprint, testing::OpensslSha1Thumbprint((made.Path() / "pfx.crt").string()));
    EXPECT_EQ(contents->thumbprint.size(), 40u);
    EXPECT_TRUE(isEmptyDirectory(work.Path()));

    auto wrong = ReadPfx(bundle, "other-pass", work.Path().string());
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, PfxFailure::Kind::WrongPassword);
    EXPECT_TRUE(isEmptyDirectory(work.Path()));
}

// What openssl is handed: the password on its standard input only, the bundle in a file that
// only the owner can read, in a directory only the owner can enter.
TEST(ReadPfx, ThePasswordGoesOnStandardInputAndTheBundleIntoAPrivateFile) {
    TempDir work;
    ScriptedRunner runner;
    mode_t fileMode = 0, directoryMode = 0;
    std::string fileContent;
    runner.AnswerWhen(
        testing::ArgsStartWith({"pkcs12"}),
        [&](const ProcessLaunch& launch) {
            const std::string& path = launch.args.at(2);
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0) fileMode = st.st_mode & 07777;
            if (::stat(std::filesystem::path(path).parent_path().c_str(), &st) == 0) directoryMode = st.st_mode & 07777;
            std::ifstream file(path, std::ios::binary);
            fileContent.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            return Exited(1, "", "MAC: sha1, Iteration 2048\nMac verify error: invalid password?\n");
        });
    auto result = ReadPfx(std::string("bundle\0bytes", 12), "the-pass", work.Path().string());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, PfxFailure::Kind::WrongPassword);
    EXPECT_EQ(result.error().message.find("the-pass"), std::string::npos);
    const auto calls = runner.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "openssl");
    EXPECT_EQ(calls[0].input, "the-pass\n");
    for (const std::string& arg : calls[0].args) EXPECT_EQ(arg.find("the-pass"), std::string::npos);
    EXPECT_EQ(fileMode, 0600);
    EXPECT_EQ(directoryMode, 0700);
    EXPECT_EQ(fileContent, std::string("bundle\0bytes", 12));
    EXPECT_TRUE(isEmptyDirectory(work.Path()));
}

// OpenSSL 3 labels the fingerprint "sha1", older releases "SHA1"; either way the thumbprint is
// Azure's form, and a report without one is no reading of the certificate.
TEST(ReadPfx, TheThumbprintIsTheFingerprintInAzuresForm) {
    const std::string report = "subject=CN=*.aadds.example.com\nnotAfter=Jan 11 17:08:16 2027 GMT\n";
    struct Case {
        std::string name;
        std::string fingerprintLine;
        std::string wantThumbprint;  // empty: unreadable
    };
    const Case cases[] = {
        {"OpenSSL 3", "sha1 Fingerprint=85:DE:7A:64:DE:BA:72:1A:8C:EF:27:78:7B:DD:76:55:85:5C:EE:9F\n",
         "85DE7A64DEBA721A8CEF27787BDD7655855CEE9F"},
        {"older label, lower-case digits", "SHA1 Fingerprint=85:de:7a:64:de:ba:72:1a:8c:ef:27:78:7b:dd:76:55:85:5c:ee:9f\n",
         "85DE7A64DEBA721A8CEF27787BDD7655855CEE9F"},
        {"no fingerprint", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir work;
        ScriptedRunner runner;
        runner.AnswerWhen(testing::ArgsStartWith({"pkcs12"}), Exited(0, "-----BEGIN CERTIFICATE-----\nMIIB\n"));
        runner.AnswerWhen(testing::ArgsStartWith({"x509"}), Exited(0, report + c.fingerprintLine));
        auto result = ReadPfx("bundle", "pass", work.Path().string());
        if (c.wantThumbprint.empty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, PfxFailure::Kind::Unreadable);
        } else {
            ASSERT_TRUE(result.has_value()) << result.error().message;
            EXPECT_EQ(result->thumbprint, c.wantThumbprint);
        }
    }
}

// The clock ends in 2262; a certificate without end (X.509's 9999) is later than every date, not
// a day in 1816.
TEST(ReadPfx, AnEndBeyondTheClockIsItsLastInstant) {
    TempDir work;
    ScriptedRunner runner;
    runner.AnswerWhen(testing::ArgsStartWith({"pkcs12"}), Exited(0, "-----BEGIN CERTIFICATE-----\nMIIB\n"));
    runner.AnswerWhen(testing::ArgsStartWith({"x509"}),
                      Exited(0, "subject=CN=*.aadds.example.com\nnotAfter=Dec 31 23:59:59 9999 GMT\n"
                                "sha1 Fingerprint=85:DE:7A:64:DE:BA:72:1A:8C:EF:27:78:7B:DD:76:55:85:5C:EE:9F\n"));
    auto result = ReadPfx("bundle", "pass", work.Path().string());
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(result->notAfter, std::chrono::system_clock::time_point::max());
}

TEST(ReadPfx, ABundleOpensslCannotReadIsUnreadable) {
    TempDir work;
    ScriptedRunner runner;
    runner.Answer(Exited(1, "", "Could not read PKCS12 file\nerror:1E08010C:DECODER routines::unsupported\n"));
    auto result = ReadPfx("junk", "pass", work.Path().string());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, PfxFailure::Kind::Unreadable);
    EXPECT_NE(result.error().message.find("Could not read PKCS12 file"), std::string::npos);
    EXPECT_TRUE(isEmptyDirectory(work.Path()));
}

}  // namespace
}  // namespace quenda
