#!/usr/bin/env bash
# Installs the Debian packages that building and testing quenda needs, and only those
# that are missing, so a machine that has them all is left untouched and offline runs work.
#   install-deps.sh                    what `make` and `make test` need (failure is an error)
#   install-deps.sh --optional PKG...  those packages if they can be had (failure is a message)
#   install-deps.sh --fuzz             the first set and afl++, for `make fuzz`
set -euo pipefail

optional=false
fuzz=false
case "${1:-}" in
  --optional) optional=true; shift ;;
  # what `make fuzz` needs besides: afl++. The tests do not need it.
  --fuzz) fuzz=true ;;
esac

packages=(
  g++ cmake ninja-build make pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libyaml-cpp-dev libtomlplusplus-dev
  libinih-dev libfmt-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev zlib1g-dev
  openssl ccache dpkg-dev python3
  lld
)
if $optional; then
  packages=("$@")
elif $fuzz; then
  packages+=(afl++)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
fi

echo "installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
install() {
  "${sudo[@]}" apt-get update -qq && "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
if $optional; then
  install || echo "could not install ${missing[*]}; going on without" >&2
else
  install
fi
