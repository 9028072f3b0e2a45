#include "renew_cert/new_certificate.hpp"

#include "cert/cert_steps.hpp"
#include "cert/pfx_reading.hpp"
#include "cert/ssl_cert_generator.hpp"
#include "core/interrupt.hpp"
#include "base/file_text.hpp"

#include <utility>

namespace quenda {
namespace {

[[nodiscard]] Result<NewCertificate> madeWith(SSLCertGenerator& generator) {
    for (const CertStep& step : CertSteps()) {
        Result<> done = (generator.*step.run)();
        // A step whose openssl was stopped by the interrupt failed because of it.
        if (InterruptRequested()) return Fail("interrupted");
        if (!done) return Fail(Error::Wrap(step.context, std::move(done).error()));
    }
    NewCertificate made;
    made.pfxBase64 = TRY(generator.OutputBase64());
    const std::string bundle = TRY(ReadFileText(generator.PFX));
    // Read back below the generator's own private directory, which goes with everything in it.
    auto contents = ReadPfx(bundle, generator.Password, generator.TmpDirectory);
    if (InterruptRequested()) return Fail("interrupted");
    if (!contents) return Fail("the new PFX cannot be read back: " + contents.error().message);
    made.thumbprint = std::move(contents->thumbprint);
    made.notAfter = contents->notAfter;
    return made;
}

}  // namespace

Result<NewCertificate> MakeNewCertificate(std::int64_t days, const std::string& domain, const std::string& password,
                                          const std::string& workRoot) {
    SSLCertGenerator generator(days, domain, password, workRoot);
    Result<NewCertificate> made = madeWith(generator);
    if (auto removed = generator.CleanUp(); !removed) {
        return Fail(Error::Wrap("the working files of the new certificate cannot be removed", std::move(removed).error()));
    }
    return made;
}

}  // namespace quenda
