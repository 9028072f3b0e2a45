#include "renew_cert/renew_cert_workflow.hpp"

#include "azure/azure_cli.hpp"
#include "base/base64_text.hpp"
#include "base/file_text.hpp"
#include "cert/private_files.hpp"
#include "cert/pfx_reading.hpp"
#include "config/config_keys.hpp"
#include "config/config_store.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/pause_recorder.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/azure/az_rows.hpp"
#include "support/fixtures/output/captured_plain_log.hpp"
#include "support/fixtures/output/captured_stream.hpp"
#include "support/fixtures/output/unwritable_stream.hpp"
#include "support/fixtures/azure/managed_domain.hpp"
#include "support/fixtures/settings/sample_config.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

namespace quenda {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::Exited;
using testing::SecureLdapSettings;
using ::testing::HasSubstr;
using ::testing::Not;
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

    // With unwritable, standard output refuses every write that way; the RenewRun's out is then
    // what went to standard error.
    RenewRun run(std::optional<testing::Unwritable> unwritable = std::nullopt) {
        testing::CapturedPlainLog log;
        std::optional<testing::CapturedStream> out;
        std::optional<testing::UnwritableStream> refusing;
        if (unwritable) {
            refusing.emplace(STDOUT_FILENO, *unwritable);
        } else {
            out.emplace(STDOUT_FILENO);
        }
        testing::CapturedStream err(STDERR_FILENO);  // the progress display
        RenewRun ran{RunRenewCert(), {}, {}, {}};
        const std::string said = err.Restore();
        ran.out = unwritable ? said : out->Restore();
        if (refusing) refusing->Restore();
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
    // az's line feed ends its text, not the fatal line.
    EXPECT_THAT(ran.result.error().message,
                ::testing::EndsWith("The certificate is not valid.; the managed domain keeps its certificate"));
    EXPECT_TRUE(ran.out.empty());
    EXPECT_EQ(argsOf(ran.azCalls), (std::vector<Args>{SignIn, IdLookup, Show, Upload, SignOut}));
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
}

// A standard output known to refuse the line (closed, its reader gone) ends the run before
// Azure gets a certificate whose only other copy would be that line.
TEST_F(RenewCertTest, AnOutputKnownToRefuseTheLineEndsItBeforeTheUpload) {
    struct Case {
        testing::Unwritable how;
        const char* wantError;
    };
    const Case cases[] = {
        {testing::Unwritable::ReaderGone, "Failed to write to standard output, Broken pipe\n"},
        {testing::Unwritable::Closed, "Failed to write to standard output, Bad file descriptor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::UnwritableName(c.how));
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        script.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)));
        script.AnswerWhen(Upload, Exited(0));
        script.AnswerWhen([](const ProcessLaunch& launch) { return launch.program == "openssl"; },
                          [this](const ProcessLaunch& launch) { return real.Run(launch); });
        AzureCLIInstance().resetForTest();

        RenewRun ran = run(c.how);

        ASSERT_FALSE(ran.result.has_value());
        EXPECT_EQ(ran.result.error().message,
                  "the new certificate's PFX line could not be delivered, so it was not uploaded; the managed domain "
                  "keeps its certificate");
        EXPECT_EQ(ran.out, c.wantError);
        const auto calls = script.Args();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), Upload), 0);
        EXPECT_EQ(calls.back(), SignOut);
        EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
    }
}

