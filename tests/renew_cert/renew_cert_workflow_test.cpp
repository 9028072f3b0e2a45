#include "renew_cert/renew_cert_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "base/base64_text.hpp"
#include "cert/pfx_reading.hpp"
#include "config/config_keys.hpp"
#include "config/config_store.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"
#include "support/fixtures/output/captured_stream.hpp"
#include "support/fixtures/azure/managed_domain.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Exited;
using testing::SecureLdapSettings;
using ::testing::HasSubstr;
using Args = std::vector<std::string>;

const std::string Id = testing::HealthyDomainId;
const std::string Password = testing::SampleValue("PFX_CERTIFICATE_PASSWORD");
const Args SignIn = testing::SignInRow(testing::SampleValue("AZURE_ADMIN_LOGIN_NAME"),
                                       testing::SampleValue("AZURE_ADMIN_LOGIN_PASSWORD"));
const Args IdLookup =
    testing::DomainServicesIdLookupRow(testing::SampleValue("RESOURCE_GROUP"), testing::SampleValue("DOMAIN_NAME"));
const Args Show = testing::ManagedDomainShowRow(Id);
const Args Upload = testing::SecureLdapCertificateUploadRow(Id);
const Args SignOut = testing::SignOutRow();
const std::string OldThumbprint = testing::HealthyDomainThumbprint;

[[nodiscard]] std::string domainWith(const std::string& provisioningState, const std::string& thumbprint) {
    json resource = testing::HealthyDomainResource();
    resource["properties"]["provisioningState"] = provisioningState;
    SecureLdapSettings(resource)["certificateThumbprint"] = thumbprint;
    return resource.dump();
}

struct RenewRun {
    std::expected<void, EarlyEnd> result;
    std::string out;
    std::vector<std::string> info;
    std::vector<ProcessLaunch> azCalls;
};

// az answers from the script; openssl is the machine's own, so the certificate is a real one.
class RenewCertTest : public ::testing::Test {
protected:
    void SetUp() override {
        AzureCLIInstance().resetForTest();
        ConfigStore& store = ConfigStoreInstance();
        store.resetForTest();
        InstallKeyDefaults(store);
        testing::SetConfigValues(store, testing::SampleConfig({{"PFX_CERTIFICATE_EXPIRY_DAYS", "30"}}));
        testing::ScriptDomainSession(runner);
    }
    void TearDown() override {
        ConfigStoreInstance().resetForTest();
        AzureCLIInstance().resetForTest();
    }

    void realOpenssl() {
        runner.AnswerWhen([](const ProcessLaunch& launch) { return launch.program == "openssl"; },
                          [this](const ProcessLaunch& launch) { return real.Run(launch); });
    }

    // Azure takes the upload and reports its thumbprint, in lower case, from the look after next.
    void azureTakesTheUpload() {
        runner.AnswerWhen(testing::ArgsStartWith(Upload), [this](const ProcessLaunch& launch) {
            const json body = json::parse(launch.input);
            const auto& settings = body["properties"]["ldapsSettings"];
            auto contents = ReadPfx(DecodeBase64(settings["pfxCertificate"].get<std::string>()).value_or(""),
                                    settings["pfxCertificatePassword"], tmp.Path().string());
            std::lock_guard lock(mutex);
            uploaded = settings["pfxCertificate"];
            uploadedThumbprint = contents ? contents->thumbprint : "unreadable: " + contents.error().message;
            return Exited(0);
        });
        runner.AnswerWhen(Show, Exited(0, domainWith("Updating", OldThumbprint)), 1);
        runner.AnswerWhen(testing::ArgsStartWith(Show), [this](const ProcessLaunch&) {
            std::lock_guard lock(mutex);
            std::string lower = uploadedThumbprint;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return Exited(0, domainWith("Succeeded", lower));
        });
    }

    RenewRun run() {
        testing::CapturedPlainLog log;
        testing::CapturedStream out(STDOUT_FILENO);
        testing::CapturedStream err(STDERR_FILENO);  // the progress display
        RenewRun ran{RunRenewCert(), {}, {}, {}};
        ran.out = out.Restore();
        (void)err.Restore();
        ran.info = log.Messages();
        for (const ProcessLaunch& call : runner.Calls()) {
            if (call.program != "openssl") ran.azCalls.push_back(call);
        }
        return ran;
    }

    [[nodiscard]] static std::vector<Args> argsOf(const std::vector<ProcessLaunch>& calls) {
        std::vector<Args> args;
        for (const ProcessLaunch& call : calls) args.push_back(call.args);
        return args;
    }

