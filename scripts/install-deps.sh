#!/usr/bin/env bash
# Installs the Debian packages that building and testing quenda needs, and only those
# that are missing, so a machine that has them all is left untouched and offline runs work.
set -euo pipefail

# --fuzz adds what `make fuzz` needs besides: afl++. The tests do not need it.
fuzz=false
[ "${1:-}" = --fuzz ] && fuzz=true

packages=(
  g++ cmake ninja-build make pkg-config
  libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libyaml-cpp-dev libtomlplusplus-dev
  libinih-dev libfmt-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  openssl ccache
)
if $fuzz; then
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
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
