#!/usr/bin/env bash
# Where the program leaves standard input: right after the last character
# its reads took, as soon as the reading is over, so that a command after
# it in the same shell block reads on from there, as with
# { rodheat; cat; } < file, however the run ends. From a file and from a
# pipe (Linux) nothing after it is taken; from a socket, which is read a
# byte at a time, the character the last number stopped at is taken too.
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
run() { ${emulator[@]+"${emulator[@]}"} "$program" "$@"; }

# Compares the file $work/rest with the text $2 (printf %b), for case $1.
expect_rest() {
  local want got
  want=$(printf '%b' "$2" | od -c)
  got=$(od -c < "$work/rest")
  if [ "$got" != "$want" ]; then
    echo "FAIL: $1: left" >&2
    echo "$got" >&2
    echo "want:" >&2
    echo "$want" >&2
    status=1
  fi
}

expect_status() {
  if [ "$2" -ne "$3" ]; then
    echo "FAIL: $1: status $2 (want $3)" >&2
    status=1
  fi
}

# 64 KiB and more of blanks: more than one block of the input, and more
# than a pipe holds at once.
blanks=$(head -c 200000 /dev/zero | tr '\0' ' ')

# input|status|what cat reads after the program (\n for a newline)
while IFS='|' read -r input want_status want_rest; do
  input=${input//BLANKS/$blanks}
  printf '%b' "$input" > "$work/input"
  # From the file itself, and from a pipe.
  for how in file pipe; do
    (cd "$work" && if [ "$how" = file ]; then
      {
        got=0
        run > /dev/null 2>&1 || got=$?
        echo "$got" > status
        cat > rest
      } < input
    else
      cat input | {
        got=0
        run > /dev/null 2>&1 || got=$?
        echo "$got" > status
        cat > rest
      }
    fi)
    expect_status "$how ${input:0:40}" "$(cat "$work/status")" "$want_status"
    expect_rest "$how ${input:0:40}" "$want_rest"
  done
done <<'CASES'
5 0 100 rest of the file\nsecond line\n|0| rest of the file\nsecond line\n
5\n0\n100\nnext line\n|0|\nnext line\n
5 0 100|0|
3.7 20 30 tail\n|0| 30 tail\n
5 1e999 2 3\n|0| 2 3\n
5 20x 7\n|0|x 7\n
abc def\n|1|abc def\n
0 1 2\n|1| 1 2\n
5BLANKS 0BLANKS100 rest\n|0| rest\n
\xef\xbb5 0 100\n|1|5 0 100\n
CASES

# Ended by a signal while it writes the rows, long after the reading: a
# reader of its rows that has taken some of them has seen the reading
# over, and the program, blocked on the rest, is interrupted then.
printf '1000000 0 100 after the numbers\n' > "$work/input"
mkfifo "$work/rows"
(cd "$work" && {
  exec 3<> rows # open both ways, so that neither end waits for the other
  # The program itself in the background, not a subshell running it, so
  # that the signal reaches it; and without the descriptor that holds the
  # pipe's reading end, which would keep it blocked forever if it lived on.
  ${emulator[@]+"${emulator[@]}"} "$program" > rows 2> /dev/null 3<&- &
  pid=$!
  head -c 100 <&3 > /dev/null
  kill -TERM "$pid"
  got=0
  wait "$pid" || got=$?
  echo "$got" > status
  cat > rest
} < input)
expect_status "SIGTERM while writing the rows" "$(cat "$work/status")" 143
expect_rest "SIGTERM while writing the rows" " after the numbers\n"

# Ended by SIGPIPE: its reader goes away after the first byte.
printf '3000 0 100 after the numbers\n' > "$work/input"
(cd "$work" && {
  run 2> /dev/null | head -c 1 > /dev/null || true
  cat > rest
} < input)
expect_rest "SIGPIPE" " after the numbers\n"

# A socket: a byte a read, and the blank after the last number is taken.
python3 - "$work" "${emulator[@]+"${emulator[@]}"}" "$program" <<'EOF'
import socket, subprocess, sys
work, command = sys.argv[1], sys.argv[2:]
ours, theirs = socket.socketpair()
ours.sendall(b"5 0 100 rest\n")
ours.shutdown(socket.SHUT_WR)
subprocess.run(command, stdin=theirs, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL, cwd=work, check=True)
rest = b""
while True:
    piece = theirs.recv(4096)
    if not piece:
        break
    rest += piece
open(work + "/rest", "wb").write(rest)
EOF
expect_rest "a socket" "rest\n"
exit "$status"