    [[nodiscard]] std::vector<std::string> leftInTmp() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) left.push_back(entry.path().string());
        return left;
    }

    ProcessRunner& real = CurrentProcessRunner();  // taken before the script is installed
    testing::ScriptedRunner runner;
    testing::PauseRecorder pauses;
    testing::TempDir tmp;
    testing::ScopedEnv tmpdir{"TMPDIR", tmp.Path().string()};
    std::mutex mutex;  // guards what the upload's answer records
    std::string uploaded;
    std::string uploadedThumbprint;
};

TEST_F(RenewCertTest, UploadsANewCertificateWaitsForItAndPrintsItsLine) {
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
    realOpenssl();
    azureTakesTheUpload();

    RenewRun ran = run();

    ASSERT_TRUE(ran.result.has_value()) << ran.result.error().message;
    ASSERT_FALSE(uploaded.empty());
    EXPECT_EQ(ran.out, uploaded + "\n") << "the base64 line alone, on standard output";
    ASSERT_THAT(uploadedThumbprint, ::testing::MatchesRegex("[0-9A-F]{40}"));
    ASSERT_EQ(ran.info.size(), 1u);
    EXPECT_THAT(ran.info[0], HasSubstr("has the new certificate " + uploadedThumbprint + ", valid until "));
    EXPECT_EQ(argsOf(ran.azCalls), (std::vector<Args>{SignIn, IdLookup, Show, Upload, Show, Show, SignOut}));
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{30s}));
    // The PFX and its password go to az on its standard input, never in an argument list.
    for (const ProcessLaunch& call : ran.azCalls) {
        for (const std::string& arg : call.args) {
            EXPECT_EQ(arg.find(Password), std::string::npos) << arg;
            EXPECT_EQ(arg.find(uploaded.substr(0, 40)), std::string::npos) << arg;
        }
    }
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenewCertTest, ARefusedUploadLeavesTheOldCertificateAndPrintsNothing) {
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)));
    realOpenssl();
    runner.AnswerWhen(Upload, Exited(1, "", "ERROR: (InvalidCertificate) The certificate is not valid.\n"));

    RenewRun ran = run();

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::Plain);
    EXPECT_THAT(ran.result.error().message, HasSubstr("Azure refused the new certificate"));
    EXPECT_THAT(ran.result.error().message, HasSubstr("InvalidCertificate"));
    EXPECT_THAT(ran.result.error().message, HasSubstr("the managed domain keeps its certificate"));
    EXPECT_TRUE(ran.out.empty());
    EXPECT_EQ(argsOf(ran.azCalls), (std::vector<Args>{SignIn, IdLookup, Show, Upload, SignOut}));
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenewCertTest, ATimeOutAfterTheUploadStillPrintsTheLine) {
    ConfigStoreInstance().Set("RENEW_CERT_TIMEOUT", "1m");
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
    realOpenssl();
    runner.AnswerWhen(testing::ArgsStartWith(Upload), [this](const ProcessLaunch& launch) {
        std::lock_guard lock(mutex);
        uploaded = json::parse(launch.input)["properties"]["ldapsSettings"]["pfxCertificate"];
        return Exited(0);
    });
    runner.AnswerWhen(Show, Exited(0, domainWith("Updating", OldThumbprint)));

    RenewRun ran = run();

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_EQ(ran.result.error().logger, EarlyEnd::Logger::Plain);
    EXPECT_THAT(ran.result.error().message, HasSubstr("Azure did not report it within 1m"));
    EXPECT_THAT(ran.result.error().message, HasSubstr("(Azure reports the certificate " + OldThumbprint + ")"));
    EXPECT_THAT(ran.result.error().message, HasSubstr("its PFX line is on standard output"));
    ASSERT_FALSE(uploaded.empty());
    EXPECT_EQ(ran.out, uploaded + "\n");
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{30s, 30s}));
    EXPECT_EQ(argsOf(ran.azCalls).back(), SignOut);
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

