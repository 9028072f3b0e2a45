# Sourced by the package checks: builds the Debian package from the built tree $1 into a
# temporary folder that is removed on exit, and sets work (that folder) and deb (the package).
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quenda-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
debs=("$work"/quenda_*.deb)
[[ -f ${debs[0]} ]] || { echo "package check: cpack made no quenda_*.deb" >&2; exit 1; }
deb=${debs[0]}
