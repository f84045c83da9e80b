#!/usr/bin/env bash
# Where the program leaves standard input when it ends: right after the
# last character its reads took, so that a command after it in the same
# shell block reads on from there, as with { rodheat; cat; } < file.
#
#   input_position_test.sh PROGRAM [EMULATOR...]
set -euo pipefail
unset PRINTF_EXPONENT_DIGITS
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# input|status|what cat reads after the program (\n for a newline)
while IFS='|' read -r input want_status want_rest; do
  printf '%b' "$input" > "$work/input"
  (cd "$work" && {
    got=0
    ${emulator[@]+"${emulator[@]}"} "$program" > /dev/null 2>&1 || got=$?
    echo "$got" > status
    cat > rest
  } < input)
  got_status=$(cat "$work/status")
  want=$(printf '%b' "$want_rest" | od -c)
  got=$(od -c < "$work/rest")
  if [ "$got_status" -ne "$want_status" ] || [ "$got" != "$want" ]; then
    echo "FAIL: input $input: status $got_status (want $want_status), left:" >&2
    echo "$got" >&2
    echo "want:" >&2
    echo "$want" >&2
    status=1
  fi
done <<'CASES'
5 0 100 rest of the file\nsecond line\n|0| rest of the file\nsecond line\n
5\n0\n100\nnext line\n|0|\nnext line\n
5 0 100|0|
3.7 20 30 tail\n|0| 30 tail\n
5 1e999 2 3\n|0| 2 3\n
5 20x 7\n|0|x 7\n
abc def\n|1|abc def\n
0 1 2\n|1| 1 2\n
CASES
exit "$status"
