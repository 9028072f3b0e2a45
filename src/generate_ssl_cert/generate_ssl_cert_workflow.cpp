#include "generate_ssl_cert/generate_ssl_cert_workflow.hpp"

#include "cert/cert_steps.hpp"
#include "core/interrupt.hpp"
#include "core/main_logger.hpp"
#include "core/std_streams.hpp"
#include "base/errno_text.hpp"

#include <string>
#include <utility>

namespace quenda {
namespace {

[[nodiscard]] int stopInterrupted(SSLCertGenerator& generator) {
    (void)generator.CleanUp();
    MainLoggerInstance().Error("interrupted");
    return 1;
}

}  // namespace

int RunCertWorkflow(SSLCertGenerator& generator, int outFd) {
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
        WriteStderr("Failed to write to standard output, " + ErrnoText(error) + "\n");
        failed = true;
    }
    return failed ? 1 : 0;
}

}  // namespace quenda
