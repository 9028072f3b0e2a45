#include "generate_ssl_cert/generate_ssl_cert_workflow.hpp"

#include "cert/cert_steps.hpp"
#include "cert/certificate_days.hpp"
#include "config/config_store.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/std_streams.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace quenda {
namespace {

// Every line is written by the run itself: what is left to end with is the status.
[[nodiscard]] std::unexpected<EarlyEnd> failedRun() { return std::unexpected(EarlyEnd::ExitStatus(1)); }

// Like a failed step's, the interrupt's line is an error line that the run writes itself.
[[nodiscard]] std::unexpected<EarlyEnd> stopInterrupted(SSLCertGenerator& generator) {
    (void)generator.CleanUp();
    MainLoggerInstance().Error("interrupted");
    return failedRun();
}

}  // namespace

WorkflowEnd RunGenerateSslCert() {
    const ConfigStore& config = ConfigStoreInstance();
    const std::int64_t days = config.GetInt("PFX_CERTIFICATE_EXPIRY_DAYS");
    SSLCertGenerator generator(days, config.GetString("DOMAIN_NAME"), config.GetString("PFX_CERTIFICATE_PASSWORD"));
    WorkflowEnd ended = RunCertSteps(generator, STDOUT_FILENO);
    // openssl's reason for refusing the days is discarded with the step's error output, which
    // leaves "exit status 1" as all the user learns; what quenda knows of it goes on standard
    // error, apart from the PFX line a script reads.
    if (!ended && !InterruptRequested()) {
        if (auto refusal = CertificateDaysRefusal(days, std::chrono::system_clock::now())) {
            PlainLoggerInstance().Print(
                "hint: PFX_CERTIFICATE_EXPIRY_DAYS " +
                CertificateDaysGiven(config.GetString("PFX_CERTIFICATE_EXPIRY_DAYS"), days) + ": " + *refusal +
                "; give a whole number of days, such as 365");
        }
    }
    return ended;
}

// Each failed step is logged and the run goes on, so the user sees every failure at once; the
// exit status still tells a script that no certificate came out.
WorkflowEnd RunCertSteps(SSLCertGenerator& generator, int outFd) {
    bool failed = false;
    for (const CertStep& step : CertSteps()) {
        if (InterruptRequested()) return stopInterrupted(generator);
        Result<> result = (generator.*step.run)();
        // A step whose openssl was stopped by the interrupt failed because of it: the one
        // "interrupted" line says so better than the step's own error.
        if (InterruptRequested()) return stopInterrupted(generator);
        if (!result) {
            failed = true;
            MainLoggerInstance().Error(Error::Wrap(step.context, std::move(result).error()).Text());
        }
    }

    Result<std::string> base64 = generator.OutputBase64();
    if (InterruptRequested()) return stopInterrupted(generator);
    (void)generator.CleanUp();

    std::string lines;
    if (!base64) {
        failed = true;
        lines = base64.error().Text() + "\n\n";
    } else {
        lines = *base64 + "\n";
    }
    if (int error = WriteAll(outFd, lines); error != 0) {
        // The certificate is gone with the working directory: the user must learn why nothing came.
        ReportStdoutWriteFailure(error);
        failed = true;
    }
    if (failed) return failedRun();
    return {};
}

}  // namespace quenda
