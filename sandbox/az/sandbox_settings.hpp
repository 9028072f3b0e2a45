#pragma once
// The environment that steers the stateful az, read once per call where it matters, so that a
// test or the demo sets a variable for one call without touching the tenant:
//
//   QUENDA_SANDBOX_DIR            the directory holding the tenant (required)
//   QUENDA_SANDBOX_DIALECT        both (default), classic or graph: which releases it answers as.
//                                 classic and graph refuse the other's forms as the real releases
//                                 do (exit 2, "unrecognized arguments"); graph also answers as
//                                 today's Azure does: --display-name matches by prefix, a managed
//                                 domain needs the Microsoft.AAD provider registered, the Domain
//                                 Controller Services service principal and the "AAD DC
//                                 Administrators" group (a deployment makes none of them, and a
//                                 domain without the last two is left unhealthy), the domain
//                                 reports its address in replicaSets[], and current releases'
//                                 WARNING lines go to standard error. both keeps the classic
//                                 answers, with the commands only current releases have.
//   QUENDA_SANDBOX_FAIL           comma-separated row names that fail on demand (exit 1 and an
//                                 ERROR line); `az sandbox rows` lists the names
//   QUENDA_SANDBOX_INTERRUPT      comma-separated row names during which the calling process
//                                 gets SIGINT, as from a Ctrl-C; the call then waits to be
//                                 stopped and changes nothing
//   QUENDA_SANDBOX_PASSWORD       when set, the only password `az login` accepts
//   QUENDA_SANDBOX_DISPLAY_NAME   the display name of users that sign in (default: made from the
//                                 sign-in name, "ada.admin@..." -> "Ada Admin")
//   QUENDA_SANDBOX_RUNNING_POLLS  how many operation lists report a new deployment Running
//                                 before it ends (default 3)
//   QUENDA_SANDBOX_DEPLOYMENT     "fail" makes new deployments end Failed instead of Succeeded
//   QUENDA_SANDBOX_LDAPS_ADDRESS  the managed domain's external secure-LDAP address
//                                 (default 20.50.0.4), read at every show of the domain, so
//                                 that a change between runs is an address that moved
//
// The managed domain as the graph dialect shows it (`az resource show`), each show a step:
//   QUENDA_SANDBOX_DOMAIN_READY_SHOWS  how many shows of a newly deployed domain report it
//                                 still deploying, before it runs (default 0: running at once)
//   QUENDA_SANDBOX_DOMAIN         "fail": every show reports the domain failed, with a
//                                 critical health alert and no address
//   QUENDA_SANDBOX_HEALTH         "warning" or "critical": a running domain reports a health
//                                 alert of that severity; "network": the network alert of
//                                 Microsoft's example (AADDS104), whose severity is the text "2"
//   QUENDA_SANDBOX_HEALTH_SEVERITY  the steered alert's severity member, written as this JSON
//                                 value (2, "3", "Informational"); text that is no JSON is
//                                 written as a string. Unset: the alert's own
//   QUENDA_SANDBOX_REPLICA_SET    "failed" or "tearing-down": a running domain's replica set
//                                 reports the service status "Failed" or "TearingDown", with no
//                                 address; its provisioning state stays "Succeeded"
//   QUENDA_SANDBOX_HEALTH_MONITORS  "current" or "stale": a running domain's replica set reports
//                                 the backup and synchronization monitors, last run an hour and
//                                 a day ago, or 20 and 5 days ago. Unset: none, as right after
//                                 the deployment
//   QUENDA_SANDBOX_CERT_DAYS_LEFT days from now to the certificate's end as the domain reports
//                                 it (negative: already past); unset: the certificate's own
//   QUENDA_SANDBOX_CERT_END      "no-zone": the certificate's end is written without its "Z"
//                                 ("2027-01-20T09:12:44"), as some Azure services write times
//   QUENDA_SANDBOX_UPDATE_SHOWS   how many shows after an accepted certificate upload report
//                                 the domain updating, with its old certificate (default 1)
//   QUENDA_SANDBOX_UPLOAD         "refuse": every certificate upload is one Azure cannot use,
//                                 refused (400 at once, unless QUENDA_SANDBOX_CERT_REFUSAL says
//                                 later), the old one kept
//   QUENDA_SANDBOX_CERT_REFUSAL   "later": a certificate Azure cannot use (a PFX that does not
//                                 open, or any with QUENDA_SANDBOX_UPLOAD=refuse) is taken as
//                                 Azure takes one, the answer in the provisioning state
//                                 "Accepted", and refused when its update ends: updating for
//                                 QUENDA_SANDBOX_UPDATE_SHOWS shows, then back at "Succeeded"
//                                 with the old certificate (Azure/azure-powershell issue 18075:
//                                 the PATCH answered 202, the operation failed with "The
//                                 certificate or password provided for LDAPs is invalid.").
//                                 Unset: refused at once with 400, the sandbox's shortcut
//   QUENDA_SANDBOX_UPDATE_CONFLICT "1": while an update of the managed domain runs, a PATCH is
//                                 refused with 409 as ARM refuses a change of a resource whose
//                                 provisioning state is not terminal (RequestConflict,
//                                 MicrosoftLearning/AZ-140-Configuring-and-Operating-Microsoft-
//                                 Azure-Virtual-Desktop issue 112). Unset: an upload during an
//                                 update replaces the one pending
//   QUENDA_SANDBOX_CONCURRENT_UPDATE "1": each show that finds the managed domain at rest starts,
//                                 once it has answered, a change made elsewhere (another
//                                 administrator's, between quenda's look and its own change),
//                                 which runs for QUENDA_SANDBOX_UPDATE_SHOWS shows and leaves
//                                 the certificate as it is
//   QUENDA_SANDBOX_LAG_READS      how many reads a new application, service principal or group is
//                                 unseen by (default 0): a call that addresses it by id answers
//                                 404 as Graph does, a list leaves it out, each counting one
//                                 (directory_lag.hpp)
//   QUENDA_SANDBOX_INSTANTIATE    "not-found": the instantiation of the non-gallery application
//                                 template makes the application and its service principal and
//                                 answers 404 all the same, as Graph has been seen to
//                                 (hashicorp/terraform-provider-azuread PR 1406, manicminer/hamilton
//                                 PR 283)
//   QUENDA_SANDBOX_THROTTLE       comma-separated row names whose first call answers 429, as az
//                                 prints Graph's throttling (without Retry-After, which az drops)
//   QUENDA_SANDBOX_DELAY_MS       milliseconds every call waits before it starts (default 0), as
//                                 a real az spends about a second starting up; for the benchmark
//                                 of work that runs az calls side by side
//
// Limits and states that a deployment meets late, as today's Azure has them (graph and both):
//   QUENDA_SANDBOX_TENANT_DOMAIN  a managed domain of that name elsewhere in the tenant: in a
//                                 second subscription that `az account list` then names. A tenant
//                                 has one managed domain (entra-docs: docs/identity/domain-services/
//                                 network-considerations.md), so a deployment of another one ends
//                                 Failed once its running looks are over
//   QUENDA_SANDBOX_NO_DOMAIN_SERVICES  comma-separated regions ("westeurope") whose
//                                 Microsoft.AAD/domainServices the provider does not list; a
//                                 deployment there is refused (learn.microsoft.com,
//                                 azure-resource-manager/troubleshooting/error-register-resource-
//                                 provider: NoRegisteredProviderFound)
//   QUENDA_SANDBOX_REGISTRATION_LOOKS  how many `az provider show`s report a provider
//                                 "Registering" after `az provider register` without --wait
//                                 (default 0: registered at once); with --wait az looks until it is
//   QUENDA_SANDBOX_PROVIDER_REGISTRATION  "manual": a deployment is refused while a namespace its
//                                 template uses is unregistered (MissingSubscriptionRegistration,
//                                 as the troubleshooting page above shows it). By default a
//                                 deployment registers them itself, as ARM does for the providers
//                                 a template names (learn.microsoft.com, "Resource providers and
//                                 resource types")
//   QUENDA_SANDBOX_DIRECTORY_ROLES  the signed-in account's directory roles, comma-separated
//                                 names (default "Global Administrator"), "none", "limited" (Graph
//                                 lists them without saying which they are) or "unreadable" (403)
//   QUENDA_SANDBOX_AZURE_ROLE     the account's role on the subscription: Owner (default),
//                                 Contributor, "Domain Services Contributor", Reader, "none" or
//                                 "unreadable" (403 on its permissions)
//
// Beside them, az's own: rows without --output print in the format of AZURE_CORE_OUTPUT, else
// of `[core] output` in the file `config` of AZURE_CONFIG_DIR (default $HOME/.azure), else json
// (cli_config.hpp).

