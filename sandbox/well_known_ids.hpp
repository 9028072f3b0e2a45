#pragma once
// The ids both simulators know: the simulated tenant's own, fixed so that runs are repeatable
// (the sandbox's az signs in to them, the Graph stand-in puts the tenant's id into the
// synchronization jobs' ids), and Microsoft's, the same in every tenant of the global cloud.

namespace quenda::sandbox {

inline constexpr const char* SandboxSubscriptionId = "5a4db0c5-5b5c-4000-8000-000000000001";
inline constexpr const char* SandboxTenantId = "5a4db0c5-7e7a-4000-8000-000000000002";
// The tenant's second subscription, which the account sees when another managed domain is steered
// into it (QUENDA_SANDBOX_TENANT_DOMAIN).
inline constexpr const char* SandboxSecondSubscriptionId = "5a4db0c5-5b5c-4000-8000-000000000003";

// The application template of non-gallery applications, from which a custom SCIM application is
// made (microsoft-graph-docs-contrib: api-reference/v1.0/api/applicationtemplate-instantiate.md):
// the service principals made from it are the ones whose provisioning offers the "scim" template.
inline constexpr const char* NonGalleryApplicationTemplateId = "8adf8e6e-67b2-4cf2-a259-e3dc5476c621";

// "Domain Controller Services", Microsoft's application whose service principal a managed domain
// needs (entra-docs: docs/identity/domain-services/template-create-instance.md).
inline constexpr const char* DomainControllerServicesAppId = "2565bd9d-da50-47d4-8b85-4c97f669dc36";

}  // namespace quenda::sandbox
