#!/usr/bin/env bash
# Checks of what ships around the program: the manual pages, the installed
# layout, the configure and its packager's flags, and the ports'
# comparison.
#
#   tools_test.sh man-lint MANPAGE...
#   tools_test.sh install BUILD_DIR [EMULATOR...]
#   tools_test.sh packager-flags SOURCE_DIR
#   tools_test.sh configure SOURCE_DIR
#   tools_test.sh cross-check RODHEAT CROSS_CHECK
#   tools_test.sh wine-reruns WINE_RERUNS CMAKE CTEST
#
# A check whose tools are not installed exits 77, which CTest counts as
# skipped: the suite runs on a machine with just a compiler, CMake and
# GoogleTest, and CI installs the rest.
set -euo pipefail
# The rows each check expects are those of the default number format,
# whatever the shell that ran the suite had set.
unset PRINTF_EXPONENT_DIGITS

skip() { echo "skipped: $*"; exit 77; }

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case "$1" in
  man-lint)
    # Any message at all, warning or style, fails; both linters where both
    # are installed.
    shift
    command -v mandoc >/dev/null || command -v groff >/dev/null ||
      skip "neither mandoc nor groff is installed"
    for page in "$@"; do
      if command -v mandoc >/dev/null; then
        mandoc -Tlint "$page" > "$work/lint" 2>&1 || true
        [ ! -s "$work/lint" ] || fail "mandoc: $(cat "$work/lint")"
      fi
      if command -v groff >/dev/null; then
        groff -ww -z -man "$page" 2> "$work/groff" || fail "groff failed on $page"
        [ ! -s "$work/groff" ] || fail "groff: $(cat "$work/groff")"
      fi
    done
    ;;

  install)
    build=$2
    shift 2
    emulator=("$@")   # what runs the target's programs in a cross build
    cmake --install "$build" --prefix "$work/prefix" > /dev/null
    found=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
    expected="./bin/rodheat ./bin/rodheat-plot ./share/doc/rodheat/LICENSE"
    expected="$expected ./share/doc/rodheat/README.md ./share/doc/rodheat/result.png"
    expected="$expected ./share/man/man1/rodheat-plot.1.gz ./share/man/man1/rodheat.1.gz"
    for module in __init__ command exact figure reading; do
      expected="$expected ./share/rodheat/rodheat_plot/$module.py"
    done
    expected="$expected "
    # The pages are the build's, compressed.
    for page in rodheat rodheat-plot; do
      gzip -dc "$work/prefix/share/man/man1/$page.1.gz" | cmp -s - "$build/$page.1" ||
        fail "installed $page.1.gz is not the build's $page.1"
    done
    [ "$found" = "$expected" ] || fail "installed files: $found"
    # Every relative link of the installed README.md leads to an installed
    # file.
    doc=$work/prefix/share/doc/rodheat
    grep -o '](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//; s/#.*//' |
      grep -v -E '^([a-z]+:|$)' | while IFS= read -r link; do
        [ -f "$doc/$link" ] || fail "installed README.md links to $link, not installed"
      done
    [ -x "$work/prefix/bin/rodheat" ] && [ -x "$work/prefix/bin/rodheat-plot" ] ||
      fail "installed programs are not executable"
    out=$(cd "$work" && echo 3 20 80 | "${emulator[@]}" "$work/prefix/bin/rodheat")
    [ "$(echo "$out" | tail -n 1)" = "20 23.2822 80 " ] || fail "installed program: $out"
    # The plot tool speaks under its installed name.
    usage=$("$work/prefix/bin/rodheat-plot" --help | head -n 1)
    [ "$usage" = "usage: rodheat-plot [--no-exact] [RESULT_FILE [OUTPUT]]" ] ||
      fail "installed rodheat-plot --help: $usage"
    ;;

  packager-flags)
    # A packager's flags reach the program and are never overridden; the
    # project's own hardening fills in only what they leave unset. Each
    # case configures a tree of its own with CXXFLAGS and LDFLAGS as a
    # packaging tool sets them, builds the program, and reads its compile
    # and link commands.
    source=$2
    command -v readelf >/dev/null || skip "no readelf (Debian: binutils)"
    check_flags() {   # BUILD_TYPE CXXFLAGS LDFLAGS, then what the commands must show
      local type=$1 cxxflags=$2 ldflags=$3 tree=$work/tree$RANDOM
      shift 3
      CXXFLAGS=$cxxflags LDFLAGS=$ldflags cmake -S "$source" -B "$tree" \
        -DRODHEAT_TESTS=OFF -DCMAKE_BUILD_TYPE="$type" > "$work/configure.log" 2>&1 ||
        fail "configure with CXXFLAGS=$cxxflags: $(cat "$work/configure.log")"
      cmake --build "$tree" --target rodheat -j 4 -- VERBOSE=1 > "$work/build.log" 2>&1 ||
        fail "build with CXXFLAGS=$cxxflags: $(tail -n 20 "$work/build.log")"
      local compile link
      compile=$(grep -- '-c .*main\.cpp$' "$work/build.log")
      link=$(grep -- ' -o rodheat ' "$work/build.log")
      for want in "$@"; do
        case $want in
          compile:*) grep -q -e "${want#compile:}" <<< "$compile" ||
                       fail "CXXFLAGS=$cxxflags: compile lacks ${want#compile:}: $compile" ;;
          !compile:*) ! grep -q -e "${want#!compile:}" <<< "$compile" ||
                       fail "CXXFLAGS=$cxxflags: compile has ${want#!compile:}: $compile" ;;
          link:*) grep -q -e "${want#link:}" <<< "$link" ||
                    fail "LDFLAGS=$ldflags: link lacks ${want#link:}: $link" ;;
          !link:*) ! grep -q -e "${want#!link:}" <<< "$link" ||
                     fail "LDFLAGS=$ldflags: link has ${want#!link:}: $link" ;;
          bindnow) readelf -d "$tree/rodheat" | grep -q 'BIND_NOW\|FLAGS.*NOW' ||
                     fail "LDFLAGS=$ldflags: the program is not bound at start-up" ;;
          lazy) ! readelf -d "$tree/rodheat" | grep -q 'BIND_NOW\|FLAGS.*NOW' ||
                  fail "LDFLAGS=$ldflags: the program is bound at start-up" ;;
        esac
      done
      rm -rf "$tree"
    }
    # Debian's flags, with level 3: kept as given, and nothing added, in
    # Debian's build type (None) as in one that optimises of its own.
    for type in None RelWithDebInfo; do
      check_flags $type "-g -O2 -fstack-protector-strong -D_FORTIFY_SOURCE=3" \
      "-Wl,-z,relro -Wl,-z,now" \
      "compile:-O2 -fstack-protector-strong -D_FORTIFY_SOURCE=3" \
      "!compile:_FORTIFY_SOURCE=2" "!compile:-U_FORTIFY_SOURCE" \
      "compile:-ffp-contract=off" "link:-Wl,-z,relro -Wl,-z,now" bindnow
    done
    # A packager that binds lazily and leaves fortification off.
    check_flags Release "-O2 -U_FORTIFY_SOURCE" "-Wl,-z,lazy" \
      "!compile:-D_FORTIFY_SOURCE" "link:-z,relro" "!link:-z,now" lazy
    # No flags at all: the project's own hardening; fortification only in
    # a build type that optimises, as it needs the optimiser.
    check_flags Release "" "" "compile:-D_FORTIFY_SOURCE=2" "link:-z,relro" \
      "link:-z,now" bindnow
    check_flags None "" "" "!compile:_FORTIFY_SOURCE" "link:-z,now"
    ;;

  configure)
    # What a configure does without what it looks for: without GoogleTest
    # the tests are left out with one line (and required, it stops); without
    # gzip it stops, rather than install uncompressed or no manual pages.
    source=$2
    no_gtest=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DRODHEAT_GTEST_SOURCE=$work/none)
    cmake -S "$source" -B "$work/auto" "${no_gtest[@]}" > "$work/auto.log" 2>&1 ||
      fail "configure without GoogleTest failed: $(cat "$work/auto.log")"
    notice=$(grep -c '^-- Tests: not built, GoogleTest not found' "$work/auto.log" || true)
    [ "$notice" = 1 ] || fail "configure without GoogleTest said: $(cat "$work/auto.log")"
    [ ! -e "$work/auto/tests" ] || fail "configure without GoogleTest made the tests' tree"
    for case in "RODHEAT_TESTS=ON:GoogleTest is not found" \
                "RODHEAT_GZIP=RODHEAT_GZIP-NOTFOUND:gzip not found: it is needed"; do
      option=${case%%:*} expect=${case#*:}
      rm -rf "$work/stop"
      extra=("${no_gtest[@]}")
      # A gzip that is not there, found nowhere else: the search skips the
      # system's directories.
      if [ "${option%%=*}" = RODHEAT_GZIP ]; then
        extra+=(-DRODHEAT_TESTS=OFF -DCMAKE_IGNORE_PATH="/usr/bin;/bin;/usr/local/bin"
                -DCMAKE_CXX_COMPILER="$(command -v c++)" -DCMAKE_MAKE_PROGRAM="$(command -v make)")
      fi
      if cmake -S "$source" -B "$work/stop" "${extra[@]}" -D"$option" > "$work/stop.log" 2>&1; then
        fail "configure with $option did not stop"
      fi
      grep -q "$expect" "$work/stop.log" || fail "configure with $option said: $(cat "$work/stop.log")"
    done
    ;;

  cross-check)
    # The comparison of a port with the native build: a program matches
    # itself, and a side that leaves no err.txt (a run Wine's cmd could not
    # start) is a mismatch named as such, not a failure of the tool.
    rodheat=$2 tool=$3
    "$tool" --random 20 "$rodheat" "$rodheat" > "$work/same" 2>&1 ||
      fail "against itself: $(cat "$work/same")"
    printf '#!/bin/sh\nrm -f err.txt\nexec "%s"\n' "$rodheat" > "$work/no-err"
    chmod +x "$work/no-err"
    status=0
    "$tool" --random 0 "$rodheat" "$work/no-err" > "$work/differs" 2>&1 || status=$?
    [ "$status" -eq 1 ] && grep -q "err.txt only on one side" "$work/differs" ||
      fail "no err.txt on one side: status $status, $(tail -n 5 "$work/differs")"
    # A run that never ends (qemu-user spinning under the data-size limit)
    # is killed at the time limit, with what it started, and is a mismatch;
    # the others still match.
    printf '#!/bin/sh\nif grep -q "^2147483647" in.txt; then sleep 600 & echo $! > "%s"; wait; fi\nexec "%s"\n' \
      "$work/hung.pid" "$rodheat" > "$work/hangs"
    chmod +x "$work/hangs"
    status=0
    timeout 100 "$tool" --random 3 --timeout 2 "$rodheat" "$work/hangs" > "$work/hung" 2>&1 ||
      status=$?
    [ "$status" -eq 1 ] && grep -q "the cross run was still going after 2 s, and was killed" "$work/hung" &&
      [ "$(grep -c MISMATCH "$work/hung")" -eq 1 ] ||
      fail "a run that never ends: status $status, $(tail -n 5 "$work/hung")"
    # Against a 32-bit program under an emulator, the case under the
    # data-size limit is left out, and said so; against a 64-bit one it
    # stays. (The emulator here runs the native program in their place.)
    printf '#!/bin/sh\nexec "%s"\n' "$rodheat" > "$work/emulator"
    chmod +x "$work/emulator"
    for class in 1 2; do
      printf "\\177ELF\\00$class" > "$work/elf$class"
      "$tool" --random 0 "$rodheat" "$work/elf$class" "$work/emulator" > "$work/class$class" 2>&1 ||
        fail "an ELF program of class $class under an emulator: $(tail -n 5 "$work/class$class")"
    done
    runs() { sed -n 's/^\([0-9]*\) of \1 runs match$/\1/p' "$1"; }
    grep -q "^left out: refusal: more than memory (a 32-bit program under an emulator" "$work/class1" &&
      ! grep -q "^left out" "$work/class2" && [ "$(runs "$work/class1")" -eq $(($(runs "$work/class2") - 1)) ] ||
      fail "the limited case under an emulator: $(cat "$work/class1" "$work/class2")"
    # Killed, it is gone or a zombie (Z) that init has yet to reap.
    state=$(ps -o stat= -p "$(cat "$work/hung.pid")" || true)
    case $state in "" | Z*) ;; *) fail "the run that never ends was left running ($state)" ;; esac
    ;;

  wine-reruns)
    # What CI runs again under Wine: of a real ctest run's failures, only
    # the tests that crashed (SEGFAULT) after GoogleTest's "[  PASSED  ]"
    # with no failed test; every other failure is named and fails it.
    tool=$2 cmake=$3 ctest=$4
    mkdir "$work/toy"
    cat > "$work/toy/CMakeLists.txt" <<'TOY'