#include "dialect.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quenda::sandbox {

// The tenant's directory, empty when unset.
[[nodiscard]] std::string SandboxDir();
[[nodiscard]] Dialect SandboxDialect();
[[nodiscard]] bool RowFailsOnDemand(const std::string& row);
[[nodiscard]] bool RowInterruptsOnDemand(const std::string& row);
// The only password that signs in, when one is set (an empty one lets no password through).
[[nodiscard]] std::optional<std::string> OnlySignInPassword();
// The display name every signed-in user gets, empty when unset.
[[nodiscard]] std::string ConfiguredDisplayName();
[[nodiscard]] int DeploymentRunningPolls();
[[nodiscard]] bool DeploymentsFail();
[[nodiscard]] std::string SecureLdapAddress();
[[nodiscard]] int DomainDeployingShows();
[[nodiscard]] bool DomainFails();
// "warning", "critical", "network" or empty.
[[nodiscard]] std::string SteeredHealthAlert();
// The steered alert's severity as JSON, when steered.
[[nodiscard]] std::optional<nlohmann::json> SteeredAlertSeverity();
// The replica set's steered service status ("Failed", "TearingDown"), empty when not steered.
[[nodiscard]] std::string SteeredReplicaSetStatus();
// "current", "stale" or empty.
[[nodiscard]] std::string SteeredHealthMonitors();
// Days to the certificate's end as reported, when steered.
[[nodiscard]] std::optional<int> CertificateDaysLeft();
// Whether the certificate's end is written without a zone.
[[nodiscard]] bool CertificateEndWithoutZone();
[[nodiscard]] int DomainUpdatingShows();
[[nodiscard]] bool UploadsRefused();
[[nodiscard]] bool CertificatesRefusedLater();
[[nodiscard]] bool UpdatesConflict();
[[nodiscard]] bool ConcurrentUpdates();
[[nodiscard]] int LagReads();
[[nodiscard]] bool InstantiationAnswersNotFound();
[[nodiscard]] bool RowThrottledOnDemand(const std::string& row);
// Zero when unset or not a number of milliseconds.
[[nodiscard]] std::chrono::milliseconds CallDelay();
// The other managed domain's name, empty when there is none.
[[nodiscard]] std::string OtherTenantDomain();
// Whether the provider lists Microsoft.AAD/domainServices in the region (a name: "westeurope").
[[nodiscard]] bool OffersDomainServices(const std::string& region);
[[nodiscard]] int RegistrationLooks();
[[nodiscard]] bool DeploymentsRegisterProviders();
// The role names as given, or "none", "limited", "unreadable".
[[nodiscard]] std::vector<std::string> SteeredDirectoryRoles();
[[nodiscard]] std::string SteeredAzureRole();

}  // namespace quenda::sandbox
