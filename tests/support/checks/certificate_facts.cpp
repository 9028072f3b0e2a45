#include "support/checks/certificate_facts.hpp"

#include "core/process_runner.hpp"

#include <ctime>
#include <stdexcept>
#include <vector>

namespace quenda::testing {

namespace {

// The value after '=' of openssl's one line "<label>=<value>".
std::string opensslValue(const std::string& certificateFile, const std::string& option) {
    ProcessLaunch launch;
    launch.program = "openssl";
    launch.args = {"x509", "-noout", option, "-in", certificateFile};
    if (option == "-fingerprint") launch.args.insert(launch.args.begin() + 3, "-sha1");
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (!outcome.Succeeded()) throw std::runtime_error("openssl x509 failed: " + outcome.FailureText() + " " + outcome.err);
    std::string line = outcome.out.substr(0, outcome.out.find('\n'));
    auto equals = line.find('=');
    if (equals == std::string::npos) throw std::runtime_error("openssl x509 printed no value: " + line);
    return line.substr(equals + 1);
}

}  // namespace

std::string OpensslSha1Thumbprint(const std::string& certificateFile) {
    std::string thumbprint;
    for (char c : opensslValue(certificateFile, "-fingerprint")) {
        if (c != ':') thumbprint += c;
    }
    return thumbprint;
}

std::chrono::system_clock::time_point OpensslNotAfter(const std::string& certificateFile) {
    const std::string text = opensslValue(certificateFile, "-enddate");
    std::tm parts{};
    if (::strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &parts) == nullptr) {
        throw std::runtime_error("openssl x509 printed an end date that cannot be read: " + text);
    }
    return std::chrono::system_clock::from_time_t(::timegm(&parts));
}

}  // namespace quenda::testing