cmake_minimum_required(VERSION 3.20)
project(toy NONE)
enable_testing()
# NAME|WHAT IT PRINTS (printf)|HOW IT ENDS
set(cases
  "Runs/Crash.AfterPassing/0  # GetParam() = 3 20 80|[ RUN      ] a\\n[       OK ] a\\n[  PASSED  ] 1 test.\\n|kill -SEGV $$"
  "Crash.AfterASkip|[  SKIPPED ] a\\n[  PASSED  ] 0 tests.\\n[  SKIPPED ] 1 test, listed below:\\n|kill -SEGV $$"
  "Crash.BeforePassing|[ RUN      ] a\\n|kill -SEGV $$"
  "Crash.AfterAFailure|[  FAILED  ] a\\n[  PASSED  ] 0 tests.\\n[  FAILED  ] 1 test, listed below:\\n|kill -SEGV $$"
  "Fails.AfterPassing|[  PASSED  ] 1 test.\\n|exit 139"
  "Hangs.AfterPassing|[  PASSED  ] 1 test.\\n|exec sleep 60"
  "Passes|[  PASSED  ] 1 test.\\n|exit 0")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 text)
  list(GET parts 2 end)
  add_test(NAME "${name}" COMMAND sh -c "printf '${text}'; ${end}")
