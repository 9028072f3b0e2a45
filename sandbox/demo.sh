#!/usr/bin/env bash
# The whole main job of quenda against the sandbox: a simulated `az` (first on PATH) and a
# simulated management server on a free port of 127.0.0.1, with a sample configuration in a
# temporary HOME. Everything it starts is stopped and everything it writes is removed on
# exit, whatever ends it.
#
#   sandbox/demo.sh [--fast] [--check] [--classic] BUILD_DIR
#
# After the certificate, `quenda check` looks at the whole set-up before anything is made. By
# default the set-up recommended for a real tenant today: quenda's defaults (AZ_CLI_DIALECT and
# AZURE_LOGIN_MODE auto, which choose the graph dialect from az's release and the
# administrator's own az sign-in), against a simulated az and Graph that answer as Azure does
# now (with the administrator's core.output set to table); the managed
# domain then takes a few looks to come up after its deployment, and its secure-LDAP endpoint
# answers on a listener of 127.0.0.1 (ldaps-sim), so `status --wait` waits for it before
# deploy-vrx. Azure lags there as it does after a creation: each new application, service
# principal, group and synchronization job is unseen by its first two reads (404, or left out of a
# list), which quenda waits out. deploy-app, deploy-azure, status --wait (the redeployed domain) and
# deploy-vrx then run a second time, to show that a re-run reuses what the first made, and day two
# follows: renew-cert, and status with the new certificate.
#
#   --fast     run build/tests/support/quenda-fast, whose pauses advance a made-up clock, in
#              place of build/quenda (whose pauses are real: deploy-azure then takes minutes)
#   --check    after the run, assert that every step ended with exit status 0 and that the
#              sandbox holds what the run created (the CI test of the demo)
#   --classic  the classic argument lists and quenda's own `az login -u -p`, both set
#              explicitly, against a simulated az and Graph that answer as those releases did
#   --shell    run nothing: leave the sandbox ready and running (the servers, the signed-in az,
#              the configuration with its certificate) for trying commands by hand, and print
#              the export lines that point a shell at it and the command that stops it
#
#   sandbox/demo.sh --stop SANDBOX_DIR
#
# stops the servers of a sandbox that --shell left running and removes its directory.

set -euo pipefail

usage="usage: sandbox/demo.sh [--fast] [--check | --shell] [--classic] BUILD_DIR
       sandbox/demo.sh --stop SANDBOX_DIR"

# The processes are the ones --shell recorded, and only while they still run the program
# recorded beside them: a number the system has given to another process since is left alone.
stop_sandbox() {
  local dir=$1 name pid
  if [[ ! -f $dir/sandbox.pids ]]; then
    echo "demo: $dir is no sandbox that sandbox/demo.sh --shell left running" >&2
    exit 1
  fi
  running() { [[ -r /proc/$1/cmdline ]] && tr '\0' ' ' < "/proc/$1/cmdline" | grep -q -- "$2"; }
  while read -r name pid; do
    running "$pid" "$name" || continue
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 100); do
      running "$pid" "$name" || break
      sleep 0.05
    done
    if running "$pid" "$name"; then kill -KILL "$pid" 2>/dev/null || true; fi
  done < "$dir/sandbox.pids"
  rm -rf "$dir"
  echo "demo: the sandbox is stopped and $dir is removed"
}

if [[ ${1:-} == --stop ]]; then
  [[ $# -eq 2 ]] || { echo "$usage" >&2; exit 2; }
  stop_sandbox "$2"
  exit 0
fi

fast=false
check=false
shell=false
dialect=graph
session=true
while [[ $# -gt 1 ]]; do
  case "$1" in
    --fast) fast=true ;;
    --check) check=true ;;
    --shell) shell=true ;;
    --classic) dialect=classic; session=false ;;
    *) echo "demo: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[[ $# -eq 1 ]] || { echo "$usage" >&2; exit 2; }
if $shell && $check; then echo "demo: --check checks a whole run, which --shell leaves to you" >&2; exit 2; fi

