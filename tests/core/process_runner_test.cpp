#include "core/process_runner.hpp"

#include "core/child_environment.hpp"
#include "core/interrupt.hpp"
#include "core/live_children.hpp"
#include "core/running_child.hpp"
#include "support/fakes/fake_clock.hpp"
#include "support/fakes/scripted_runner.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace quenda {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

ProcessLaunch shell(std::string script, std::string input = {}) {
    ProcessLaunch launch;
    launch.program = "/bin/sh";
    launch.args = {"-c", std::move(script)};
    launch.input = std::move(input);
    return launch;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Waits (bounded) until a child script wrote its marker file, so an interrupt hits a running child.
pid_t waitForPidFile(const fs::path& path) {
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        std::string text = readFile(path);
        if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
        std::this_thread::sleep_for(5ms);
    }
    return -1;
}

// Gone, or at most a zombie that an init without reaping duties left behind, within patience.
bool processGone(pid_t pid, std::chrono::milliseconds patience = 5s) {
    for (auto deadline = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < deadline;) {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

class ProcessRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { resetInterruptForTest(); }
    void TearDown() override { resetInterruptForTest(); }

    ProcessRunner& runner = CurrentProcessRunner();
    testing::TempDir dir;
};

TEST_F(ProcessRunnerTest, MegabytesOnBothStreamsWhileFeedingInputDoNotDeadlock) {
    std::string input(3'000'000, '\0');
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + i / 251);
    // stderr fills up in the background while cat echoes the input, then stdout gets 5 MB more.
    auto outcome = runner.Run(shell("head -c 5000000 /dev/zero >&2 & cat; head -c 5000000 /dev/zero; wait", input));

    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    ASSERT_EQ(outcome.out.size(), input.size() + 5'000'000);
    EXPECT_TRUE(outcome.out.compare(0, input.size(), input) == 0);
    EXPECT_EQ(outcome.out.find_first_not_of('\0', input.size()), std::string::npos);
    // Standard error is kept at its two ends only (see StandardErrorKeepsItsEnds).
    EXPECT_EQ(outcome.err, std::string(ErrorKeptBytes, '\0') + "\n[... 4868928 bytes left out ...]\n" +
                               std::string(ErrorKeptBytes, '\0'));
}

