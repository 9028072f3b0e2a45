#include "cert/cert_steps.hpp"

namespace quenda {
namespace {

constexpr CertStep Steps[] = {
    {&SSLCertGenerator::CreateTempFile, "failed in creating temp file"},
    {&SSLCertGenerator::GeneratePrivateKey, "failed in creating private key"},
    {&SSLCertGenerator::GeneratePublicKey, "failed in creating public key"},
    {&SSLCertGenerator::GeneratePFX, "failed in generating PFX"},
    {&SSLCertGenerator::ConvertToBase64, "failed in converting to base64"},
};

}  // namespace

std::span<const CertStep> CertSteps() { return Steps; }

}  // namespace quenda