build=$(cd "$1" && pwd)
templates=$(cd "$(dirname "$0")/../share/quenda/templates" && pwd)
quenda=$build/quenda
$fast && quenda=$build/tests/support/quenda-fast
for program in "$quenda" "$build/sandbox/bin/az" "$build/sandbox/vrx-sim" "$build/sandbox/bin/ldaps-sim"; do
  [[ -x $program ]] || { echo "demo: $program is not built" >&2; exit 1; }
done
command -v openssl >/dev/null || { echo "demo: openssl is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quenda-demo.XXXXXX")
server_pid=""
ldaps_pid=""
cleanup() {
  for pid in $server_pid $ldaps_pid; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

home=$work/home
sandbox=$work/sandbox
mkdir -m 700 "$home" "$sandbox" "$work/parameters"
access_key=sandbox-access-key-$RANDOM$RANDOM
(umask 077 && printf '%s\n' "$access_key" > "$work/access-key")

# With --shell, standard output is only what to paste; the steps and the servers' own lines go
# to standard error, and the servers, which outlive this script, to a log in the sandbox.
server_log=/dev/stderr
if $shell; then
  exec 3>&1 1>&2
  server_log=$work/servers.log
fi
bold=""; plain=""
if [[ -t 1 ]]; then bold=$'\e[1m'; plain=$'\e[0m'; fi
say() { printf '\n%s==> %s%s\n' "$bold" "$*" "$plain"; }

say "starting the simulated management server"
# Its state file goes beside the tenant, under the name `az sandbox show` looks for there
# (sandbox/state_files.hpp).
mkfifo "$work/ready"
# Today's Graph stand-in lags behind a new job as the sandbox's az lags behind a new object.
lag_reads=0
if [[ $dialect == graph ]]; then lag_reads=2; fi
QUENDA_SANDBOX_LAG_READS=$lag_reads "$build/sandbox/vrx-sim" --port-file - --state-file "$sandbox/vrx.json" \
  --access-key-file "$work/access-key" --dialect "$dialect" --azure-dir "$sandbox" > "$work/ready" \
  2>> "$server_log" 3>&- < /dev/null &
server_pid=$!
echo "vrx-sim $server_pid" >> "$work/sandbox.pids"
read -r port < "$work/ready"
[[ $port =~ ^[0-9]+$ ]] || { echo "demo: the simulated server did not start" >&2; exit 1; }

ldaps_address=20.50.0.4
if [[ $dialect == graph ]]; then
  say "starting the managed domain's simulated secure-LDAP endpoint"
  mkfifo "$work/ldaps-ready"
  "$build/sandbox/bin/ldaps-sim" --dir "$sandbox" > "$work/ldaps-ready" 2>> "$server_log" 3>&- < /dev/null &
  ldaps_pid=$!
  echo "ldaps-sim $ldaps_pid" >> "$work/sandbox.pids"
  read -r ldaps_port < "$work/ldaps-ready"
  [[ $ldaps_port =~ ^[0-9]+$ ]] || { echo "demo: the simulated secure-LDAP endpoint did not start" >&2; exit 1; }
  ldaps_address=127.0.0.1
fi

# quenda and the simulated az see only what the demo gives them: no setting of the user's
# environment leaks into the run.
run_env=(env -i "HOME=$home" "PATH=$build/sandbox/bin:/usr/local/bin:/usr/bin:/bin" "QUENDA_SANDBOX_DIR=$sandbox"
         "TERM=${TERM:-dumb}" "LANG=${LANG:-C.UTF-8}")
run_env+=("QUENDA_SANDBOX_DIALECT=$dialect")
if ! $session; then run_env+=("AZ_CLI_DIALECT=classic" "AZURE_LOGIN_MODE=password"); fi
if [[ $dialect == graph ]]; then
  # The domain is still deploying at the first two looks; secure LDAP on 127.0.0.1, at the
  # listener's port in place of 636 (which a user without privileges cannot listen on).
  run_env+=("QUENDA_SANDBOX_DOMAIN_READY_SHOWS=2" "QUENDA_SANDBOX_LDAPS_ADDRESS=$ldaps_address"
            "SECURE_LDAP_PORT=$ldaps_port" "QUENDA_SANDBOX_LAG_READS=$lag_reads")
fi
config=$home/deployment.yaml
cat > "$config" <<YAML
# A sample configuration for the sandbox. Against a real tenant, the same keys name your own
# administrator, domain, templates and management server.
AZURE_ADMIN_LOGIN_NAME: admin@sandbox.onmicrosoft.com
AZURE_ADMIN_LOGIN_PASSWORD: sandbox-only-password
APP_NAME: VRX Sandbox App
app:
  url: https://203.0.113.9/
RESOURCE_GROUP: vrx-sandbox-rg
LOCATION: westeurope
DOMAIN_NAME: aadds.sandbox.example
NGINX_PUBLIC_IP_ADDRESS: 203.0.113.9
PFX_CERTIFICATE_PASSWORD: sandbox-pfx-password
PFX_CERTIFICATE_EXPIRY_DAYS: 365
DEPLOYMENT_TEMPLATE: $templates/aadds-ldaps.json
SCIM_TEMPLATE: $templates/scim-schema.json
PARAMETERS_PATH: $work/parameters
GRAPH_BASE_ADDRESS: http://127.0.0.1:$port
VRX:
  IP_ADDRESS: 127.0.0.1
  PORT: "$port"
  KEY: $access_key
YAML
chmod 600 "$config"
if $session; then
  say "az login (the administrator's own session, made before quenda runs)"
  "${run_env[@]}" az login -u admin@sandbox.onmicrosoft.com -p sandbox-only-password --output none
fi
if [[ $dialect == graph ]]; then
  say "az config set core.output=table (the administrator's own choice, which quenda's rows must not follow)"
  "${run_env[@]}" az config set core.output=table
fi
echo "sandbox: $sandbox, management server and Graph stand-in on 127.0.0.1:$port, HOME=$home"

statuses=()
step() {
  say "quenda $*"
  local status=0
  "${run_env[@]}" "$quenda" "$@" || status=$?
  statuses+=("$*: $status")
  return "$status"
}

say "quenda generate-ssl-cert"
status=0
pfx=$("${run_env[@]}" "$quenda" generate-ssl-cert) || status=$?
statuses+=("generate-ssl-cert: $status")
if [[ $status -ne 0 || -z $pfx ]]; then echo "demo: generate-ssl-cert failed" >&2; exit 1; fi
echo "PFX_CERTIFICATE_BASE64: $pfx" >> "$config"
echo "a ${#pfx}-character base64 PFX line, now PFX_CERTIFICATE_BASE64 in the configuration"

if $shell; then
  # quenda under its own name, first on PATH after the sandbox's az.
  mkdir "$work/bin"
  ln -s "$quenda" "$work/bin/quenda"
  {
    echo "# The sandbox runs. Paste these lines into a shell of its own (HOME changes in it):"
    for setting in "${run_env[@]:2}"; do  # after env -i
      name=${setting%%=*}
      case $name in
        PATH) printf 'export PATH=%q:"$PATH"\n' "$build/sandbox/bin:$work/bin" ;;
        TERM|LANG) ;;  # the shell's own
        *) printf 'export %s=%q\n' "$name" "${setting#*=}" ;;
      esac
    done
    echo "# Then run quenda as you would: quenda check, quenda deploy-app, quenda status, ..."
    echo "# Its configuration: $config"
    echo "# To stop the servers and remove the sandbox:"
    printf 'bash %q --stop %q\n' "$(cd "$(dirname "$0")" && pwd)/demo.sh" "$work"
  } >&3
  trap - EXIT INT TERM HUP
  exit 0
