#include "support/checks/pfx_probe.hpp"

#include "core/process_runner.hpp"
#include "support/fixtures/process/temp_dir.hpp"

#include <ctime>
#include <regex>
#include <vector>

namespace quenda::testing {

namespace {

ProcessOutcome runOpenssl(std::vector<std::string> args, std::string input) {
    ProcessLaunch launch;
    launch.program = "openssl";
    launch.args = std::move(args);
    launch.input = std::move(input);
    return CurrentProcessRunner().Run(launch);
}

std::time_t parseOpensslTime(const std::string& text) {
    std::tm tm{};
    if (::strptime(text.c_str(), "%b %d %H:%M:%S %Y GMT", &tm) == nullptr) return 0;
    return ::timegm(&tm);
}

std::string failure(const std::string& step, const ProcessOutcome& outcome) {
    return step + ": " + outcome.FailureText() + " " + outcome.err;
}

}  // namespace

PfxProbe ProbePfx(const std::string& base64Line, const std::string& password) {
    PfxProbe report;
    TempDir dir;
    const std::string pfx = (dir.Path() / "out.pfx").string();
    auto decoded = runOpenssl({"base64", "-d", "-A", "-out", pfx}, base64Line);
    if (!decoded.Succeeded()) return report.error = failure("base64 -d", decoded), report;

    auto info = runOpenssl({"pkcs12", "-info", "-noout", "-in", pfx, "-passin", "stdin"}, password + "\n");
    if (!info.Succeeded()) return report.error = failure("pkcs12 -info", info), report;
    report.bagsAndMac = info.out + info.err;
    auto wrong = runOpenssl({"pkcs12", "-info", "-noout", "-in", pfx, "-passin", "stdin"}, password + "x\n");
    report.wrongPasswordRejected = !wrong.Succeeded();

    auto cert = runOpenssl({"pkcs12", "-in", pfx, "-passin", "stdin", "-nokeys", "-clcerts"}, password + "\n");
    if (!cert.Succeeded()) return report.error = failure("pkcs12 -nokeys", cert), report;
    auto details =
        runOpenssl({"x509", "-noout", "-subject", "-ext", "extendedKeyUsage", "-startdate", "-enddate"}, cert.out);
    if (!details.Succeeded()) return report.error = failure("x509", details), report;
    report.certificate = details.out;
    auto text = runOpenssl({"x509", "-text", "-noout"}, cert.out);
    if (!text.Succeeded()) return report.error = failure("x509 -text", text), report;
    report.certificateText = text.out;
    std::smatch start, end;
    if (std::regex_search(details.out, start, std::regex("notBefore=(.*)\n")) &&
        std::regex_search(details.out, end, std::regex("notAfter=(.*)\n"))) {
        report.validitySeconds = parseOpensslTime(end[1]) - parseOpensslTime(start[1]);
    }

    auto key = runOpenssl({"pkcs12", "-in", pfx, "-passin", "stdin", "-nocerts", "-nodes"}, password + "\n");
    if (!key.Succeeded()) return report.error = failure("pkcs12 -nocerts", key), report;
    auto keyText = runOpenssl({"rsa", "-noout", "-text"}, key.out);
    if (!keyText.Succeeded()) return report.error = failure("rsa", keyText), report;
    report.privateKey = keyText.out.substr(0, keyText.out.find('\n'));
    return report;
}

}  // namespace quenda::testing