// A write that fails only when it is made (a full disk) comes after the upload: the line is
// saved where the fatal line says, readable by the user alone, and the run ends with one.
TEST_F(RenewCertTest, ALineThatCannotBeWrittenAfterTheUploadIsSavedInTheHomeDirectory) {
    struct Case {
        const char* name;
        const char* timeout;
        bool taken;  // whether Azure reports the new certificate within it
        const char* wantStart;
    };
    const Case cases[] = {
        {"Azure has taken it", "30m", true, "the managed domain has the new certificate "},
        {"the wait timed out", "1m", false, "Azure did not report it within 1m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir home;
        testing::ScopedEnv homeVariable("HOME", home.Path().string());
        ConfigStoreInstance().Set("RENEW_CERT_TIMEOUT", c.timeout);
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        script.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
        std::string sent;
        script.AnswerWhen(testing::ArgsStartWith(Upload), [&sent](const ProcessLaunch& launch) {
            sent = json::parse(launch.input)["properties"]["ldapsSettings"]["pfxCertificate"];
            return Exited(0);
        });
        script.AnswerWhen(testing::ArgsStartWith(Show), [&sent, &c](const ProcessLaunch&) {
            auto contents = ReadPfx(DecodeBase64(sent).value_or(""), Password, SystemTempDirectory());
            return Exited(0, domainWith("Succeeded", c.taken && contents ? contents->thumbprint : OldThumbprint));
        });
        script.AnswerWhen([](const ProcessLaunch& launch) { return launch.program == "openssl"; },
                          [this](const ProcessLaunch& launch) { return real.Run(launch); });
        AzureCLIInstance().resetForTest();

        RenewRun ran = run(testing::Unwritable::Full);

        ASSERT_FALSE(ran.result.has_value());
        ASSERT_FALSE(sent.empty());
        EXPECT_THAT(ran.out, HasSubstr("Failed to write to standard output, No space left on device\n"));
        const std::string& message = ran.result.error().message;
        EXPECT_THAT(message, ::testing::StartsWith(c.wantStart));
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        std::vector<std::filesystem::path> saved;
        for (const auto& entry : std::filesystem::directory_iterator(home.Path())) saved.push_back(entry.path());
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_THAT(message, HasSubstr("is saved in \"" + saved[0].string() + "\", readable by you alone: it holds the "
                                       "private key, delete the file once PFX_CERTIFICATE_BASE64 is set"));
        EXPECT_THAT(saved[0].filename().string(), ::testing::StartsWith("quenda-renewed-"));
        EXPECT_EQ(ReadFileText(saved[0].string()).value_or("?"), sent + "\n");
        struct stat st {};
        ASSERT_EQ(::stat(saved[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // The home directory lies below TMPDIR too; nothing else may.
        EXPECT_EQ(leftInTmp(), std::vector<std::string>{home.Path().string()});
    }
}

// Nowhere to save it either: the run says the line is lost and how to get another.
TEST_F(RenewCertTest, ALineThatCanBeNeitherWrittenNorSavedSaysHowToGetAnother) {
    testing::TempDir home;
    testing::ScopedEnv homeVariable("HOME", (home.Path() / "absent").string());
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
    realOpenssl();
    azureTakesTheUpload();

    RenewRun ran = run(testing::Unwritable::Full);

    ASSERT_FALSE(ran.result.has_value());
    EXPECT_THAT(ran.result.error().message,
                HasSubstr("its PFX line could not be written to standard output (No space left on device) nor saved"));
    EXPECT_THAT(ran.result.error().message,
                ::testing::EndsWith("run renew-cert again for a certificate whose line you receive"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "absent"));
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

// Azure takes the PATCH at once and judges the certificate as the update ends: the run follows
// the update and tells a refusal as one, printing no PFX that Azure never took.
TEST_F(RenewCertTest, TheUpdateIsFollowedToItsEnd) {
    enum class Has { Old, New };
    struct Look {
        const char* provisioningState;
        Has has;
    };
    struct Case {
        const char* name;
        std::string answer;  // what az prints for the upload
        std::vector<Look> looks;
        bool succeeds;
        bool printsLine;            // the PFX line on standard output
        std::string messageHas;     // of the fatal line; "the new certificate" stands for its thumbprint
        std::size_t pauses;
    };
    const std::string accepted = R"({"properties":{"provisioningState":"Accepted"}})";
    const Case cases[] = {
        {"taken", accepted, {{"Updating", Has::Old}, {"Succeeded", Has::New}}, true, true, "", 1},
        // Not done before the update is: the new thumbprint while it still runs is waited through.
        {"taken, the thumbprint first", accepted, {{"Updating", Has::New}, {"Succeeded", Has::New}}, true, true, "", 1},
        {"refused as the update ends", accepted, {{"Updating", Has::Old}, {"Succeeded", Has::Old}}, false, false,
         "Azure refused the new certificate NEW: its update ended with the managed domain back at \"Succeeded\" and "
         "still the certificate " + OldThumbprint + "; Azure's reason is in the managed domain's activity log",
         1},
        // The answer said the update was to run: back at rest at the first look, it has ended.
        {"refused before the first look", accepted, {{"Succeeded", Has::Old}}, false, false,
         "its update ended with the managed domain back at \"Succeeded\"", 0},
        // No answer to go by: the domain seen leaving "Succeeded" says the update began.
        {"refused, seen under way", "", {{"Succeeded", Has::Old}, {"Updating", Has::Old}, {"Succeeded", Has::Old}},
         false, false, "its update ended with the managed domain back at \"Succeeded\"", 2},
        {"the update fails", "", {{"Updating", Has::Old}, {"Failed", Has::Old}}, false, false,
         "Azure refused the new certificate NEW: its update ended in the provisioning state \"Failed\", the managed "
         "domain with the certificate " + OldThumbprint,
         1},
        {"the update is cancelled", accepted, {{"Canceled", Has::Old}}, false, false,
         "its update ended in the provisioning state \"Canceled\"", 0},
        // The domain may serve it all the same: its key must not be lost.
        {"failed, the new certificate reported", accepted, {{"Updating", Has::New}, {"Failed", Has::New}}, false, true,
         "its update ended in the provisioning state \"Failed\", the managed domain with the certificate NEW; Azure "
         "has the new certificate NEW and may still apply it: its PFX line is on standard output",
         1},
    };
    // One key for every case: the prime search of a new 4096-bit key a case would take most of
    // the test's time, and the key's size is no part of what is followed here.
    ProcessLaunch keygen;
    keygen.program = "openssl";
    keygen.args = {"genrsa", "2048"};
    const ProcessOutcome key = real.Run(keygen);
    ASSERT_EQ(key.exitCode, 0) << key.err;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedRunner script;
        testing::ScriptDomainSession(script);
        const auto keygenLaunch = [](const ProcessLaunch& launch) {
            return launch.program == "openssl" && !launch.args.empty() && launch.args[0] == "genrsa";
        };
        script.AnswerWhen(keygenLaunch, [&key](const ProcessLaunch& launch) {
            std::ofstream(launch.out.path, std::ios::trunc) << key.out;
            return Exited(0);
        });
        pauses.Clear();
        script.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)), 1);
        std::string sent;
        std::string sentThumbprint;
        script.AnswerWhen(testing::ArgsStartWith(Upload), [&](const ProcessLaunch& launch) {
            sent = json::parse(launch.input)["properties"]["ldapsSettings"]["pfxCertificate"];
            auto contents = ReadPfx(DecodeBase64(sent).value_or(""), Password, tmp.Path().string());
            sentThumbprint = contents ? contents->thumbprint : "unreadable";
            return Exited(0, c.answer);
        });
        std::size_t looked = 0;
        script.AnswerWhen(testing::ArgsStartWith(Show), [&](const ProcessLaunch&) {
            const Look& look = c.looks[std::min(looked++, c.looks.size() - 1)];
            return Exited(0, domainWith(look.provisioningState, look.has == Has::New ? sentThumbprint : OldThumbprint));
        });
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

        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(result.has_value(), c.succeeds) << (result ? "" : result.error().message);
        EXPECT_EQ(printed, c.printsLine ? sent + "\n" : "");
        if (!c.succeeds) {
            std::string want = c.messageHas;
            for (std::size_t at; (at = want.find("NEW")) != std::string::npos;) want.replace(at, 3, sentThumbprint);
            EXPECT_THAT(result.error().message, HasSubstr(want));
            EXPECT_EQ(result.error().logger, EarlyEnd::Logger::Plain);
        }
        EXPECT_EQ(looked, c.looks.size()) << "the run ends at the look that tells";
        EXPECT_EQ(pauses.Pauses().size(), c.pauses);
        EXPECT_EQ(script.Args().back(), SignOut);
        EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
    }
}

// A change under way takes no other: Azure's 409 is no verdict on the certificate, and nothing
// changed.
TEST_F(RenewCertTest, AnUpdateUnderWaySaysSoAndChangesNothing) {
    runner.AnswerWhen(Show, Exited(0, domainWith("Succeeded", OldThumbprint)));
    realOpenssl();
    runner.AnswerWhen(Upload, Exited(1, "",
                                     "ERROR: Conflict({\"error\":{\"code\":\"RequestConflict\",\"message\":\"Cannot "
                                     "modify resource with id 'x' because the resource entity provisioning state is "
                                     "not terminal.\"}})\n"));

    RenewRun ran = run();

    ASSERT_FALSE(ran.result.has_value());
    const std::string& message = ran.result.error().message;
    EXPECT_THAT(message, ::testing::StartsWith("an update of the managed domain \"aadds.example.org\" is under way, and "
                                               "Azure takes no other change until it ends: wait for it (quenda status "
                                               "--wait) and run renew-cert again (ERROR: Conflict("));
    EXPECT_THAT(message, ::testing::EndsWith("not terminal.\"}})); the managed domain keeps its certificate"));
    EXPECT_THAT(message, Not(HasSubstr("refused the new certificate")));
    EXPECT_TRUE(ran.out.empty());
    EXPECT_EQ(argsOf(ran.azCalls), (std::vector<Args>{SignIn, IdLookup, Show, Upload, SignOut}));
    EXPECT_TRUE(pauses.Pauses().empty());
    EXPECT_THAT(leftInTmp(), ::testing::IsEmpty());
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
