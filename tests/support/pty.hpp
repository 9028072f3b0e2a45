#pragma once
// A pseudo-terminal for tests of terminal behaviour: the test plays the user at the master
// side, the code under test (or a child process) sits at the slave side.

#include "base/unique_fd.hpp"

#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quenda::testing {

// Owns both ends of one pty pair (openpty); the destructor closes them. Everything read from
// the master is also kept in Transcript(). Every wait is bounded.
class PseudoTerminal {
public:
    PseudoTerminal();  // throws std::runtime_error when no pty can be had

    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    [[nodiscard]] int Master() const { return master_.get(); }
    [[nodiscard]] int Slave() const { return slave_.get(); }
    [[nodiscard]] const std::string& SlaveName() const { return slaveName_; }
    // Closes the test's copy of the slave, so the master sees end of file once a child lets go.
    void CloseSlave() { slave_.reset(); }

    // Types text at the terminal, as a user would.
    void Type(std::string_view text);

    // Reads what the slave side wrote: returns once nothing new came for `quiet`, or after `total`.
    std::string ReadAvailable(std::chrono::milliseconds quiet = std::chrono::milliseconds(200),
                              std::chrono::milliseconds total = std::chrono::seconds(5));
    // Reads until the transcript contains needle (true) or `total` passed / the slave closed (false).
    bool ReadUntil(std::string_view needle, std::chrono::milliseconds total = std::chrono::seconds(5));
    [[nodiscard]] const std::string& Transcript() const { return transcript_; }
    // True once a read found every slave descriptor closed (the program let go of the terminal).
    [[nodiscard]] bool SlaveGone() const { return slaveGone_; }

    // The slave's current settings (through the slave itself, reopened by name if closed).
    [[nodiscard]] termios SlaveSettings() const;
    [[nodiscard]] bool EchoOn() const { return (SlaveSettings().c_lflag & ECHO) != 0; }
    // Waits until the slave's settings satisfy `wanted` (someone at the slave side changed
    // them); false on timeout.
    bool WaitForSettings(const std::function<bool(const termios&)>& wanted,
                         std::chrono::milliseconds total = std::chrono::seconds(5)) const;
    bool WaitForEcho(bool on, std::chrono::milliseconds total = std::chrono::seconds(5)) const;

private:
    // Reads once, waiting up to timeout; false at end of file (the slave side is gone).
    bool readOnce(std::chrono::milliseconds timeout, std::string& got);

    UniqueFd master_;
    UniqueFd slave_;
    std::string slaveName_;
    std::string transcript_;
    bool slaveGone_ = false;
};

struct TerminalRun {
    int exitCode = -1;   // when the program exited
    int termSignal = 0;  // when a signal ended it (SIGKILL after the time limit, too)
    bool timedOut = false;
    std::string output;  // everything the program wrote to the terminal
};

// Runs argv[0] (a path) with env as its whole environment on a fresh pty that is its
// controlling terminal and its standard input, output and error. `interact` talks to it
// through the master while it runs. The program is given `limit` in all and is always reaped.
// How the terminal looks to the program. columns above 0: the terminal reports that width from
// the start (else none: 0 columns). asJob: the program runs as a job of the session, in its own
// foreground process group under a session leader that waits for it (as under a shell), so that
// ctrl-z can stop it; its exit status comes through that leader (128 + N when signal N ended it).
struct TerminalOptions {
    unsigned short columns = 0;
    bool asJob = false;
};
TerminalRun RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::function<void(PseudoTerminal&)>& interact = {},
                          std::chrono::milliseconds limit = std::chrono::seconds(30), TerminalOptions options = {});

}  // namespace quenda::testing