TEST_F(ProcessRunnerTest, StandardErrorKeepsItsEnds) {
    struct Case {
        std::string name;
        size_t middle;  // bytes between a 'B' first and an 'E' last
        std::string want;
    };
    const size_t kept = ErrorKeptBytes;
    const Case cases[] = {
        {"short", 10, "B" + std::string(10, 'x') + "E"},
        {"exactly both ends", 2 * kept - 2, "B" + std::string(2 * kept - 2, 'x') + "E"},
        {"one byte over", 2 * kept - 1,
         "B" + std::string(kept - 1, 'x') + "\n[... 1 bytes left out ...]\n" + std::string(kept - 1, 'x') + "E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = runner.Run(shell("printf B >&2; head -c " + std::to_string(c.middle) + " /dev/zero | tr '\\0' x >&2; printf E >&2"));
        ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
        EXPECT_EQ(outcome.err, c.want);
    }
}

// 200 MB of errors are all read, so the child never blocks on a full pipe, yet what is kept
// stays at the two ends; standard output next to it is data and comes whole.
TEST_F(ProcessRunnerTest, HundredsOfMegabytesOfErrorsAreDrainedButNotKept) {
    auto outcome = runner.Run(
        shell("printf first >&2; head -c 200000000 /dev/zero >&2; printf last >&2; head -c 3000000 /dev/zero; echo done"));

    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(outcome.out.size(), 3'000'005u);
    const std::string marker = "\n[... " + std::to_string(200'000'009 - 2 * ErrorKeptBytes) + " bytes left out ...]\n";
    ASSERT_EQ(outcome.err.size(), 2 * ErrorKeptBytes + marker.size());
    EXPECT_EQ(outcome.err.substr(0, 5), "first");
    EXPECT_EQ(outcome.err.substr(ErrorKeptBytes, marker.size()), marker);
    EXPECT_EQ(outcome.err.substr(outcome.err.size() - 4), "last");
}

TEST_F(ProcessRunnerTest, ReportsHowTheChildEnded) {
    struct Case {
        std::string name;
        ProcessLaunch launch;
        bool started;
        int exitCode;
        int termSignal;
        std::string failure;
    };
    ProcessLaunch missing;
    missing.program = "quenda-no-such-program";
    missing.args = {"x"};
    ProcessLaunch missingPath;
    missingPath.program = (dir.Path() / "nothing-here").string();
    const Case cases[] = {
        {"success", shell("exit 0"), true, 0, 0, ""},
        {"exit status", shell("exit 3"), true, 3, 0, "exit status 3"},
        {"high exit status", shell("exit 255"), true, 255, 0, "exit status 255"},
        {"killed", shell("kill -KILL $$"), true, -1, SIGKILL, "signal: killed"},
        {"terminated", shell("kill -TERM $$"), true, -1, SIGTERM, "signal: terminated"},
        {"not on PATH", missing, false, -1, 0, "cannot run \"quenda-no-such-program\": No such file or directory"},
        {"no such path", missingPath, false, -1, 0,
         "cannot run \"" + missingPath.program + "\": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = runner.Run(c.launch);
        EXPECT_EQ(outcome.started, c.started);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_EQ(outcome.termSignal, c.termSignal);
        EXPECT_EQ(outcome.FailureText(), c.failure);
        EXPECT_EQ(outcome.Succeeded(), c.failure.empty());
        EXPECT_FALSE(outcome.interrupted);
        if (!c.started) {
            EXPECT_EQ(outcome.startError, c.failure);
        }
    }
}

TEST_F(ProcessRunnerTest, ArgumentsReachTheChildLiterally) {
    ProcessLaunch launch;
    launch.program = "printf";  // found on PATH
    launch.args = {"[%s]\n", "two words", "it's", "\"quoted\"", "$(echo hi)", "`id`", "*", "", "a;b|c&&d", "$HOME"};
    auto outcome = runner.Run(launch);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(outcome.out,
              "[two words]\n[it's]\n[\"quoted\"]\n[$(echo hi)]\n[`id`]\n[*]\n[]\n[a;b|c&&d]\n[$HOME]\n");
}

TEST_F(ProcessRunnerTest, InputIsDeliveredExactly) {
    struct Case {
        std::string name;
        std::string input;
    };
    const Case cases[] = {
        {"empty", ""},
        {"no final line feed", "a\nb"},
        {"binary", std::string("\0\x01\xff\r\n\0", 6)},
        {"larger than a pipe", std::string(1'000'000, 'x') + "end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = runner.Run(shell("cat", c.input));
        ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
        EXPECT_EQ(outcome.out, c.input);
    }
}

TEST_F(ProcessRunnerTest, InputTheChildDoesNotReadIsDropped) {
    // The child leaves at once; feeding it must not kill the runner with SIGPIPE.
    auto outcome = runner.Run(shell("exit 4", std::string(4'000'000, 'p')));
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.FailureText(), "exit status 4");

    // Reads a little, then closes its input and goes on writing.
    outcome = runner.Run(shell("head -c 3; exec 0<&-; echo done >&2", std::string(2'000'000, 'q')));
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(outcome.out, "qqq");
    EXPECT_EQ(outcome.err, "done\n");
}

TEST_F(ProcessRunnerTest, OutputCanBeDiscarded) {
    auto launch = shell("echo to-out; echo to-err >&2");
    launch.out = OutputTarget::Discard();
    auto outcome = runner.Run(launch);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "to-err\n");

    launch.out = OutputTarget::Capture();
    launch.err = OutputTarget::Discard();
    outcome = runner.Run(launch);
    EXPECT_EQ(outcome.out, "to-out\n");
    EXPECT_EQ(outcome.err, "");
}

TEST_F(ProcessRunnerTest, OutputIntoAnExistingFileTruncatesAndKeepsItsPermissions) {
    auto file = dir.Write("out.txt", "old content that is longer than the new one\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    auto launch = shell("printf new; printf err >&2");
    launch.out = OutputTarget::IntoFile(file.string());
    auto outcome = runner.Run(launch);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "err");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Both streams into one file: neither overwrites the other.
    launch = shell("printf 1; printf 2 >&2; printf 3");
    launch.out = OutputTarget::IntoFile(file.string());
    launch.err = OutputTarget::IntoFile(file.string());
    outcome = runner.Run(launch);
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(readFile(file), "123");
}

TEST_F(ProcessRunnerTest, AMissingOutputFileIsNotCreatedAndNothingRuns) {
    auto target = dir.Path() / "absent.txt";
    auto marker = dir.Path() / "ran";
    auto launch = shell("touch '" + marker.string() + "'");
    launch.err = OutputTarget::IntoFile(target.string());
    auto outcome = runner.Run(launch);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(outcome.FailureText(), "cannot open \"" + target.string() + "\": No such file or directory");
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessRunnerTest, ChildSeesTheParentsEnvironmentAndOnlyItsStandardDescriptors) {
    ::setenv("QUENDA_RUNNER_TEST_VALUE", "inherited value", 1);
    // Opened without close-on-exec, as a careless library might.
    int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    auto outcome = runner.Run(shell("printf '%s|' \"$QUENDA_RUNNER_TEST_VALUE\"; ls /proc/self/fd | sort -n | tr '\\n' ' '"));
    ::close(leaky);
    ::unsetenv("QUENDA_RUNNER_TEST_VALUE");
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    // 0-2 and the descriptor ls opens to read the directory: nothing of the parent's leaks in.
    EXPECT_EQ(outcome.out, "inherited value|0 1 2 3 ");
}

TEST_F(ProcessRunnerTest, WithheldVariablesNeverReachTheChildsEnvironment) {
    static constexpr std::string_view Withheld[] = {"AZURE_ADMIN_LOGIN_PASSWORD", "PFX_CERTIFICATE_PASSWORD",
                                                    "PFX_CERTIFICATE_BASE64", "VRX.KEY"};
    WithholdFromChildren(Withheld);
    for (const char* name : {"AZURE_ADMIN_LOGIN_PASSWORD", "PFX_CERTIFICATE_PASSWORD", "PFX_CERTIFICATE_BASE64",
                             "VRX.KEY"}) {
        ::setenv(name, "hunter2", 1);
    }
    ::setenv("AZURE_ADMIN_LOGIN_NAME", "admin@example.com", 1);
    ProcessLaunch launch;
    launch.program = "env";
    auto outcome = runner.Run(launch);
    WithholdFromChildren({});
    for (const char* name : {"AZURE_ADMIN_LOGIN_PASSWORD", "PFX_CERTIFICATE_PASSWORD", "PFX_CERTIFICATE_BASE64",
                             "VRX.KEY", "AZURE_ADMIN_LOGIN_NAME"}) {
        ::unsetenv(name);
    }
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(outcome.out.find("hunter2"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("AZURE_ADMIN_LOGIN_NAME=admin@example.com\n"), std::string::npos)
        << "other settings pass";
}

TEST_F(ProcessRunnerTest, SettingsOfTheLaunchReplaceTheParentsVariables) {
    ::setenv("QUENDA_RUNNER_TEST_VALUE", "inherited value", 1);
    ProcessLaunch launch = shell("env | grep '^QUENDA_RUNNER_TEST_' | sort");
    launch.environment = {"QUENDA_RUNNER_TEST_VALUE=set value", "QUENDA_RUNNER_TEST_NEW=new"};
    auto outcome = runner.Run(launch);
    ::unsetenv("QUENDA_RUNNER_TEST_VALUE");
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    // Once each: the parent's variable of the same name is left out, not shadowed.
    EXPECT_EQ(outcome.out, "QUENDA_RUNNER_TEST_NEW=new\nQUENDA_RUNNER_TEST_VALUE=set value\n");
}

TEST_F(ProcessRunnerTest, ChildRunsInItsOwnProcessGroup) {
    // Field 5 of /proc/<pid>/stat is the process group.
    auto outcome = runner.Run(shell("cut -d' ' -f5 /proc/$$/stat; echo $$"));
    ASSERT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    std::istringstream lines(outcome.out);
    std::string pgid, pid;
    std::getline(lines, pgid);
    std::getline(lines, pid);
    EXPECT_EQ(pgid, pid);
    EXPECT_NE(pgid, std::to_string(::getpgrp()));
}

TEST_F(ProcessRunnerTest, InterruptWhileRunningStopsAndReapsTheChild) {
    auto pidFile = dir.Write("pid", "");
    // The output first: once the pid file is there, the interrupt may come at any moment.
    auto launch = shell("echo partial; echo $$ > '" + pidFile.string() + "'; exec sleep 30");
    pid_t childPid = -1;
    std::thread interrupter([&] {
        childPid = waitForPidFile(pidFile);
        RaiseInterruptForTest(SIGINT);
    });
    auto start = std::chrono::steady_clock::now();
    auto outcome = runner.Run(launch);
    auto took = std::chrono::steady_clock::now() - start;
    interrupter.join();

    ASSERT_GT(childPid, 0);
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(outcome.termSignal, SIGINT);
    EXPECT_EQ(outcome.FailureText(), "signal: interrupt");
    EXPECT_EQ(outcome.out, "partial\n");  // output up to the interrupt is kept
    EXPECT_LT(took, 10s);
    // Reaped by Run: not even a zombie is left of our own child.
    int killed = ::kill(childPid, 0);
    int error = errno;
    EXPECT_EQ(killed, -1);
    EXPECT_EQ(error, ESRCH);
}

// The main thread ending the process while another thread's run waits for its child: the
// child is ended and reaped first, or it would outlive quenda in its own process group.
TEST_F(ProcessRunnerTest, ChildrenOfOtherThreadsAreEndedBeforeTheProcessEnds) {
    auto pidFile = dir.Write("pid", "");
    auto launch = shell("echo $$ > '" + pidFile.string() + "'; exec sleep 30");
    ProcessOutcome outcome;
    std::thread poller([&] { outcome = runner.Run(launch); });
    const pid_t childPid = waitForPidFile(pidFile);

    EndRunningChildren();
    poller.join();
    // The process is ending: nothing starts any more.
    const ProcessOutcome late = runner.Run(shell("exit 0"));
    AllowChildStartsAgainForTest();

    ASSERT_GT(childPid, 0);
    EXPECT_EQ(outcome.termSignal, SIGTERM);
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_TRUE(::kill(childPid, 0) == -1 && errno == ESRCH);
    EXPECT_FALSE(late.started);
    EXPECT_EQ(late.startError, "quenda is ending");
}

TEST_F(ProcessRunnerTest, ChildIgnoringTheInterruptIsKilledWithItsGroup) {
    testing::FakeClock clock;
    auto pidFile = dir.Write("pid", "");
    // The shell and its background sleep both ignore SIGTERM, so only the grace period's SIGKILL ends them.
    auto launch = shell("trap '' TERM; sleep 30 & echo $! > '" + pidFile.string() + "'; wait");
    pid_t sleeperPid = -1;
    bool graceStarted = false;
    bool killedTooSoon = true;
    std::thread interrupter([&] {
        sleeperPid = waitForPidFile(pidFile);
        RaiseInterruptForTest(SIGTERM);
        // The grace period starts with the forwarded signal and lasts three seconds.
        graceStarted = clock.WaitForPendingAlarms(1);
        clock.Advance(2999ms);
        killedTooSoon = clock.PendingAlarms() != 1;
        clock.Advance(1ms);
    });
    auto start = std::chrono::steady_clock::now();
    auto outcome = runner.Run(launch);
    auto took = std::chrono::steady_clock::now() - start;
    interrupter.join();

    ASSERT_GT(sleeperPid, 0);
    EXPECT_TRUE(graceStarted);
    EXPECT_FALSE(killedTooSoon);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(outcome.termSignal, SIGKILL);
    EXPECT_LT(took, 15s);
    EXPECT_TRUE(processGone(sleeperPid));
}

// The deadline ends a hung child as an interrupt would: SIGTERM to its group, then SIGKILL once
// the grace is over, and the run comes back with what the child wrote before.
TEST_F(ProcessRunnerTest, AChildPastItsDeadlineIsEndedAndReaped) {
    struct Case {
        std::string name;
        std::string script;  // writes the pid of the process that must be gone, then hangs
        bool ignoresTerm;
        int wantSignal;
    };
    const Case cases[] = {
        {"ends on SIGTERM", "echo partial; echo $$ > '{pid}'; exec sleep 30", false, SIGTERM},
        {"ignores SIGTERM", "trap '' TERM; echo partial; sleep 30 & echo $! > '{pid}'; wait", true, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeClock clock;
        auto pidFile = dir.Write("pid-" + std::to_string(&c - cases), "");
        std::string script = c.script;
        script.replace(script.find("{pid}"), 5, pidFile.string());
        ProcessLaunch launch = shell(script);
        launch.deadline = clock.SetAlarm(std::chrono::minutes(2));
        pid_t hungPid = -1;
        bool endedTooSoon = false;
        std::thread stepper([&] {
            hungPid = waitForPidFile(pidFile);
            clock.Advance(std::chrono::minutes(2) - 1ms);
            endedTooSoon = processGone(hungPid, 20ms);
            clock.Advance(1ms);
            if (!c.ignoresTerm) return;
            // The grace starts with the SIGTERM, and the kill comes with its end.
            if (!clock.WaitForPendingAlarms(1)) return;
            clock.Advance(InterruptGrace - 1ms);
            endedTooSoon = endedTooSoon || processGone(hungPid, 20ms);
            clock.Advance(1ms);
        });
        auto start = std::chrono::steady_clock::now();
        auto outcome = runner.Run(launch);
        auto took = std::chrono::steady_clock::now() - start;
        stepper.join();

        ASSERT_GT(hungPid, 0);
        EXPECT_FALSE(endedTooSoon);
        EXPECT_TRUE(outcome.timedOut);
        EXPECT_FALSE(outcome.interrupted);
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_EQ(outcome.termSignal, c.wantSignal);
        EXPECT_EQ(outcome.FailureText(), "stopped at its deadline");
        EXPECT_EQ(outcome.out, "partial\n");
        EXPECT_LT(took, 15s);
        EXPECT_TRUE(processGone(hungPid));
    }
}

// The one run on the real clock: a deadline a few milliseconds off ends a child that sleeps.
TEST_F(ProcessRunnerTest, ARealDeadlineEndsASleepingChild) {
    ProcessLaunch launch = shell("exec sleep 30");
    launch.deadline = CurrentClock().SetAlarm(50ms);
    auto start = std::chrono::steady_clock::now();
    auto outcome = runner.Run(launch);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_EQ(outcome.termSignal, SIGTERM);
}

TEST_F(ProcessRunnerTest, ADeadlineThatHasPassedStartsNothing) {
    testing::FakeClock clock;
    auto marker = dir.Path() / "ran";
    ProcessLaunch launch = shell("touch '" + marker.string() + "'");
    launch.deadline = clock.SetAlarm(0ms);
    auto outcome = runner.Run(launch);
    EXPECT_FALSE(outcome.started);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_FALSE(outcome.FailureText().empty());
    EXPECT_FALSE(fs::exists(marker));
}

// Standard output is kept up to the launch's cap; a child that writes past it is stopped (its
// pipe closed, SIGTERM, SIGKILL after the grace for one that ignores both) and the run fails.
TEST_F(ProcessRunnerTest, StandardOutputPastTheCapEndsTheChild) {
    struct Case {
        std::string name;
        std::string script;
        size_t cap;
        bool wantTooLarge;
    };
    const Case cases[] = {
        {"exactly the cap", "head -c 1000 /dev/zero", 1000, false},
        {"one byte over", "head -c 1001 /dev/zero", 1000, true},
        {"without end", "exec cat /dev/zero", 1000, true},
        {"without end, the default cap", "exec cat /dev/zero", MaxOutputBytes, true},
        {"without end, deaf to SIGTERM and SIGPIPE", "trap '' TERM PIPE; while :; do echo y; done", 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeClock clock;
        ProcessLaunch launch = shell(c.script);
        launch.maxOutputBytes = c.cap;
        // Only the deaf writer waits for the grace to run out.
        std::thread stepper;
        if (c.name.find("deaf") != std::string::npos) {
            stepper = std::thread([&clock] {
                if (clock.WaitForPendingAlarms(1)) clock.Advance(InterruptGrace);
            });
        }
        auto outcome = runner.Run(launch);
        if (stepper.joinable()) stepper.join();

        EXPECT_EQ(outcome.outputTooLarge, c.wantTooLarge);
        EXPECT_EQ(outcome.Succeeded(), !c.wantTooLarge) << outcome.FailureText();
        EXPECT_EQ(outcome.out.size(), c.cap);
        // The room kept for it stays near the cap, whatever the child wrote.
        EXPECT_LE(outcome.out.capacity(), c.cap + 64 * 1024);
        if (c.wantTooLarge) {
            EXPECT_EQ(outcome.FailureText(), "standard output larger than " + std::to_string(c.cap) + " bytes");
        }
    }
}

// A program that leaves a background process holding its standard output (as `az` may) must
// not hold up the caller: once the child itself has ended, its pipes get a short grace.
TEST_F(ProcessRunnerTest, DescendantHoldingTheOutputOpenIsNotWaitedForAfterTheChildEnds) {
    testing::FakeClock clock;
    auto pidFile = dir.Write("pid", "");
    auto launch = shell("sleep 30 & echo $! > '" + pidFile.string() + "'; echo done; echo warn >&2");
    pid_t sleeperPid = -1;
    bool graceStarted = false;
    bool gaveUpTooSoon = true;
    std::thread stepper([&] {
        sleeperPid = waitForPidFile(pidFile);
        graceStarted = clock.WaitForPendingAlarms(1);
        clock.Advance(249ms);
        gaveUpTooSoon = clock.PendingAlarms() != 1;
        clock.Advance(1ms);
        // Without a grace, Run waits for the sleeper: end it so the test ends.
        if (!graceStarted && sleeperPid > 0) ::kill(sleeperPid, SIGKILL);
    });
    auto outcome = runner.Run(launch);
    stepper.join();

    EXPECT_TRUE(graceStarted);
    EXPECT_FALSE(gaveUpTooSoon);
    EXPECT_TRUE(outcome.Succeeded()) << outcome.FailureText();
    EXPECT_EQ(outcome.out, "done\n");  // what was read is kept
    EXPECT_EQ(outcome.err, "warn\n");
    if (sleeperPid > 0) ::kill(sleeperPid, SIGKILL);
}

TEST_F(ProcessRunnerTest, InterruptBeforeTheStartRunsNothing) {
    auto marker = dir.Path() / "ran";
    RaiseInterruptForTest(SIGTERM);
    auto outcome = runner.Run(shell("touch '" + marker.string() + "'"));
    EXPECT_FALSE(outcome.started);
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_EQ(outcome.startError, "interrupted");
    EXPECT_EQ(outcome.FailureText(), "interrupted");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(ProcessRunnerTest, NoDescriptorLeaksOnAnyPath) {
    (void)InterruptFd();  // made once per process, on first use
    auto readonly = dir.Write("readonly.txt", "x");
    fs::permissions(readonly, fs::perms::owner_read);
    const size_t before = openDescriptors();

    (void)runner.Run(shell("cat; echo err >&2", "some input"));
    ProcessLaunch missing;
    missing.program = "quenda-no-such-program";
    (void)runner.Run(missing);
    auto intoFile = shell("echo x");
    intoFile.out = OutputTarget::IntoFile((dir.Path() / "absent").string());
    (void)runner.Run(intoFile);
    auto discard = shell("echo x", "in");
    discard.out = OutputTarget::Discard();
    discard.err = OutputTarget::Discard();
    (void)runner.Run(discard);
    RaiseInterruptForTest(SIGINT);
    (void)runner.Run(shell("true"));
    resetInterruptForTest();

    EXPECT_EQ(openDescriptors(), before);
}

TEST(ProcessOutcomeTest, AWatchErrorIsTheFailureHoweverTheChildEnded) {
    // The runner kills the child when it cannot follow it; the signal alone would hide why.
    for (int signal : {0, SIGKILL}) {
        SCOPED_TRACE(signal);
        ProcessOutcome outcome;
        outcome.started = true;
        outcome.exitCode = signal == 0 ? 0 : -1;
        outcome.termSignal = signal;
        outcome.watchError = "cannot watch the child: Invalid argument";
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_EQ(outcome.FailureText(), "cannot watch the child: Invalid argument");
    }
}

class RecordingRunner : public ProcessRunner {
public:
    ProcessOutcome Run(const ProcessLaunch& launch) override {
        programs.push_back(launch.program);
        ProcessOutcome outcome;
        outcome.started = true;
        outcome.exitCode = 0;
        outcome.out = "fake";
        return outcome;
    }
    std::vector<std::string> programs;
};

TEST(ProcessRunnerSeam, TestRunnerReplacesTheRealOneUntilCleared) {
    RecordingRunner fake;
    SetProcessRunnerForTest(&fake);
    ProcessLaunch launch;
    launch.program = "az";
    auto outcome = CurrentProcessRunner().Run(launch);
    SetProcessRunnerForTest(nullptr);
    EXPECT_EQ(outcome.out, "fake");
    EXPECT_EQ(fake.programs, std::vector<std::string>{"az"});

    auto real = CurrentProcessRunner().Run(shell("printf real"));
    EXPECT_EQ(real.out, "real");
    EXPECT_EQ(fake.programs.size(), 1u);
}

TEST(ProcessRunnerSeam, ScriptedRunnerAnswersTwoThreadsByPatternThenInOrder) {
    auto az = [](std::vector<std::string> args) {
        ProcessLaunch launch;
        launch.program = "az";
        launch.args = std::move(args);
        return launch;
    };
    testing::ScriptedRunner runner({testing::Exited(0, "first"), testing::Exited(0, "second")});
    runner.AnswerWhen({"deployment", "operation"}, testing::Exited(0, "running"));
    runner.AnswerWhen({"group", "exists"}, testing::Exited(0, "true"), 1);

    // A second thread polls while the main thread goes through its own rows.
    std::vector<std::string> polled;
    std::thread watcher([&] {
        for (int i = 0; i < 50; ++i) polled.push_back(CurrentProcessRunner().Run(az({"deployment", "operation", "list"})).out);
    });
    EXPECT_EQ(CurrentProcessRunner().Run(az({"group", "exists", "-n", "rg"})).out, "true");
    EXPECT_EQ(CurrentProcessRunner().Run(az({"group", "exists", "-n", "rg"})).out, "first") << "the rule was used up";
    EXPECT_EQ(CurrentProcessRunner().Run(az({"deployment"})).out, "second") << "a shorter list is no match";
    watcher.join();

    EXPECT_EQ(polled, std::vector<std::string>(50, "running"));
    EXPECT_EQ(runner.Calls().size(), 53u);
    EXPECT_EQ(runner.AnswersLeft(), 0u);
}

}  // namespace
}  // namespace quenda
