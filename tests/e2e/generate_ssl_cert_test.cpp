// Black-box runs of `quenda generate-ssl-cert`: with the machine's openssl behind a recording
// wrapper, with an openssl that fails, without any openssl, and interrupted mid-run.

#include "core/log_format.hpp"
#include "core/process_runner.hpp"
#include "support/binaries/build_paths.hpp"
#include "support/checks/log_lines.hpp"
#include "support/checks/pfx_probe.hpp"
#include "support/binaries/run_binary.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quenda {
// Named, so that a unity build of this folder keeps these names apart from the other files'.
namespace generate_ssl_cert_e2e {
namespace {

namespace fs = std::filesystem;
using testing::ErrorLine;
using testing::LinesWithoutTimes;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string Domain = "e2e.example.test";
const std::string Password = "e2e pa$$ \"word\"";
constexpr int Days = 7;

[[nodiscard]] std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GenerateSslCertTest : public ::testing::Test {
protected:
    void SetUp() override {
        nlohmann::json config = {
            {"DOMAIN_NAME", Domain}, {"PFX_CERTIFICATE_PASSWORD", Password}, {"PFX_CERTIFICATE_EXPIRY_DAYS", Days}};
        home.Write("deployment.json", config.dump());
    }

    // Puts an `openssl` on the test's PATH that first records its arguments and where its
    // standard output goes (one per line), then runs body.
    void installOpenssl(const std::string& body) {
        fs::path script = bin.Write("openssl",
                                    "#!/bin/sh\n"
                                    "printf '%s\\n' \"$@\" >> '" + log().string() + "'\n"
                                    "out=$(/usr/bin/readlink /proc/$$/fd/1)\n"
                                    "printf '%s\\n' \"$out\" >> '" + log().string() + "'\n" +
                                        body + "\n");
        fs::permissions(script, fs::perms::owner_all);
    }

    testing::RunResult run() {
        testing::RunRequest request;
        request.program = testing::QuendaBinary();
        request.args = {"generate-ssl-cert"};
        request.clearEnvironment = true;
        request.env["HOME"] = home.Path().string();
        request.env["PATH"] = bin.Path().string();
        return testing::RunBinary(request);
    }

    [[nodiscard]] fs::path log() const { return home.Path() / "openssl.log"; }

    // Every path of the run that openssl saw: the step files, and through them the working directory.
    [[nodiscard]] std::set<fs::path> pathsOfTheRun() const {
        std::set<fs::path> paths;
        std::istringstream in(readFile(log()));
        for (std::string line; std::getline(in, line);) {
            if (line.find("/azure_vrx_") == std::string::npos) continue;
            paths.insert(line);
            paths.insert(fs::path(line).parent_path());
        }
        return paths;
    }

    void expectNothingLeft() const {
        std::set<fs::path> paths = pathsOfTheRun();
        EXPECT_FALSE(paths.empty()) << "openssl saw no file of the run";
        for (const fs::path& path : paths) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
        }
    }