fi

step check
step deploy-app
step deploy-azure --create-groups
if [[ $dialect == graph ]]; then step status --wait; fi
step deploy-vrx
if [[ $dialect == graph ]]; then
  say "a second run reuses what the first made"
  step deploy-app
  step deploy-azure --create-groups
  # The redeployed domain has its address again only once it is up.
  step status --wait
  step deploy-vrx

  say "day two: the domain gets a new certificate"
  say "quenda renew-cert"
  status=0
  renewed=$("${run_env[@]}" "$quenda" renew-cert) || status=$?
  statuses+=("renew-cert: $status")
  if [[ $status -ne 0 || -z $renewed ]]; then echo "demo: renew-cert failed" >&2; exit 1; fi
  sed -i "s|^PFX_CERTIFICATE_BASE64: .*|PFX_CERTIFICATE_BASE64: $renewed|" "$config"
  echo "a new ${#renewed}-character base64 PFX line, now PFX_CERTIFICATE_BASE64 in the configuration"
  step status
fi

say "what the sandbox holds now"
"${run_env[@]}" az sandbox show | tee "$work/show"

say "exit statuses"
printf '  %s\n' "${statuses[@]}"

if $check; then
  failures=0
  expect() {
    if ! grep -qF -- "$1" "$work/show"; then
      echo "demo check: missing from the sandbox: $1" >&2
      failures=$((failures + 1))
    fi
  }
  expect "application 'VRX Sandbox App'"
  expect "home page https://203.0.113.9/vrx/"
  expect "tags [\"WindowsAzureActiveDirectoryIntegratedApp\",\"WindowsAzureActiveDirectoryOnPremApp\"]"
  for group in Operator Editor "Reports Manager" Superuser Owner "NSX Role" Viewer Monitor "Logs Viewer"; do
    expect "group '$group'"
  done
  expect "group 'AAD DC Administrators' members: admin@sandbox.onmicrosoft.com"
  expect "resource group 'vrx-sandbox-rg' in westeurope"
  expect "deployment 'aadds-ldaps' in 'vrx-sandbox-rg': Succeeded"
  expect "Microsoft.AAD/domainServices 'aadds.sandbox.example', secure LDAP at $ldaps_address"
  if $session; then
    expect "signed in: admin@sandbox.onmicrosoft.com"  # quenda leaves the administrator's own session alone
  else
    expect "signed in: nobody"
  fi
  expect "Active Directory server 'aadds.sandbox.example'"
  expect "bind_user_id: CN=Admin,OU=AADDC Users,DC=aadds,DC=sandbox,DC=example"
  expect "address: $ldaps_address"
  expect "bind_password: *****"
  expect "external LDAP user domain 'aadds.sandbox.example'"
  for entry in "Active Directory server" "external LDAP user domain"; do
    count=$(grep -cF "  $entry 'aadds.sandbox.example'" "$work/show" || true)
    if [[ $count -ne 1 ]]; then
      echo "demo check: the management server holds $count of the $entry, not one" >&2
      failures=$((failures + 1))
    fi
  done
  expect "schema uploaded"
  if [[ $dialect == graph ]]; then
    # The domain serves and reports the certificate renew-cert printed.
    renewed_thumbprint=$(printf '%s' "$renewed" | base64 -d |
      PW=sandbox-pfx-password openssl pkcs12 -nokeys -clcerts -passin env:PW |
      openssl x509 -noout -fingerprint -sha1 | sed 's/.*=//; s/://g')
    domain_id=$("${run_env[@]}" az resource list --resource-type Microsoft.AAD/domainServices --query "[0].id" -o tsv)
    reported=$("${run_env[@]}" az resource show --ids "$domain_id" --api-version 2022-12-01 \
      --query properties.ldapsSettings.certificateThumbprint -o tsv)
    if [[ -z $renewed_thumbprint || $reported != "$renewed_thumbprint" ]]; then
      echo "demo check: the domain reports the certificate ${reported:-none}, not the renewed ${renewed_thumbprint:-none}" >&2
      failures=$((failures + 1))
    fi
  fi
  if ! grep -q '"sessions": 0' "$sandbox/vrx.json"; then
    echo "demo check: the management-server session was not signed out" >&2
    failures=$((failures + 1))
  fi
  if [[ -n $(ls -A "$work/parameters") ]]; then
    echo "demo check: a parameters file was left behind" >&2
    failures=$((failures + 1))
  fi
  if grep -rqF -e sandbox-only-password -e sandbox-pfx-password "$sandbox"; then
    echo "demo check: a password was written into the sandbox's state" >&2
    failures=$((failures + 1))
  fi
  [[ $failures -eq 0 ]] || exit 1
  echo "demo check: every step ended with exit status 0 and the sandbox holds what the run created"
fi