// A look that az does not answer is ended at the time-out, which bounds the whole wait: the
// line still comes, as after any time-out once Azure has the certificate.
TEST_F(RenewCertTest, ALookAzDoesNotAnswerAfterTheUploadEndsAtTheTimeOutWithTheLine) {
    ConfigStoreInstance().Set("RENEW_CERT_TIMEOUT", "1m");
    testing::FakeClock clock;
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
    realOpenssl();
    runner.AnswerWhen(Upload, Exited(0));
    runner.AnswerWhen(Show, Exited(0, domainWith("Updating", OldThumbprint)), 1);
    runner.AnswerWhen(testing::ArgsStartWith(Show), [&clock](const ProcessLaunch& launch) {
        // As the real runner would, once the deadline the look carries has come.
        clock.Advance(launch.deadline ? launch.deadline->Left() : 1h);
        return testing::TimedOut();
    });

    RenewRun ran = run();

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_THAT(ran.result.error().message, HasSubstr("Azure did not report it within 1m"));
    EXPECT_THAT(ran.result.error().message, HasSubstr("(Azure reports the certificate " + OldThumbprint + ")"));
    EXPECT_THAT(ran.result.error().message, HasSubstr("its PFX line is on standard output"));
    EXPECT_EQ(clock.Elapsed(), 1min) << "the look ended at the wait's deadline";
    EXPECT_EQ(pauses.Pauses(), (std::vector<std::chrono::milliseconds>{30s}));
    EXPECT_NE(ran.out, "");
    EXPECT_EQ(argsOf(ran.azCalls).back(), SignOut);
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

TEST_F(RenewCertTest, AFailureAfterTheUploadNamesTheCertificateTheDomainStillHas) {
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
    realOpenssl();
    runner.AnswerWhen(Upload, Exited(0));
    runner.AnswerWhen(Show, Exited(0, domainWith("Failed", OldThumbprint)));

    RenewRun ran = run();

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_THAT(ran.result.error().message, HasSubstr("Azure reports the provisioning state \"Failed\""));
    EXPECT_THAT(ran.result.error().message, HasSubstr("still has the certificate " + OldThumbprint));
    EXPECT_TRUE(ran.out.empty());
}

// Nothing is made, and nothing is sent to Azure, for a domain that cannot take a certificate or
// when the certificate cannot be made.
TEST_F(RenewCertTest, RefusalsChangeNothing) {
    json noLdaps = testing::HealthyDomainResource();
    SecureLdapSettings(noLdaps) = {{"ldaps", "Disabled"}};
    struct Case {
        std::string name;
        std::string domain;
        std::string failingOpenssl;  // the subcommand that fails, if any
        std::string wantMessage;
    };
    const Case cases[] = {
        {"still provisioning", domainWith("Updating", OldThumbprint), "",
         "is in the provisioning state \"Updating\", not \"Succeeded\""},
        {"no secure LDAP", noLdaps.dump(), "", "secure LDAP is not enabled on the managed domain \"aadds.example.org\""},
        {"a step fails", domainWith("Succeeded", OldThumbprint), "req", "no new certificate: failed in creating public key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        script.AnswerWhen(Show, Exited(0, c.domain));
        script.AnswerWhen(Upload, Exited(0));
        if (!c.failingOpenssl.empty()) script.AnswerWhen({c.failingOpenssl}, Exited(1, "", "bad request"));
        script.AnswerWhen([](const ProcessLaunch& launch) { return launch.program == "openssl"; },
                          [this](const ProcessLaunch& launch) { return real.Run(launch); });
        AzureCLIInstance().resetForTest();
        std::expected<void, EarlyEnd> result;
        std::string printed;
        {
            // Its file lies below TMPDIR too: gone before TMPDIR is looked at.
            testing::CapturedStream out(STDOUT_FILENO);
            result = RunRenewCert();
            printed = out.Restore();
        }

        ASSERT_FALSE(result.has_value());
        EXPECT_THAT(result.error().message, HasSubstr(c.wantMessage));
        EXPECT_THAT(result.error().message, HasSubstr("the managed domain keeps its certificate"));
        EXPECT_TRUE(printed.empty());
        const auto calls = script.Args();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Upload), 0);
        EXPECT_EQ(calls.back(), SignOut);
        EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
    }
}

TEST_F(RenewCertTest, ABadTimeOutEndsItBeforeAnythingRuns) {
    ConfigStoreInstance().Set("RENEW_CERT_TIMEOUT", "30 minutes");
    RenewRun ran = run();
    ASSERT_FALSE(ran.result.has_value());
    EXPECT_THAT(ran.result.error().message,
                HasSubstr("RENEW_CERT_TIMEOUT (--timeout): a duration is written as 45s, 30m, 2h or 1h30m"));
    EXPECT_TRUE(ran.azCalls.empty());
}

}  // namespace
}  // namespace quenda