    testing::TempDir home;
    testing::TempDir bin;
};

TEST_F(GenerateSslCertTest, PrintsOneLineThatIsAWorkingPfxAndLeavesNothingBehind) {
    installOpenssl("exec /usr/bin/openssl \"$@\"");
    auto result = run();

    ASSERT_TRUE(result.started) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_THAT(result.err, IsEmpty());
    ASSERT_FALSE(result.out.empty());
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "exactly one line: " << result.out;
    EXPECT_THAT(result.out, Not(HasSubstr("level=")));
    expectNothingLeft();
    EXPECT_THAT(readFile(log()), Not(HasSubstr(Password)));

    // The configured password opens it; the configured domain and validity are inside.
    auto pfx = testing::ProbePfx(result.out.substr(0, result.out.size() - 1), Password);
    ASSERT_EQ(pfx.error, "");
    EXPECT_THAT(pfx.certificate, HasSubstr("subject=CN = *." + Domain + "\n"));
    EXPECT_EQ(pfx.validitySeconds, Days * 86400);
}

TEST_F(GenerateSslCertTest, FailingOpensslGivesEveryStepsErrorAnEmptyLineAndStatusOne) {
    installOpenssl("exit 1");
    auto result = run();

    ASSERT_TRUE(result.started) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(LinesWithoutTimes(result.out),
              (std::vector<std::string>{ErrorLine("failed in creating private key: exit status 1"),
                                        ErrorLine("failed in creating public key: exit status 1"),
                                        ErrorLine("failed in generating PFX: exit status 1"),
                                        ErrorLine("failed in converting to base64: exit status 1"), ""}))
        << result.out;
    EXPECT_EQ(result.out.back(), '\n');
    // The days were fine: no hint blames them.
    EXPECT_EQ(result.err, "");
    expectNothingLeft();
}

// openssl's reason for refusing the days goes nowhere (the step discards its error output):
// quenda says on standard error what it knows of them, beside the steps' lines.
TEST_F(GenerateSslCertTest, DaysOpensslRefusesGetAHintOnStandardError) {
    // The real openssl judges the days; a small key keeps its prime search short.
    installOpenssl("if [ \"$1\" = genrsa ]; then exec /usr/bin/openssl genrsa 1024; fi\nexec /usr/bin/openssl \"$@\"");
    struct Case {
        const char* name;
        nlohmann::json days;  // null: not set
        std::string hint;
    };
    const Case cases[] = {
        {"zero", 0, "PFX_CERTIFICATE_EXPIRY_DAYS is 0: openssl takes only a positive whole number of days"},
        {"not set", nullptr, "PFX_CERTIFICATE_EXPIRY_DAYS is not set (reads as 0): openssl takes only"},
        {"words", "a year", "PFX_CERTIFICATE_EXPIRY_DAYS is \"a year\" (reads as 0): openssl takes only"},
        // openssl refuses these without a word even where its errors are shown.
        {"past the year 9999", 3000000, "PFX_CERTIFICATE_EXPIRY_DAYS is 3000000: a certificate made now would end "
                                        "after 9999-12-31"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json config = {{"DOMAIN_NAME", Domain}, {"PFX_CERTIFICATE_PASSWORD", Password}};
        if (!c.days.is_null()) config["PFX_CERTIFICATE_EXPIRY_DAYS"] = c.days;
        home.Write("deployment.json", config.dump());
        auto result = run();
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_THAT(LinesWithoutTimes(result.out),
                    ::testing::Contains(ErrorLine("failed in creating public key: exit status 1")));
        ASSERT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_THAT(result.err, HasSubstr(" hint: " + c.hint)) << result.err;
        EXPECT_THAT(result.err, HasSubstr("; give a whole number of days, such as 365\n"));
        expectNothingLeft();
    }
}

TEST_F(GenerateSslCertTest, WithoutOpensslEveryStepFailsToStart) {
    auto result = run();

    ASSERT_TRUE(result.started) << result.err;
    EXPECT_EQ(result.exitCode, 1);
    const std::string cause = "cannot run \"openssl\": No such file or directory";
    EXPECT_EQ(LinesWithoutTimes(result.out),
              (std::vector<std::string>{ErrorLine("failed in creating private key: " + cause),
                                        ErrorLine("failed in creating public key: " + cause),
                                        ErrorLine("failed in generating PFX: " + cause),
                                        ErrorLine("failed in converting to base64: " + cause), ""}))
        << result.out;
}

TEST_F(GenerateSslCertTest, InterruptWhileOpensslRunsRemovesEverythingAndEndsWithStatusOne) {
    // ctrl-c, a kill, a hang-up of the terminal or ctrl-\ while an openssl step runs: quenda
    // must pass it on to openssl, which otherwise sleeps on, and remove the files of the run.
    // The wrapper counts its calls (with shell built-ins only: PATH holds nothing else); the one
    // at `step` signals quenda and then sleeps.
    const fs::path count = home.Path() / "count";
    const fs::path pids = home.Path() / "pids";
    const auto installSignallingAt = [&](std::size_t step, const std::string& signal) {
        fs::remove(log());
        fs::remove(count);
        fs::remove(pids);
        installOpenssl("ulimit -c 0\n"
                       "n=0; [ -f '" + count.string() + "' ] && read n < '" + count.string() + "'\n"
                       "n=$((n + 1)); echo $n > '" + count.string() + "'\n"
                       "echo $$ >> '" + pids.string() + "'\n"
                       "if [ $n = " + std::to_string(step) + " ]; then kill -" + signal + " $PPID; exec /usr/bin/sleep 30; fi\n"
                       "exec /usr/bin/openssl \"$@\"");
    };
    installSignallingAt(0, "TERM");
    ASSERT_EQ(run().exitCode, 0);
    const std::size_t steps = std::stoul(readFile(count));
    ASSERT_GE(steps, 3u);  // key, certificate, PFX, and what follows

    const char* const signals[] = {"TERM", "INT", "HUP", "QUIT"};
    for (std::size_t step = 1; step <= steps; ++step) {
        // quenda handles the four alike: all four at the first step, then one a step in turn.
        std::vector<std::string> each = {signals[step % std::size(signals)]};
        if (step == 1) each.assign(std::begin(signals), std::end(signals));
        for (const std::string& signal : each) {
            SCOPED_TRACE("step " + std::to_string(step) + ", SIG" + signal);
            installSignallingAt(step, signal);
            auto result = run();

            ASSERT_TRUE(result.started) << result.err;
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.termSignal, 0);
            EXPECT_EQ(LinesWithoutTimes(result.out), std::vector<std::string>{ErrorLine("interrupted")}) << result.out;
            // The interrupted step was the last, and no openssl outlived quenda.
            EXPECT_EQ(std::stoul(readFile(count)), step);
            std::istringstream started(readFile(pids));
            for (int pid = 0; started >> pid;) EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;
            expectNothingLeft();
        }
    }
}

// openssl on a full disk writes an empty PFX and still exits 0: that step failed all the same.
TEST_F(GenerateSslCertTest, EmptyPfxOnAFullDiskIsAFailedStep) {
    testing::RunRequest probe;
    probe.program = "/usr/bin/unshare";
    probe.args = {"-m", "/bin/true"};
    if (::geteuid() != 0 || testing::RunBinary(probe).exitCode != 0) {
        GTEST_SKIP() << "needs a private mount namespace (unshare -m, as root) to fill a small /tmp";
    }
    // A /tmp of two pages: room for the key and the certificate, none for the PFX. The home
    // directory and the build (a clone may lie under /tmp) are hidden by the mount, so they are
    // reached through the working directory and a descriptor opened before it.
    testing::RunRequest request;
    request.program = "/usr/bin/unshare";
    request.args = {"-m", "/bin/sh", "-c",
                    "cd \"$HOME\" && exec 3<\"$0\" && mount -t tmpfs -o size=8k tmpfs /tmp && "
                    "HOME=/proc/self/cwd exec /proc/self/fd/3 generate-ssl-cert",
                    testing::QuendaBinary()};
    request.clearEnvironment = true;
    request.env["HOME"] = home.Path().string();
    request.env["PATH"] = "/usr/bin:/bin";
    auto result = testing::RunBinary(request);

    ASSERT_TRUE(result.started) << result.err;
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    // As after any failed step: its line, then the empty line of the missing certificate.
    std::vector<std::string> lines = LinesWithoutTimes(result.out);
    ASSERT_EQ(lines.size(), 2u) << result.out;
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(".*failed in generating PFX: openssl wrote nothing to "
                                                  "/tmp/azure_vrx_[A-Za-z0-9]{6}/cert_[A-Za-z0-9]{6}\\.pfx.*"));
    EXPECT_EQ(lines[1], "");
}