endforeach()
set_tests_properties(Hangs.AfterPassing PROPERTIES TIMEOUT 2)
TOY
    "$cmake" -S "$work/toy" -B "$work/toy/build" > /dev/null
    # Every case: the two that crashed after passing are to run again, and
    # the four other failures are named.
    status=0
    (cd "$work/toy/build" && "$ctest" -j 7 --output-junit "$work/all.xml" > "$work/all.out") || true
    "$tool" "$work/all.out" "$work/all.xml" > "$work/again" 2> "$work/others" || status=$?
    printf '1:Runs/Crash.AfterPassing/0  # GetParam() = 3 20 80\n2:Crash.AfterASkip\n' > "$work/expected"
    [ "$status" -eq 1 ] && cmp -s "$work/again" "$work/expected" ||
      fail "every case: status $status, to run again: $(cat "$work/again")"
    for other in "3 Crash.BeforePassing: SEGFAULT, before" "4 Crash.AfterAFailure: SEGFAULT, before" \
                 "5 Fails.AfterPassing: Failed" "6 Hangs.AfterPassing: Timeout"; do
      grep -q -F "test $other" "$work/others" || fail "not named as a failure: $other: $(cat "$work/others")"
    done
    [ "$(wc -l < "$work/others")" -eq 4 ] || fail "failures named: $(cat "$work/others")"
    # Only crashes after passing: they are run again, and nothing fails.
    (cd "$work/toy/build" && "$ctest" -I 0,0,0,1,2,7 --output-junit "$work/some.xml" > "$work/some.out") || true
    "$tool" "$work/some.out" "$work/some.xml" > "$work/again" 2> "$work/others" ||
      fail "crashes after passing only: $(cat "$work/others")"
    cmp -s "$work/again" "$work/expected" || fail "crashes after passing only: to run again: $(cat "$work/again")"
    # ctest failed, naming no test (here: no tests at all): a failure.
    (cd "$work/toy/build" && "$ctest" -R nothing --no-tests=error --output-junit "$work/none.xml" > "$work/none.out" 2>&1) &&
      fail "ctest with no tests passed"
    status=0
    "$tool" "$work/none.out" "$work/none.xml" > "$work/again" 2> "$work/others" || status=$?
    [ "$status" -eq 1 ] && [ ! -s "$work/again" ] || fail "no failed test named: status $status, $(cat "$work/again")"
    ;;

  *) fail "unknown check $1" ;;
esac
