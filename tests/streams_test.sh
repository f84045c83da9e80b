#!/usr/bin/env bash
# The program run from a POSIX shell with its standard streams redirected to
# "result.txt" itself, as a user types it; on Windows builds under Wine too,
# where such a stream is a handle inherited from the shell, which Wine
# cannot name by volume and file index.
#
#   streams_test.sh PROGRAM [EMULATOR...]
#
# Every run must leave result.txt holding the rows of a plain run, byte for
# byte, and no message may land over them.
set -euo pipefail
unset PRINTF_EXPONENT_DIGITS
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
shift
emulator=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# run NAME INPUT REDIRECTION: runs the program in a fresh directory $work/NAME
# that holds an earlier run's file, standard input INPUT, standard output
# and error as REDIRECTION says; sets $status and $err (standard error when
# it went to err.txt, with CR LF as LF).
run() {
  local name=$1 input=$2 redirection=$3
  mkdir "$work/$name"
  printf 'rows of an earlier run\n' > "$work/$name/result.txt"
  status=0
  (cd "$work/$name" &&
    eval "printf '%s' \"\$input\" | \${emulator[@]+\"\${emulator[@]}\"} \"\$program\" $redirection") ||
    status=$?
  err=""
  if [ -f "$work/$name/err.txt" ]; then
    err=$(tr -d '\r' < "$work/$name/err.txt")
  fi
}

same_file=$'rodheat: warning: standard output is "result.txt" itself, so each row is written to it once'
for input in "5 1 2" "1 20 80"; do
  # The rows of a plain run.
  run plain "$input" '> out.txt 2> err.txt'
  [ "$status" -eq 0 ] && [ -z "$err" ] || fail "$input: plain run: $status $err"
  rows=$work/plain/result.txt
  [ "$(wc -l < "$rows")" -eq 11 ] || fail "$input: plain run: not 11 rows"

  # name, redirection, status, standard error
  while IFS='|' read -r name redirection want_status want_err; do
    run "$name" "$input" "$redirection"
    want_err=${want_err//SAME/$same_file}
    [ "$status" -eq "$want_status" ] ||
      fail "$input, $name: status $status, not $want_status ($err)"
    [ "$err" = "$want_err" ] || fail "$input, $name: standard error: $err"
    cmp -s "$rows" "$work/$name/result.txt" ||
      fail "$input, $name: result.txt is not the rows: $(od -c "$work/$name/result.txt" | head -5)"
  done <<'CASES'
truncating|> result.txt 2> err.txt|0|SAME
appending|>> result.txt 2> err.txt|0|SAME
both|> result.txt 2>&1|0|
both-appending|>> result.txt 2>&1|0|
error-truncating|> out.txt 2> result.txt|0|
error-appending|> out.txt 2>> result.txt|0|
error-and-full|> /dev/full 2> result.txt|2|
CASES
  rm -rf "${work:?}"/*
done
echo "streams_test: every run left the rows alone"
