#pragma once
// The managed domain of today's API versions, as each `az resource show` finds it: deploying
// for a number of shows, then running (or failed, on demand), updating for a number of shows
// after a certificate upload, then running with the new certificate (or, for one refused as its
// update ends, the old). What only the sandbox needs to know (the shows left, the prerequisites
// it missed, the certificate's facts) is kept in the resource's member "sandbox", which no
// answer shows.

#include "az/call.hpp"
#include "az/domain_certificate.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace quenda::sandbox {

// A managed domain that a deployment has just made: its bookkeeping, and its properties as a
// look at it before its first show finds them. certificate: the deployment's PFX, when it opened.
[[nodiscard]] nlohmann::json NewManagedDomain(Call& call, const nlohmann::json& deployment,
                                              const std::optional<CertificateFacts>& certificate);

// One show of a resource: a managed domain takes its next step (an uploaded certificate may
// become the one served) and its properties are brought up to date; the answer without the
// bookkeeping. Other resources are shown as they are.
[[nodiscard]] Result<nlohmann::json> ShowResource(nlohmann::json& resource);

// A resource as a list (or the answer to an upload) shows it: as its last step left it, without
// the bookkeeping.
[[nodiscard]] nlohmann::json ListedResource(const nlohmann::json& resource);

// Whether the resource is a managed domain that takes certificate uploads (one of today's).
[[nodiscard]] bool TakesCertificateUploads(const nlohmann::json& resource);

// Whether an update of the managed domain (an upload's, or one made elsewhere) still runs.
[[nodiscard]] bool UpdateUnderWay(const nlohmann::json& resource);

// An accepted upload: the domain updates for the steered number of shows, then reports this
// certificate, whose PEM the caller has put in its pending file (state_files.hpp). The body's
// ldaps and externalAccess, where it gave them, are kept.
void StartCertificateUpdate(nlohmann::json& resource, const CertificateFacts& certificate,
                            const nlohmann::json& ldapsSettings);

// An upload taken and refused as its update ends: the domain updates for the steered number of
// shows, then is back where it was, its certificate and settings unchanged.
void StartRefusedUpdate(nlohmann::json& resource);

// The answer to an upload Azure took, as its update begins.
[[nodiscard]] nlohmann::json UpdateAnswer(const nlohmann::json& resource);

}  // namespace quenda::sandbox
