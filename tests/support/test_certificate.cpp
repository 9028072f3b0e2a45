#include "support/test_certificate.hpp"

#include "core/process_runner.hpp"

#include <stdexcept>

namespace quenda::testing {

TestCertificate MakeLoopbackCertificate(const std::filesystem::path& directory) {
    TestCertificate made{(directory / "loopback.crt").string(), (directory / "loopback.key").string()};
    ProcessLaunch launch{"openssl",
                         {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                          "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", made.keyFile, "-out",
                          made.certificateFile},
                         ""};
    ProcessOutcome outcome = CurrentProcessRunner().Run(launch);
    if (!outcome.Succeeded()) throw std::runtime_error("openssl req failed: " + outcome.FailureText() + " " + outcome.err);
    return made;
}

}  // namespace quenda::testing
