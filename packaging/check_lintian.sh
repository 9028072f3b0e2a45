#!/usr/bin/env bash
# Builds the Debian package from a built tree into a temporary folder and runs Debian's own
# package checker on it: any error or warning fails, and so does any hardening tag, which this
# lintian reports as information only. Without lintian the check is skipped (exit status 77,
# which the test reports as skipped); install it with `apt-get install lintian`.
#
#   packaging/check_lintian.sh BUILD_DIR

set -euo pipefail
if ! command -v lintian > /dev/null; then
  echo "lintian check skipped: lintian is not installed (apt-get install lintian)"
  exit 77
fi
. "$(dirname "$0")/package_in_temp.sh" "$1"

status=0
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" > "$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
if [[ $status -ne 0 ]]; then
  echo "lintian check: $(basename "$deb") has errors or warnings (above)" >&2
  exit 1
fi
if grep -q ': hardening-' "$work/lintian.log"; then
  echo "lintian check: quenda is built without some of Debian's hardening flags (above)" >&2
  exit 1
fi
echo "lintian check: $(basename "$deb") has no error, warning or hardening tag"
