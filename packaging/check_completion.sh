#!/usr/bin/env bash
# Completes command lines with packaging/quenda.bash-completion as bash would and checks the
# words offered: each case is the words typed (the last one being completed) and the offer.
#
#   packaging/check_completion.sh SOURCE_DIR

set -uo pipefail
# compopt needs a completion in progress; outside one it only complains.
compopt() { :; }
. "$1/packaging/quenda.bash-completion"

failures=0
check() {
    local want=$1
    shift
    COMP_WORDS=(quenda "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _quenda
    local got="${COMPREPLY[*]}"
    if [[ $got != "$want" ]]; then
        echo "completion of 'quenda $*': offered '$got', not '$want'" >&2
        failures=$((failures + 1))
    fi
}

check "version" v
check "deploy-app deploy-azure deploy-vrx" dep
check "--version" --v
check "--config --help -h --version" -
# Only the root says which quenda it is.
check "" status --v
check "--output" check --o
check "text json" status --output ""
check "version" help v

[[ $failures -eq 0 ]] || exit 1
echo "completion check: every case offered what it should"
