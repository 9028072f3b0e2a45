#include "az/stateful_az.hpp"

#include "az/call.hpp"
#include "az/command_table.hpp"
#include "az/graph_rest.hpp"
#include "az/sandbox_settings.hpp"
#include "az/sandbox_show.hpp"
#include "az/tenant_state.hpp"
#include "state_files.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <thread>

namespace quenda::sandbox {

namespace {

// The call's line in the sandbox directory's call log: its arguments, and whether it read
// standard input and how many bytes, never what. `az login` is the one row whose contract puts
// a password in the arguments; its value is replaced, so that the log holds no secret and a
// test can still look for any other in it. Appended with one write, so that calls made side
// by side leave whole lines.
void logCall(const std::string& dir, const std::vector<std::string>& args) {
    if (dir.empty()) return;
    nlohmann::json argv = args;
    if (!args.empty() && args[0] == "login") {
        for (std::size_t i = 1; i + 1 < args.size(); ++i) {
            if (args[i] == "-p" || args[i] == "--password") argv[i + 1] = "(the sign-in password)";
        }
    }
    const auto read = Call::StandardInputRead();
    const std::string line =
        nlohmann::json{{"argv", argv}, {"standardInputRead", read.has_value()}, {"standardInputBytes", read.value_or(0)}}
            .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
        "\n";
    const std::string path = SandboxFile(dir, AzCallLogFileName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        std::cerr << "WARNING: the sandbox could not log this call in " << path << "\n";
    }
    ::close(fd);
}

// Whether the row has had its one throttled answer already, noting that it has now.
bool alreadyThrottled(Call& call, const std::string& row) {
    nlohmann::json& rows = call.Doc()["throttledRows"];
    if (!rows.is_array()) rows = nlohmann::json::array();
    for (const auto& done : rows) {
        if (done == row) return true;
    }
    rows.push_back(row);
    call.KeepTenantChanges();
    return false;
}

// Graph's 429 as az passes it on: `az rest` with the reason phrase and the body (azure-cli
// send_raw_request), `az ad` with Graph's message alone. Neither shows Retry-After, which az drops
// ("Microsoft Graph throttling guidance" on learn.microsoft.com for the status).
int answerThrottled(Call& call, bool rest) {
    constexpr const char* Message = "Too many requests are being made: retry after some time.";
    if (auto saved = call.State().Save(); !saved) {
        std::cerr << "ERROR: the sandbox cannot save its tenant: " << saved.error().Text() << "\n";
        return 1;
    }
    if (rest) return FailRest("Too Many Requests", "TooManyRequests", Message);
    return Call::Fail(Message);
}

int answerCall(const std::vector<std::string>& args) {
    // Before the tenant's file is touched, so that calls made side by side wait side by side.
    std::this_thread::sleep_for(CallDelay());
    const std::string dir = SandboxDir();
    if (!args.empty() && (args[0] == "version" || args[0] == "--version")) {
        const char* release = SandboxDialect() == Dialect::Classic ? "2.36.0" : "2.61.0";
        std::cout << nlohmann::json{{"azure-cli", release}, {"azure-cli-core", release},
                                    {"extensions", nlohmann::json::object()}}
                         .dump(2)
                  << "\n";
        return 0;
    }
    if (args.size() >= 2 && args[0] == "sandbox" && args[1] == "rows") {
        for (const auto& row : RowNames()) std::cout << row << "\n";
        return 0;
    }

    const Command* command = FindCommand(args);
    const bool show = args.size() >= 2 && args[0] == "sandbox" && args[1] == "show";
    if (command == nullptr && !show) {
        std::cerr << fmt::format("ERROR: '{}' is misspelled or not recognized by the system.\n", fmt::join(args, " "));
        return ArgumentErrorExit;
    }

    const Dialect dialect = SandboxDialect();
    ParsedFlags parsed;
    if (command != nullptr) {
        parsed = ParseFlags(args, command->words.size(), command->flags);
        if (command->takesWords) {
            std::erase_if(parsed.unrecognized, [&](const std::string& word) {
                if (word.starts_with("-")) return false;
                parsed.words.push_back(word);
                return true;
            });
        }
        const auto& refused = dialect == Dialect::Classic ? command->graphOnly
                              : dialect == Dialect::Graph ? command->classicOnly
                                                          : std::vector<std::string>{};
        for (const auto& flag : refused) {
            if (parsed.Has(flag)) parsed.unrecognized.push_back(flag);
        }
        if (!parsed.unrecognized.empty()) {
            std::cerr << fmt::format("ERROR: unrecognized arguments: {}\n", fmt::join(parsed.unrecognized, " "));
            return ArgumentErrorExit;
        }
        for (const auto& flag : command->required) {
            if (!parsed.Has(flag)) {
                std::cerr << "ERROR: the following arguments are required: " << flag << "\n";
                return ArgumentErrorExit;
            }
        }
        if (command->deprecatedGroup) {
            std::cerr << "WARNING: This command group 'group deployment' is deprecated and will be removed in a future "
                         "release. Use 'deployment group' instead.\n";
        }
    }

    if (dir.empty() || ::access(dir.c_str(), W_OK) != 0) {
        std::cerr << "ERROR: the sandbox directory QUENDA_SANDBOX_DIR='" << dir << "' is not a writable directory\n";
        return 1;
    }
    auto state = TenantState::Open(dir);
    if (!state) {
        std::cerr << "ERROR: the sandbox cannot read its tenant: " << state.error().Text() << "\n";
        return 1;
    }
    const std::string row = command != nullptr ? RowOf(*command, parsed) : std::string();
    Call call(*state, dialect, std::move(parsed));
    if (show) return SandboxShow(call, dir);

    if (RowFailsOnDemand(row)) {
        return Call::Fail(fmt::format("(SandboxFailure) the sandbox was asked to fail the row '{}' "
                                      "(QUENDA_SANDBOX_FAIL)",
                                      row));
    }
    if (RowInterruptsOnDemand(row)) {
        // The administrator presses Ctrl-C while this row is under way: quenda is told, and is
        // expected to stop this call before it has changed anything.
        ::kill(::getppid(), SIGINT);
        for (int i = 0; i < 300; ++i) ::usleep(100 * 1000);
        std::cerr << "ERROR: the sandbox's row '" << row << "' was not stopped after the interrupt\n";
        return 1;
    }
    if (command->needsAccount && state->Doc()["account"].is_null()) {
        std::cerr << "Please run 'az login' to setup account.\n";
        return 1;
    }
    if (RowThrottledOnDemand(row) && !alreadyThrottled(call, row)) return answerThrottled(call, command->words.front() == "rest");
    const int status = command->handler(call);
    if ((status == 0 && command->changesTenant) || call.TenantChangesKept()) {
        if (auto saved = state->Save(); !saved) {
            std::cerr << "ERROR: the sandbox cannot save its tenant: " << saved.error().Text() << "\n";
            return 1;
        }
    }
    return status;
}

}  // namespace

int RunStatefulAz(const std::vector<std::string>& args) {
    const int status = answerCall(args);
    logCall(SandboxDir(), args);
    return status;
}

}  // namespace quenda::sandbox