// A fast stand-in for openssl: each step writes a small output file, base64 is the real one.
const std::string QuickOpenssl = R"(case "$1" in
  genrsa) echo key ;;
  req|pkcs12) cat > /dev/null; while [ $# -gt 0 ]; do [ "$1" = -out ] && echo made > "$2"; shift; done ;;
  base64) exec /usr/bin/openssl "$@" ;;
esac)";

// Started with standard streams closed, quenda must not let its own descriptors (the interrupt
// pipe, the watcher) take their numbers; a write to a closed stream fails and is reported.
TEST_F(GenerateSslCertTest, ClosedStandardStreamsAreHeldByNullDevice) {
    struct Case {
        const char* name;
        const char* redirections;
        bool stderrOpen;
        std::string want;  // where quenda's descriptors 1 and 2 lead
    };
    const Case cases[] = {
        {"output and error closed", ">&- 2>&-", false, "parent: /dev/null\nparent: /dev/null\n"},
        // Standard error is the test's pipe.
        {"output closed", ">&-", true, "parent: /dev/null\nparent: pipe:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log());
        installOpenssl("/usr/bin/readlink /proc/$PPID/fd/1 /proc/$PPID/fd/2 | /bin/sed 's/^/parent: /' >> '" + log().string() +
                       "'\nexit 1");
        testing::RunRequest request;
        request.program = "/bin/sh";
        request.args = {"-c", std::string("exec \"$0\" generate-ssl-cert ") + c.redirections,
                        testing::QuendaBinary()};
        request.clearEnvironment = true;
        request.env["HOME"] = home.Path().string();
        request.env["PATH"] = bin.Path().string();
        auto result = testing::RunBinary(request);

        EXPECT_EQ(result.exitCode, 1) << result.err;
        std::string seen = readFile(log());
        EXPECT_THAT(seen, HasSubstr(c.want)) << seen;
        if (c.stderrOpen) {
            EXPECT_THAT(result.err, HasSubstr("Failed to write to log, Bad file descriptor\n"));
        }
        expectNothingLeft();
    }
}

// The base64 line that cannot be written is a failure the user is told about.
TEST_F(GenerateSslCertTest, OutputThatCannotBeWrittenIsReportedOnStandardError) {
    installOpenssl(QuickOpenssl);
    testing::RunRequest request;
    request.program = "/bin/sh";
    request.args = {"-c", "exec \"$0\" generate-ssl-cert >/dev/full", testing::QuendaBinary()};
    request.clearEnvironment = true;
    request.env["HOME"] = home.Path().string();
    request.env["PATH"] = bin.Path().string();
    auto result = testing::RunBinary(request);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Failed to write to standard output, No space left on device\n");
    expectNothingLeft();
}

// The process holds the PFX and Azure passwords: it must not be dumpable (no core file, no
// other process of the user reading its memory). The kernel shows that as /proc entries owned
// by root, which only a user other than root can see.
TEST_F(GenerateSslCertTest, ProcessHoldingSecretsIsNotDumpable) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run quenda as another user";
    fs::permissions(home.Path(), fs::perms::all);
    fs::permissions(bin.Path(), fs::perms::all);
    fs::permissions(home.Path() / "deployment.json", fs::perms::all);
    installOpenssl("/usr/bin/stat -c 'owner %u' /proc/$PPID/environ >> '" + log().string() + "'\nexit 1");
    fs::permissions(bin.Path() / "openssl", fs::perms::all);
    testing::RunRequest request;
    request.program = "/usr/bin/setpriv";
    request.args = {"--reuid=54321", "--regid=54321", "--clear-groups", testing::QuendaBinary(), "generate-ssl-cert"};
    request.clearEnvironment = true;
    request.env["HOME"] = home.Path().string();
    request.env["PATH"] = bin.Path().string();
    auto result = testing::RunBinary(request);

    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    std::string seen = readFile(log());
    EXPECT_THAT(seen, HasSubstr("owner 0\n")) << seen;
    EXPECT_THAT(seen, Not(HasSubstr("owner 54321"))) << seen;
}

}  // namespace
}  // namespace generate_ssl_cert_e2e
}  // namespace quenda
