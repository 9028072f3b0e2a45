#include "generate_ssl_cert/generate_ssl_cert_workflow.hpp"

#include "support/fakes/fake_openssl.hpp"
#include "core/interrupt.hpp"
#include "core/log_format.hpp"
#include "core/main_logger.hpp"
#include "base/unique_fd.hpp"
#include "support/checks/log_lines.hpp"
#include "support/fixtures/process/scoped_env.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {
namespace {

namespace fs = std::filesystem;
using testing::ErrorLine;
using testing::FakeOpenssl;
using testing::LinesWithoutTimes;
using testing::TempDir;
using ::testing::IsEmpty;

[[nodiscard]] std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Log lines lose their time so they can be compared whole; other lines stay as written.
TEST(CertWorkflow, LinesAndStatusOfEveryRun) {
    const std::string cannotRun = "cannot run \"openssl\": No such file or directory";
    struct Case {
        const char* name;
        std::set<std::string> failing = {};  // openssl subcommands that fail
        bool opensslMissing = false;
        bool rootMissing = false;            // the working directory cannot be made
        std::string vanishDuring = {};       // the working directory disappears while this runs
        std::string interruptDuring = {};    // SIGINT arrives while this runs
        // Expected standard output; {dir} stands for the working directory, {root} for its parent.
        std::vector<std::string> want = {};
        int wantStatus = 0;
        size_t wantCalls = 0;
    };
    const Case cases[] = {
        {.name = "every step succeeds", .want = {"TUlJS0FBQkNERUZH\rSElK=="}, .wantStatus = 0, .wantCalls = 4},
        // An early failure brings one line for each step that depends on it, then an empty line.
        {.name = "key fails",
         .failing = {"genrsa"},
         .want = {ErrorLine("failed in creating private key: exit status 1"),
                  ErrorLine("failed in creating public key: exit status 1"),
                  ErrorLine("failed in generating PFX: exit status 1"), ""},
         .wantStatus = 1,
         .wantCalls = 4},
        {.name = "certificate fails",
         .failing = {"req"},
         .want = {ErrorLine("failed in creating public key: exit status 1"),
                  ErrorLine("failed in generating PFX: exit status 1"), ""},
         .wantStatus = 1,
         .wantCalls = 4},
        {.name = "pfx fails",
         .failing = {"pkcs12"},
         .want = {ErrorLine("failed in generating PFX: exit status 1"), ""},
         .wantStatus = 1,
         .wantCalls = 4},
        {.name = "base64 fails",
         .failing = {"base64"},
         .want = {ErrorLine("failed in converting to base64: exit status 1"), ""},
         .wantStatus = 1,
         .wantCalls = 4},
        {.name = "openssl cannot be started",
         .opensslMissing = true,
         .want = {ErrorLine("failed in creating private key: " + cannotRun),
                  ErrorLine("failed in creating public key: " + cannotRun),
                  ErrorLine("failed in generating PFX: " + cannotRun),
                  ErrorLine("failed in converting to base64: " + cannotRun), ""},
         .wantStatus = 1,
         .wantCalls = 4},
        // The files go to TMPDIR; the certificate still comes out, but the run did not go as asked.
        {.name = "working directory cannot be made",
         .rootMissing = true,
         .want = {ErrorLine("failed in creating temp file: mkdir {root}/azure_vrx_*: No such file or directory"),
                  "TUlJS0FBQkNERUZH\rSElK=="},
         .wantStatus = 1,
         .wantCalls = 4},
        // The PFX step loses its inputs and there is no base64 file: the read error is written as a line of its own before the empty line.
        {.name = "base64 file cannot be made",
         .vanishDuring = "pkcs12",
         .want = {ErrorLine("failed in generating PFX: exit status 1"),
                  ErrorLine("failed in converting to base64: open {dir}/base64_*.txt: No such file or directory"),
                  "open : No such file or directory", ""},
         .wantStatus = 1,
         .wantCalls = 3},
        {.name = "interrupted while openssl runs",
         .interruptDuring = "req",
         .want = {ErrorLine("interrupted")},
         .wantStatus = 1,
         .wantCalls = 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        TempDir tmpdir;
        TempDir outDir;
        testing::ScopedEnv env("TMPDIR", tmpdir.Path().string());
        const std::string workRoot = c.rootMissing ? (root.Path() / "missing").string() : root.Path().string();

        UniqueFd out(::open((outDir.Path() / "stdout").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(out);
        MainLoggerInstance().SetOutput(out.get());

        FakeOpenssl fake;
        fake.failing = c.failing;
        if (c.opensslMissing) fake.startError = cannotRun;
        std::string workingDirectory;
        int status = 0;
        {
            SSLCertGenerator generator(30, "example.com", "pw", workRoot);
            fake.onCall = [&](const ProcessLaunch& launch, ProcessOutcome& outcome) {
                workingDirectory = generator.TmpDirectory;
                if (launch.args.front() == c.vanishDuring) fs::remove_all(workingDirectory);
                if (launch.args.front() == c.interruptDuring) {
                    RaiseInterruptForTest(SIGINT);
                    outcome.interrupted = true;
                    outcome.exitCode = -1;
                    outcome.termSignal = SIGINT;
                }
            };
            WorkflowEnd ended = RunCertSteps(generator, out.get());
            // The run writes every line itself: nothing is left for Execute to write.
            if (!ended) {
                EXPECT_EQ(ended.error().logger, EarlyEnd::Logger::None);
            }
            status = ended ? 0 : ended.error().exitStatus;
            // Removed by the run itself, not left to the generator's destructor.
            EXPECT_TRUE(fs::is_empty(root.Path()));
            EXPECT_TRUE(fs::is_empty(tmpdir.Path()));
        }
        MainLoggerInstance().resetForTest();
        resetInterruptForTest();

        std::ifstream in(outDir.Path() / "stdout", std::ios::binary);
        std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> want;
        for (const std::string& line : c.want) {
            want.push_back(replaceAll(replaceAll(line, "{dir}", workingDirectory), "{root}", workRoot));
        }
        EXPECT_EQ(LinesWithoutTimes(written), want) << written;
        EXPECT_EQ(written.back(), '\n');
        EXPECT_EQ(status, c.wantStatus);
        EXPECT_EQ(fake.calls.size(), c.wantCalls);
        EXPECT_TRUE(fs::is_empty(root.Path()));
        EXPECT_TRUE(fs::is_empty(tmpdir.Path()));
    }
}

}  // namespace
}  // namespace quenda
