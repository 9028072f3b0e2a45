#pragma once
// The contract with the `az` tool: every argument list quenda hands to `az` is built here
// and nowhere else. Each function is one operation and returns the arguments after `az`.
// Values come in as parameters (callers read the configuration store), so the whole
// contract can be checked against a table without running anything.
//
// Two dialects: the classic argument lists of releases that spoke to Azure AD Graph, and the
// lists of current releases, which speak to Microsoft Graph. Rows that both accept alike take
// no dialect.

#include <string>
#include <vector>

namespace quenda {

using AzArgs = std::vector<std::string>;

enum class AzDialect {
    Classic,
    Graph,
};

inline constexpr const char* AzProgram = "az";

// The two spellings of the tsv output option. The application id lookup is written both
// ways by different callers; keeping the choice explicit keeps the argument lists exact.
enum class TsvOption {
    Short,  // -o tsv
    Long,   // --output tsv
};

// Sign-in and sign-out. The sign-in row is the only one that carries a secret: `az login`
// accepts the password in no other way.
[[nodiscard]] AzArgs SignInArgs(const std::string& loginName, const std::string& password);
[[nodiscard]] AzArgs SignOutArgs();

// Read-only rows of the checklist before a deployment. The release's versions as JSON, its
// "azure-cli" member the release itself; the signed-in account as JSON ("tenantId", "name" of the
// subscription, failing when az holds no sign-in: the check of a session the administrator
// opened); the names of the locations the subscription can use, one a line; and the user of
// that user principal name as JSON (failing when there is none).
[[nodiscard]] AzArgs VersionArgs();
[[nodiscard]] AzArgs AccountShowArgs();
[[nodiscard]] AzArgs LocationListArgs();
[[nodiscard]] AzArgs UserShowArgs(const std::string& userPrincipalName);

// Application and service principal.
// Classic only: current releases make the application from a template (AppInstantiateArgs).
[[nodiscard]] AzArgs AppCreateArgs(const std::string& appName, const std::string& appUrl);
// Look-ups by name find the objects of exactly that name: --display-name in the classic
// dialect, an OData filter in the graph one (today's --display-name matches prefixes).
[[nodiscard]] AzArgs AppIdLookupArgs(AzDialect dialect, const std::string& appName, TsvOption option);
// Graph only: a new application and its service principal from Microsoft Graph's application
// template for applications outside the gallery, the kind whose service principal offers the
// SCIM synchronization template (applicationTemplate: instantiate). Prints Graph's answer, JSON
// with the "application" and the "servicePrincipal" made.
inline constexpr const char* NonGalleryApplicationTemplateId = "8adf8e6e-67b2-4cf2-a259-e3dc5476c621";
[[nodiscard]] AzArgs AppInstantiateArgs(const std::string& graphBase, const std::string& appName);
[[nodiscard]] AzArgs ServicePrincipalCreateArgs(const std::string& appId);
[[nodiscard]] AzArgs ServicePrincipalIdLookupArgs(AzDialect dialect, const std::string& appName);
// Classic only: the graph dialect lists every id of that name (ServicePrincipalIdLookupArgs) and
// takes the one there is.
[[nodiscard]] AzArgs FirstServicePrincipalIdLookupArgs(const std::string& appName);
// The first service-principal name: of the first of that name (classic), of each (graph).
[[nodiscard]] AzArgs ServicePrincipalScimIdLookupArgs(AzDialect dialect, const std::string& appName);
// Graph only: the ids of the service principals of the application with that application id.
[[nodiscard]] AzArgs ServicePrincipalOfAppLookupArgs(const std::string& appId);
// Classic only: current releases have no way to add a tag but through Microsoft Graph itself.
[[nodiscard]] AzArgs ServicePrincipalTagAddArgs(const std::string& servicePrincipalId, const std::string& tag);
// Graph only: the service principal's tags as a JSON list, then the whole list written back.
[[nodiscard]] AzArgs ServicePrincipalTagsReadArgs(const std::string& graphBase, const std::string& servicePrincipalId);
[[nodiscard]] AzArgs ServicePrincipalTagsWriteArgs(const std::string& graphBase, const std::string& servicePrincipalId,
                                                   const std::string& tagsBody);
// The caller's arguments follow the id, each as one argument, in order.
[[nodiscard]] AzArgs AppUpdateArgs(const std::string& appId, const std::vector<std::string>& extra);
// The AppUpdateArgs extras that set the application's home page and its one reply address.
[[nodiscard]] std::vector<std::string> AppAddressOptions(AzDialect dialect, const std::string& address);

// Groups and users.
[[nodiscard]] AzArgs GroupCreateArgs(const std::string& displayName, const std::string& mailNickname);
// Graph only: the ids of the groups of exactly that display name, one a line.
[[nodiscard]] AzArgs GroupIdLookupArgs(const std::string& displayName);
[[nodiscard]] AzArgs UserIdLookupArgs(AzDialect dialect, const std::string& userPrincipalName);
// group: the group's name (classic) or object id (graph: az resolves a name by prefix).
[[nodiscard]] AzArgs GroupMemberAddArgs(const std::string& group, const std::string& userId);
// Graph only: prints "true" when the user is a member of the group already.
[[nodiscard]] AzArgs GroupMemberCheckArgs(const std::string& groupId, const std::string& userId);
[[nodiscard]] AzArgs UserDisplayNameLookupArgs(const std::string& loginName);

// Microsoft Graph token.
[[nodiscard]] AzArgs GraphAccessTokenArgs(const std::string& graphBase);

// Resource groups and the domain-services deployment.
[[nodiscard]] AzArgs ResourceGroupListArgs();
[[nodiscard]] AzArgs ResourceGroupCreateArgs(const std::string& location, const std::string& resourceGroup);
// deploymentName: the name the watcher looks the deployment up by; the graph dialect passes it.
[[nodiscard]] AzArgs DeploymentCreateArgs(AzDialect dialect, const std::string& resourceGroup,
                                          const std::string& templatePath, const std::string& parametersPath,
                                          const std::string& deploymentName);
[[nodiscard]] AzArgs DeploymentOperationListArgs(AzDialect dialect, const std::string& resourceGroup,
                                                 const std::string& deploymentName);
[[nodiscard]] AzArgs DeploymentShowArgs(AzDialect dialect, const std::string& resourceGroup,
                                        const std::string& deploymentName);
[[nodiscard]] AzArgs DomainServicesIdLookupArgs(const std::string& resourceGroup, const std::string& domainName);
[[nodiscard]] AzArgs SecureLdapAddressLookupArgs(AzDialect dialect, const std::string& domainServicesId);
// The managed domain's whole resource as JSON, read with the API version its parser follows.
[[nodiscard]] AzArgs ManagedDomainShowArgs(const std::string& domainServicesId);
// The PATCH of the managed domain's secure-LDAP settings. Its body, which holds the PFX and its
// password, is read by az from its standard input (`@-`), so it is in no argument list; az
// prints Azure's answer as JSON.
[[nodiscard]] AzArgs SecureLdapCertificateUploadArgs(const std::string& domainServicesId);
// That row's standard input: secure LDAP on, with external access, and the new certificate.
[[nodiscard]] std::string SecureLdapCertificateUploadBody(const std::string& pfxBase64, const std::string& pfxPassword);

// Read-only rows of the checklist that look for what would fail a deployment late; both dialects
// take them alike. The subscriptions the signed-in account sees, as JSON ("id", "name",
// "tenantId", "isDefault"). The ids of the managed domains in a subscription, one a line (the
// current one when subscriptionId is empty). A resource provider's resource types as JSON, each
// with its "resourceType" and the display names of its "locations". What the signed-in account
// may do in the resource group, as ARM's list of "actions" and "notActions" (az puts the current
// subscription for {subscriptionId}). The account's directory roles as Microsoft Graph's JSON list
// ("roleTemplateId", "displayName").
[[nodiscard]] AzArgs SubscriptionListArgs();
[[nodiscard]] AzArgs ManagedDomainListArgs(const std::string& subscriptionId);
[[nodiscard]] AzArgs ProviderResourceTypesArgs(const std::string& providerNamespace);
[[nodiscard]] AzArgs CallerPermissionsArgs(const std::string& resourceGroup);
[[nodiscard]] AzArgs SignedInDirectoryRolesArgs(const std::string& graphBase);

// Graph only: a resource provider's registration state ("Registered" once it is), and its
// registration, waited for.
[[nodiscard]] AzArgs ProviderStateArgs(const std::string& providerNamespace);
[[nodiscard]] AzArgs ProviderRegisterArgs(const std::string& providerNamespace);

// value as an OData string literal: in single quotes, each quote inside doubled.
[[nodiscard]] std::string ODataText(const std::string& value);

// `az` followed by the arguments, joined by single blanks; for messages about rows that
// carry no secret (never the sign-in row).
[[nodiscard]] std::string AzCommandLine(const AzArgs& args);

}  // namespace quenda
