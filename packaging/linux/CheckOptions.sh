#!/usr/bin/env bash
# CheckOptions.sh PROGRAM MANPAGE COMPLETION: the long options that PROGRAM --help lists, the
# manual page describes and the completion offers are the same.
set -euo pipefail
program=$1 page=$2 completion=$3
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
helped=$("$program" --help | options)
# The manual page writes a dash as \-; its option list is the .TP items.
described=$(sed 's/\\-/-/g' "$page" | grep -A1 '^\.TP' | grep -v '^\.TP' | options)
# The completion's word list is the one compgen -W string.
offered=$(tr '\n' ' ' <"$completion" | grep -o 'compgen -W "[^"]*"' | options)
status=0
for what in described offered; do
  if [[ "${!what}" != "$helped" ]]; then
    echo "the options ${what} differ from those of --help:"
    diff <(echo "$helped") <(echo "${!what}") || true
    status=1
  fi
done
[[ $status -ne 0 ]] || echo "$(echo "$helped" | wc -l) options, named alike in all three"
exit $status
