#!/usr/bin/env bash
# `sandbox/demo.sh --shell` as a user takes it: start the sandbox, paste the export lines it
# prints into a shell, run a quenda command there, then run the stop command it prints. Nothing
# of the sandbox may run or remain afterwards. The simulators' --help is checked on the way.
#
#   sandbox/demo_shell_test.sh BUILD_DIR

set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: sandbox/demo_shell_test.sh BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

fail() { echo "demo shell test: $*" >&2; exit 1; }

for program in "$build/sandbox/vrx-sim" "$build/sandbox/bin/ldaps-sim"; do
  help=$("$program" --help) || fail "$program --help ended with status $?"
  [[ $help == usage:* ]] || fail "$program --help printed no usage: $help"
done

out=$(mktemp "${TMPDIR:-/tmp}/quenda-shell-test.XXXXXX")
dir=""
pids=""
# Whatever ends the test, nothing it started is left behind.
cleanup() {
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  [[ -n $dir && -f $dir/sandbox.pids ]] && rm -rf "$dir"
  rm -f "$out"
}
trap cleanup EXIT

bash "$here/demo.sh" --shell "$build" > "$out" || fail "demo.sh --shell ended with status $?"
stop=$(grep -- ' --stop ' "$out") || fail "no stop command in: $(cat "$out")"
dir=${stop##* }
[[ -f $dir/sandbox.pids ]] || fail "no running sandbox at $dir"
pids=$(awk '{ print $2 }' "$dir/sandbox.pids")
[[ $(wc -w <<< "$pids") -eq 2 ]] || fail "the sandbox runs $(wc -w <<< "$pids") servers, not vrx-sim and ldaps-sim"
grep -v '^#' "$out" | grep -v -e '^export ' -e ' --stop ' && fail "lines that are neither comments, exports nor the stop command"

# In a clean shell, as pasted: nothing from this test's own environment.
check=$(env -i HOME=/nonexistent PATH=/usr/bin:/bin bash -c "$(grep '^export ' "$out")"$'\n''quenda check') ||
  fail "quenda check in the pasted environment ended with status $?: $check"
grep -q '^ok   management server  .*takes VRX.KEY' <<< "$check" || fail "check did not reach the sandbox: $check"
grep -q '^ok   az sign-in ' <<< "$check" || fail "check found no signed-in az: $check"
# The sandbox's az names its tenant and subscription as Azure does: the line deploy-app starts with.
acting=$(env -i HOME=/nonexistent PATH=/usr/bin:/bin bash -c "$(grep '^export ' "$out")"$'\n''quenda deploy-app' 2>&1) ||
  fail "quenda deploy-app in the pasted environment ended with status $?: $acting"
grep -q ' deploy-app acts in tenant [0-9a-f-]*, subscription "Sandbox subscription" ([0-9a-f-]*)$' <<< "$acting" ||
  fail "deploy-app did not name the sandbox's tenant and subscription: $acting"

bash -c "$stop" > /dev/null || fail "the stop command ended with status $?"
[[ ! -e $dir ]] || fail "$dir is still there"
for pid in $pids; do
  # A process that has ended but not yet been reaped by its new parent runs no program.
  if [[ -r /proc/$pid/cmdline && -n $(tr -d '\0' < "/proc/$pid/cmdline") ]]; then fail "process $pid still runs"; fi
done
pids=""
echo "demo shell test: the sandbox started, answered quenda check and deploy-app, and was stopped and removed"
