#!/usr/bin/env bash
# Builds the Debian package from a built tree into a temporary folder and checks what it holds:
# the binary, the manual page, the bash completion, the example configuration, the copyright
# file, the changelog, the README with the operator's guide and the two templates, and that the
# manual page names every subcommand and flag.
#
#   packaging/check_package.sh BUILD_DIR SOURCE_DIR

set -euo pipefail
source=$(cd "$2" && pwd)
. "$(dirname "$0")/package_in_temp.sh" "$1"

failures=0
fail() { echo "package check: $*" >&2; failures=$((failures + 1)); }

dpkg-deb -c "$deb" | awk '{print $NF}' > "$work/contents"
for path in ./usr/bin/quenda ./usr/share/man/man1/quenda.1.gz ./usr/share/bash-completion/completions/quenda \
            ./usr/share/doc/quenda/deployment.yaml.example ./usr/share/doc/quenda/copyright \
            ./usr/share/doc/quenda/changelog.gz ./usr/share/quenda/templates/aadds-ldaps.json \
            ./usr/share/quenda/templates/scim-schema.json; do
  grep -qxF "$path" "$work/contents" || fail "$path is not in the package"
done
# Only quenda's own files: no test program, no sandbox tool, nothing outside /usr.
grep -v -e '^\./usr/' -e '^\./$' "$work/contents" | grep . && fail "files outside /usr"
grep -E 'az$|vrx-sim|_tests|quenda-fast' "$work/contents" && fail "a test or sandbox program is in the package"

[[ $(dpkg-deb -f "$deb" Package) == quenda ]] || fail "the package is not named quenda"
dpkg-deb -f "$deb" Depends | grep -q openssl || fail "the package does not depend on openssl"
dpkg-deb -f "$deb" Depends | grep -q "libcurl4\b" || fail "the package does not depend on libcurl4, which quenda opens at run time"

mode=$(dpkg-deb -c "$deb" | awk '$NF == "./usr/bin/quenda" {print $1}')
[[ $mode == -rwxr-xr-x ]] || fail "./usr/bin/quenda has mode $mode"

# The packaged files are the project's own.
dpkg-deb -x "$deb" "$work/root"
cmp -s "$work/root/usr/share/bash-completion/completions/quenda" "$source/packaging/quenda.bash-completion" ||
  fail "the completion file differs from packaging/quenda.bash-completion"
gzip -dc "$work/root/usr/share/man/man1/quenda.1.gz" > "$work/quenda.1"
cmp -s "$work/quenda.1" "$source/doc/quenda.1" || fail "the manual page differs from doc/quenda.1"
cmp -s "$work/root/usr/share/doc/quenda/copyright" "$source/packaging/copyright" ||
  fail "the copyright file differs from packaging/copyright"
gzip -dc "$work/root/usr/share/doc/quenda/changelog.gz" | cmp -s - "$source/packaging/changelog" ||
  fail "the changelog differs from packaging/changelog"
for template in aadds-ldaps.json scim-schema.json; do
  cmp -s "$work/root/usr/share/quenda/templates/$template" "$source/share/quenda/templates/$template" ||
    fail "the template $template differs from share/quenda/templates/$template"
done
# The README and every page of the guide it links to, at the same relative place.
cmp -s "$work/root/usr/share/doc/quenda/README.md" "$source/README.md" || fail "the README differs from README.md"
for page in $(grep -o '](doc/[a-z-]*\.md' "$source/README.md" | sed 's/^](//' | sort -u); do
  cmp -s "$work/root/usr/share/doc/quenda/$page" "$source/$page" || fail "the guide page $page is not in the package as it is in the checkout"
done
bash -n "$work/root/usr/share/bash-completion/completions/quenda" || fail "the completion file is not valid bash"
"$work/root/usr/bin/quenda" --help > "$work/help" || fail "the packaged quenda --help ended with status $?"
grep -q 'generate-ssl-cert' "$work/help" || fail "the packaged quenda --help lists no commands"
# The version a bug report names is the package's own.
version=$(dpkg-deb -f "$deb" Version)
"$work/root/usr/bin/quenda" --version > "$work/version" || fail "the packaged quenda --version ended with status $?"
grep -qE "^quenda version ${version//./\\.}( |\$)" "$work/version" ||
  fail "the packaged quenda --version says $(cat "$work/version"), not the package's version $version"

# The packaged example is the project's; that it and the manual page name every configuration
# key is the ConfigKeys test's to check, against the key table itself.
example=$work/root/usr/share/doc/quenda/deployment.yaml.example
cmp -s "$example" "$source/packaging/deployment.yaml.example" ||
  fail "the example configuration differs from packaging/deployment.yaml.example"
# Every subcommand, flag and section appears in the manual page.
sed 's/\\-/-/g' "$work/quenda.1" > "$work/manual"
for word in deploy-app deploy-azure deploy-vrx generate-ssl-cert status renew-cert help --config --azure-admin-password \
            --create-groups --output --wait --timeout --help version --version HOME PATH TMPDIR HTTPS_PROXY TERM NO_COLOR \
            "EXIT STATUS" ENVIRONMENT FILES; do
  grep -qF -- "$word" "$work/manual" || fail "the manual page does not mention $word"
done
if command -v groff > /dev/null; then
  warnings=$(groff -ww -z -man "$work/quenda.1" 2>&1) || true
  [[ -z $warnings ]] || fail "the manual page has roff warnings: $warnings"
fi

[[ $failures -eq 0 ]] || exit 1
echo "package check: $(basename "$deb") holds the binary, the manual page, the completion, the example and the templates"
