#!/usr/bin/env bash
# Checks of what ships around the program: the manual page, the installed
# layout, the Debian package and the plot tool.
#
#   tools_test.sh man-lint MANPAGE
#   tools_test.sh install BUILD_DIR
#   tools_test.sh package BUILD_DIR VERSION
#   tools_test.sh plot RODHEAT PLOT_TOOL
#
# A check whose tools are not installed exits 77, which CTest counts as
# skipped: the suite runs on a machine with just a compiler, CMake and
# GoogleTest, and CI installs the rest.
set -euo pipefail

skip() { echo "skipped: $*"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$1" in
  man-lint)
    # Any message at all, warning or style, fails; both linters where both
    # are installed.
    linted=0
    if command -v mandoc >/dev/null; then
      mandoc -Tlint "$2" > "$work/lint" 2>&1 || true
      [ ! -s "$work/lint" ] || fail "mandoc: $(cat "$work/lint")"
      linted=1
    fi
    if command -v groff >/dev/null; then
      groff -ww -z -man "$2" 2> "$work/groff" || fail "groff failed"
      [ ! -s "$work/groff" ] || fail "groff: $(cat "$work/groff")"
      linted=1
    fi
    [ "$linted" = 1 ] || skip "neither mandoc nor groff is installed"
    ;;

  install)
    cmake --install "$2" --prefix "$work/prefix" > /dev/null
    [ -x "$work/prefix/bin/rodheat" ] || fail "no bin/rodheat"
    [ -f "$work/prefix/share/man/man1/rodheat.1" ] || fail "no man1/rodheat.1"
    found=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
    [ "$found" = "./bin/rodheat ./share/man/man1/rodheat.1 " ] ||
      fail "installed files: $found"
    out=$(cd "$work" && echo 3 20 80 | "$work/prefix/bin/rodheat")
    [ "$(echo "$out" | tail -n 1)" = "20 23.2822 80 " ] || fail "installed program: $out"
    ;;

  package)
    for tool in dpkg-deb dpkg-shlibdeps file; do
      command -v $tool >/dev/null || skip "no $tool (Debian: dpkg-dev, file)"
    done
    (cd "$2" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) ||
      fail "cpack: $(cat "$work/cpack.log")"
    deb=$(ls "$work"/rodheat_*.deb)
    [ "$(dpkg-deb -f "$deb" Package)" = rodheat ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$3" ] || fail "version $(dpkg-deb -f "$deb" Version)"
    dpkg-deb -f "$deb" Maintainer | grep -q . || fail "no maintainer"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no shared-library dependencies"
    files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort | tr '\n' ' ')
    [ "$files" = "./usr/bin/rodheat ./usr/share/man/man1/rodheat.1 " ] ||
      fail "package files: $files"
    ;;

  plot)
    rodheat=$2 plot=$3
    cd "$work"
    echo 10 0 100 | "$rodheat" > /dev/null
    "$plot" > "$work/out" 2>&1 || fail "plot-result: $(cat "$work/out")"
    # PNG signature, then the IHDR chunk with width and height.
    header=$(od -An -tx1 -N24 result.png | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "not a PNG: $header"
    [ "${header:32:16}" = 000003e800000258 ] || fail "not 1000x600: $header"

    # A run that overflows still draws, and says what it left out.
    echo 60 1e306 -1e306 | "$rodheat" > /dev/null 2>&1
    "$plot" result.txt big.png 2> err > /dev/null || fail "overflowing run: $(cat err)"
    grep -q "left out 48 values" err || fail "no word of what was left out: $(cat err)"

    # Files that are not result files fail with a message that names them.
    : > empty.txt
    printf '1 2 abc \n' > bad.txt
    for file in missing.txt empty.txt bad.txt; do
      if "$plot" "$file" out.png 2> err; then fail "$file was accepted"; fi
      grep -q "^plot-result: \"$file\"" err || fail "$file: $(cat err)"
    done
    ;;

  *) fail "unknown check $1" ;;
esac
