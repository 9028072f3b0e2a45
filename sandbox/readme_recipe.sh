#!/usr/bin/env bash
# The README's recipe for a real tenant, run as written against the sandbox, so that the recipe
# cannot drift from what `quenda check` and the workflows accept. quenda is installed into a
# temporary prefix (the recipe finds the templates beside it) and then stands there as
# quenda-fast, whose pauses advance a made-up clock. The sandbox's az comes first on PATH, and
# the environment points the management-server and Graph settings at the simulated server and
# secure LDAP at the simulated endpoint: the outside world, not the recipe, is what differs.
# The recipe's first step, the administrator's own interactive `az login`, is the sandbox's
# sign-in here.
#
#   sandbox/readme_recipe.sh SOURCE_DIR BUILD_DIR

set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: sandbox/readme_recipe.sh SOURCE_DIR BUILD_DIR" >&2; exit 2; }
source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
for program in "$build/tests/support/quenda-fast" "$build/sandbox/bin/az" "$build/sandbox/vrx-sim" \
               "$build/sandbox/bin/ldaps-sim"; do
  [[ -x $program ]] || { echo "recipe: $program is not built" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quenda-recipe.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "recipe: $*" >&2; exit 1; }

# The shell block that writes the configuration: the only unindented one that does.
awk '/^```sh$/ { inside = 1; block = ""; next }
     /^```$/   { if (inside && block ~ /cat > ~\/deployment\.yaml/) printf "%s", block; inside = 0; next }
     inside    { block = block $0 "\n" }' "$source_dir/README.md" > "$work/recipe.sh"
[[ -s $work/recipe.sh ]] || fail "README.md has no shell block that writes ~/deployment.yaml"
login=$(sed -n 's/^AZURE_ADMIN_LOGIN_NAME: *\([^ #]*\).*/\1/p' "$work/recipe.sh")
key=$(sed -n 's/^  KEY: *\([^ #]*\).*/\1/p' "$work/recipe.sh")
domain=$(sed -n 's/^DOMAIN_NAME: *\([^ #]*\).*/\1/p' "$work/recipe.sh")
[[ -n $login && -n $key && -n $domain ]] || fail "the recipe sets no AZURE_ADMIN_LOGIN_NAME, VRX.KEY or DOMAIN_NAME"

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > /dev/null
ln -sf "$build/tests/support/quenda-fast" "$prefix/bin/quenda"

home=$work/home
sandbox=$work/sandbox
mkdir -m 700 "$home" "$sandbox"
(umask 077 && printf '%s\n' "$key" > "$work/access-key")

mkfifo "$work/ready" "$work/ldaps-ready"
"$build/sandbox/vrx-sim" --port-file - --state-file "$sandbox/vrx.json" --access-key-file "$work/access-key" \
  --dialect graph --azure-dir "$sandbox" > "$work/ready" &
pids+=($!)
read -r port < "$work/ready"
"$build/sandbox/bin/ldaps-sim" --dir "$sandbox" > "$work/ldaps-ready" &
pids+=($!)
read -r ldaps_port < "$work/ldaps-ready"
[[ $port =~ ^[0-9]+$ && $ldaps_port =~ ^[0-9]+$ ]] || fail "the simulated servers did not start"

# SHELL: script starts the recipe through it, and dash would drop the dotted names on the way.
run_env=(env -i "HOME=$home" "PATH=$build/sandbox/bin:$prefix/bin:/usr/local/bin:/usr/bin:/bin" "TERM=dumb" "SHELL=/bin/bash"
         "LANG=${LANG:-C.UTF-8}" "QUENDA_SANDBOX_DIR=$sandbox" "QUENDA_SANDBOX_DIALECT=graph"
         "QUENDA_SANDBOX_DOMAIN_READY_SHOWS=2" "QUENDA_SANDBOX_LDAPS_ADDRESS=127.0.0.1" "SECURE_LDAP_PORT=$ldaps_port"
         "VRX.IP_ADDRESS=127.0.0.1" "VRX.PORT=$port" "VRX.SCHEME=http" "GRAPH_BASE_ADDRESS=http://127.0.0.1:$port")
"${run_env[@]}" az login -u "$login" -p sandbox-bind-password --output none

# On a pseudo-terminal, as typed: deploy-vrx asks there for the bind password, which waits
# typed ahead (nothing before it reads the terminal: quenda's children never get it).
status=0
printf 'sandbox-bind-password\n' |
  (cd "$home" && "${run_env[@]}" script -q -e -c "bash -e -x $work/recipe.sh" /dev/null) > "$work/session" 2>&1 ||
  status=$?
tr -d '\r' < "$work/session" > "$work/output"
cat "$work/output"

checklist=$(sed -n '/^+ quenda check/,/^+ quenda deploy-app/p' "$work/output")
grep -q '^ok   DOMAIN_NAME' <<< "$checklist" || fail "quenda check printed no checklist"
if grep '^FAIL' <<< "$checklist"; then fail "quenda check printed a FAIL line"; fi
[[ $status -eq 0 ]] || fail "the recipe ended with exit status $status"
"${run_env[@]}" az sandbox show > "$work/show"
grep -qF "Active Directory server '$domain'" "$work/show" || fail "the management server has no entry '$domain'"
echo "recipe: the README's recipe passed check with no FAIL and ran to its end"
