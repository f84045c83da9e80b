#!/usr/bin/env bash
# Checks of what ships around the program: the manual pages, the installed
# layout, the Debian package, the plot tool and the ports' comparison.
#
#   tools_test.sh man-lint MANPAGE...
#   tools_test.sh install BUILD_DIR [EMULATOR...]
#   tools_test.sh package BUILD_DIR VERSION SOURCE_DIR [EMULATOR...]
#   tools_test.sh lintian BUILD_DIR
#   tools_test.sh deb-arch SOURCE_DIR
#   tools_test.sh packager-flags SOURCE_DIR
#   tools_test.sh configure SOURCE_DIR
#   tools_test.sh plot RODHEAT PLOT_TOOL
#   tools_test.sh cross-check RODHEAT CROSS_CHECK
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

# The Debian package of BUILD_DIR, made in $work; its path in $deb.
make_deb() {
  for tool in dpkg-deb dpkg-shlibdeps file; do
    command -v $tool >/dev/null || skip "no $tool (Debian: dpkg-dev, file)"
  done
  (cd "$1" && cpack -G DEB -B "$work" > "$work/cpack.log" 2>&1) ||
    fail "cpack: $(cat "$work/cpack.log")"
  deb=$(ls "$work"/rodheat_*.deb)
}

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
    expected="$expected ./share/man/man1/rodheat-plot.1.gz ./share/man/man1/rodheat.1.gz "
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
    [ "$usage" = "usage: rodheat-plot [RESULT_FILE [OUTPUT]]" ] ||
      fail "installed rodheat-plot --help: $usage"
    ;;

  package)
    make_deb "$2"
    version=$3 source=$4
    shift 4
    emulator=("$@")   # what runs the target's programs in a cross build
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = rodheat ] || fail "package name"
    [ "$(field Version)" = "$version" ] || fail "version $(field Version)"
    field Maintainer | grep -q . || fail "no maintainer"
    field Depends | grep -q 'libc6' || fail "no shared-library dependencies"
    [ "$(field Recommends)" = "gnuplot-nox | gnuplot" ] ||
      fail "recommends: $(field Recommends)"
    # The architecture is the machine the program was built for, whatever
    # machine built it.
    dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/rodheat > "$work/binary"
    case "$(file -b "$work/binary")" in
      *x86-64*) machine=amd64 ;;
      *"Intel 80386"* | *"Intel i386"*) machine=i386 ;;
      *aarch64*) machine=arm64 ;;
      *) machine=$(field Architecture) ;;   # one this check does not know
    esac
    [ "$(field Architecture)" = "$machine" ] ||
      fail "architecture $(field Architecture) for a program built for $machine"
    # Every line of the description within 80 columns.
    long=$(field Description | awk 'length > 80')
    [ -z "$long" ] || fail "description lines over 80 columns: $long"

    # Contents: names, modes and owners.
    dpkg-deb -c "$deb" | awk '{ print $1, $2, $NF }' > "$work/contents"
    cat > "$work/expected" <<'CONTENTS'
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/rodheat
-rwxr-xr-x root/root ./usr/bin/rodheat-plot
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/rodheat/
-rw-r--r-- root/root ./usr/share/doc/rodheat/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/rodheat/copyright
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/rodheat-plot.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/rodheat.1.gz
CONTENTS
    diff "$work/expected" "$work/contents" > "$work/diff" ||
      fail "package contents: $(cat "$work/diff")"

    dpkg-deb -x "$deb" "$work/root"
    doc=$work/root/usr/share/doc/rodheat
    # gzip -9n: no name, no time stamp (bytes 3 to 7 of the header zero),
    # best compression (byte 8 is 2).
    for gz in "$doc/changelog.gz" "$work/root/usr/share/man/man1/rodheat.1.gz" \
              "$work/root/usr/share/man/man1/rodheat-plot.1.gz"; do
      header=$(od -An -tx1 -N9 "$gz" | tr -d ' \n')
      [ "$header" = 1f8b08000000000002 ] || fail "${gz#"$work/root"} header $header"
    done
    # The changelog's latest entry is this version; the copyright file is
    # machine-readable and carries the licence text of LICENSE.
    top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
    [ "$top" = "rodheat ($version) unstable; urgency=medium" ] ||
      fail "latest changelog entry: $top, package version $version"
    [ "$(head -n 1 "$doc/copyright")" = \
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
      fail "copyright file is not machine-readable"
    # The text is the standalone License paragraph's continuation lines.
    awk '/^License: Expat$/ { n++ } n == 2 && /^ / { sub(/^ /, "")
      if ($0 == ".") $0 = ""; print }' "$doc/copyright" > "$work/licence"
    tail -n +5 "$source/LICENSE" | cmp -s - "$work/licence" ||
      fail "the copyright file's licence text differs from LICENSE"
    # The programs run from the package's tree.
    out=$(cd "$work" && echo 3 20 80 | "${emulator[@]}" "$work/root/usr/bin/rodheat")
    [ "$(echo "$out" | tail -n 1)" = "20 23.2822 80 " ] || fail "packaged program: $out"
    "$work/root/usr/bin/rodheat-plot" --help > /dev/null || fail "packaged rodheat-plot --help"
    ;;

  lintian)
    # Debian's package checker: no error and no warning.
    command -v lintian >/dev/null || skip "no lintian"
    make_deb "$2"
    lintian --fail-on error,warning "$deb" > "$work/lintian" 2>&1 ||
      fail "lintian: $(cat "$work/lintian")"
    if grep -E '^[EW]: ' "$work/lintian"; then fail "lintian: $(cat "$work/lintian")"; fi
    cat "$work/lintian"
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

  deb-arch)
    # The package architecture for a target: processor, multiarch triplet,
    # pointer size, expected Debian architecture.
    cat > "$work/arch.cmake" <<CMAKE
include("$2/cmake/debian_architecture.cmake")
rodheat_debian_architecture(arch "\${PROCESSOR}" "\${TRIPLET}" "\${POINTER}")
message("\${arch}")
CMAKE
    while read -r processor triplet pointer expected; do
      [ "$triplet" != - ] || triplet=
      got=$(cmake -DPROCESSOR="$processor" -DTRIPLET="$triplet" -DPOINTER="$pointer" \
              -P "$work/arch.cmake" 2>&1)
      [ "$got" = "$expected" ] ||
        fail "$processor ${triplet:--} $pointer: architecture \"$got\", not $expected"
    done <<'CASES'
x86_64  x86_64-linux-gnu       8 amd64
x86_64  i386-linux-gnu         4 i386
x86_64  -                      4 i386
x86_64  x86_64-linux-gnux32    4 x32
AMD64   -                      8 amd64
aarch64 aarch64-linux-gnu      8 arm64
aarch64 -                      8 arm64
arm64   -                      8 arm64
i686    i386-linux-gnu         4 i386
i386    -                      4 i386
armv7l  arm-linux-gnueabihf    4 armhf
armv5te arm-linux-gnueabi      4 armel
ppc64le powerpc64le-linux-gnu  8 ppc64el
riscv64 riscv64-linux-gnu      8 riscv64
CASES
    ;;

  plot)
    rodheat=$2 plot=$3
    name=$(basename "$plot")
    cd "$work"

    # A PNG from the defaults: signature, then the IHDR chunk with width and
    # height; the picture is readable by all the umask allows, like any file.
    echo 10 0 100 | "$rodheat" > /dev/null
    (umask 022 && "$plot" > out 2> err) || fail "default run: $(cat err)"
    [ "$(cat out)" = "$name: wrote result.png" ] && [ ! -s err ] ||
      fail "default run said: $(cat out err)"
    header=$(od -An -tx1 -N24 result.png | tr -d ' \n')
    [ "${header:0:16}" = 89504e470d0a1a0a ] || fail "not a PNG: $header"
    [ "${header:32:16}" = 000003e800000258 ] || fail "not 1000x600: $header"
    [ "$(stat -c %a result.png)" = 644 ] || fail "result.png mode $(stat -c %a result.png)"

    # The texts of an SVG drawing, one "anchor|text" line each: the title,
    # the axis labels and the tick labels (the x axis's are centred numbers).
    texts() {
      awk '/text-anchor=/ { sub(/.*text-anchor="/, ""); sub(/".*/, ""); anchor = $0; next }
           /<text>/ { t = $0; gsub(/<[^>]*>/, "", t); sub(/^[ \t]+/, "", t)
                      gsub(/&amp;/, "\\&", t); print anchor "|" t }' "$1"
    }
    draw() {   # draw RESULT_FILE: its SVG texts to texts.txt
      "$plot" "$1" drawn.svg > out 2> err || fail "$1: $(cat err)"
      texts drawn.svg > texts.txt
    }
    title_is() {
      grep -qxF "middle|$2" texts.txt || fail "$1: no title \"$2\" in: $(cat texts.txt)"
    }

    # The SVG's curves in the order drawn, one "panel|colour|dashed|markers"
    # line each: panel a above, b below; its colour as rgb(r,g,b); dashed
    # or solid; how many point markers it has.
    curves() {
      awk 'function flush() { if (id != "") print id "|" colour "|" dash "|" markers }
           /<g id="gnuplot_plot_/ { flush()
             id = substr($0, index($0, "gnuplot_plot_") + 13); sub(/".*/, "", id)
             id = id ~ /b$/ ? "b" : "a"
             colour = ""; dash = "solid"; markers = 0; next }
           id != "" && colour == "" && /stroke=.rgb\(/ {
             colour = $0; sub(/.*stroke=.rgb\(/, "", colour); sub(/\).*/, "", colour)
             gsub(/ /, "", colour); if (/stroke-dasharray/) dash = "dashed" }
           id != "" { markers += gsub(/xlink:href=.#gpPt/, "&") }
           END { flush() }' "$1"
    }

    # Titles of real runs: the count of sections and steps, one section,
    # the unstable coefficient from 28 sections on.
    while IFS='|' read -r answers title; do
      echo "$answers" | "$rodheat" > /dev/null 2>&1
      draw result.txt
      title_is "$answers" "$title"
    done <<'CASES'
3 20 80|rodheat: 3 sections, 10 steps
1 5 7|rodheat: 1 section, 10 steps
27 0 100|rodheat: 27 sections, 10 steps
28 0 100|rodheat: 28 sections, 10 steps; unstable: a = 0.50176 exceeds 0.5
CASES

    # Ticks on whole sections: three sections have ticks 0, 1 and 2 only.
    echo 3 20 80 | "$rodheat" > /dev/null
    draw result.txt
    xticks=$(grep -E '^middle\|-?[0-9.]+$' texts.txt | cut -d'|' -f2 | tr '\n' ' ')
    [ "$xticks" = "0 1 2 " ] || fail "x ticks of 3 sections: $xticks"

    # Thinned rods: the title names which sections are shown, with the
    # right ordinal; two rows of zeros, every k-th of W sections.
    # The coefficient is written as every large number is (1.02405e6).
    while read -r width ordinal coefficient; do
      awk -v w="$width" 'BEGIN { for (r = 0; r < 2; r++) {
        for (i = 0; i < w; i++) printf "0 "; printf "\n" } }' > wide.txt
      draw wide.txt
      grep -q "^middle|.*; every $ordinal section shown" texts.txt ||
        fail "$width sections: not \"every $ordinal section\": $(grep '^middle|rodheat' texts.txt)"
      grep -q "^middle|rodheat: $width sections, 1 step; unstable: a = $coefficient exceeds 0.5;" texts.txt ||
        fail "$width sections: not a = $coefficient: $(grep '^middle|rodheat' texts.txt)"
    done <<'CASES'
2001 2nd 2562.56
4001 3rd 10245.1
20001 11th 256026
22001 12th 309788
24001 13th 368671
40001 21st 1.02405e6
42001 22nd 1.12901e6
CASES

    # Every finite value is drawn, the largest doubles too, on an axis
    # scaled by a power of ten; only inf and nan are left out and counted.
    # Each drawn point is one marker, and each of the two curves one more
    # in the key.
    printf '0 1.79769e+308 -1.79769e+308 inf \n0 5 nan 1e+308 \n' > huge.txt
    draw huge.txt
    title_is huge.txt "rodheat: 4 sections, 1 step; 2 values left out (inf, nan)"
    grep -qxF "middle|temperature / 1e308" texts.txt ||
      fail "no scaled axis label: $(cat texts.txt)"
    markers=$(grep -o "<use xlink:href='#gpPt[0-9]*' transform='translate" drawn.svg | wc -l)
    [ "$markers" -eq 8 ] || fail "huge.txt: $markers markers, not 6 values and 2 key entries"
    [ "$(cat err)" = "$name: left out 2 values that cannot be drawn (inf, nan)" ] ||
      fail "huge.txt: $(cat err)"
    # Its first row ends in inf: no exact solution, and the key says so.
    grep -qxF 'middle|(no exact solution:' texts.txt && ! curves drawn.svg | grep -q dashed ||
      fail "huge.txt: exact solution $(curves drawn.svg | tr '\n' ' '), key $(grep '^middle|' texts.txt)"
    # An overflowing run of the program itself.
    echo 60 1e306 -1e306 | "$rodheat" > /dev/null 2>&1
    draw result.txt
    grep -q '^middle|rodheat: 60 sections, 10 steps; unstable: a = 2.304 exceeds 0.5; [0-9]* values left out (inf, nan)$' \
      texts.txt || fail "overflowing run: $(grep '^middle|rodheat' texts.txt)"

    # The exact solution, against one computed another way: the method of
    # images, w = sum over n >= 0 of erfc(((2n+1)L - x) / (2 sqrt(a t)))
    # - erfc(((2n+1)L + x) / (2 sqrt(a t))) with L = S - 1, t the step and
    # a = 0.00064 S^2, and at step 0 the starting profile exactly. Every
    # value of the run is in the table once, as result.txt has it, with
    # value - exact beside it.
    cat > reference.awk <<'AWK'
function erfc(z,   s, term, n, f, k) {
  if (z < 3) {   # 1 - erf(z) by erf's Taylor series
    s = 0; term = z
    for (n = 0; n < 200; n++) {
      s += term / (2 * n + 1)
      term *= -z * z / (n + 1)
      if ((term < 0 ? -term : term) < 1e-18) break
    }
    return 1 - 2 / sqrt(pi) * s
  }
  f = z   # the continued fraction
  for (k = 80; k >= 1; k--) f = z + (k / 2) / f
  return exp(-z * z) / sqrt(pi) / f
}
function magnitude(x) { return x < 0 ? -x : x }
BEGIN { pi = atan2(0, -1); L = s - 1; a = 0.00064 * s * s }
FNR == NR { row[FNR - 1] = $0; next }
{
  lines++
  t = $1; x = $2
  split(row[t], v, " ")
  if ($3 != v[x + 1]) bad = bad " step " t ", section " x ": value " $3
  if (t == 0) expected = x == L ? t2 : t1
  else {
    w = 0
    for (n = 0; n < 4; n++)
      w += erfc(((2 * n + 1) * L - x) / (2 * sqrt(a * t))) \
           - erfc(((2 * n + 1) * L + x) / (2 * sqrt(a * t)))
    expected = t1 + (t2 - t1) * w
  }
  if ((t == 0 && $4 != expected) || magnitude($4 - expected) > 1e-9 * magnitude(t2 - t1))
    bad = bad " step " t ", section " x ": " $4 ", not " expected
  if (magnitude($5 - ($3 - $4)) > 1e-12 * magnitude(t2 - t1))
    bad = bad " step " t ", section " x ": difference " $5
}
END {
  if (lines != 11 * s) bad = bad " " lines " lines"
  print substr(bad, 2, 300)
}
AWK
    while read -r s t1 t2; do
      echo "$s $t1 $t2" | "$rodheat" > /dev/null 2>&1
      "$plot" --exact-table > table.txt 2> err || fail "--exact-table, $s $t1 $t2: $(cat err)"
      [ ! -s err ] || fail "--exact-table, $s $t1 $t2: $(cat err)"
      bad=$(awk -v s="$s" -v t1="$t1" -v t2="$t2" -f reference.awk result.txt table.txt)
      [ -z "$bad" ] || fail "exact solution of $s $t1 $t2:$bad"
    done <<'CASES'
2 0 100
3 20 80
5 0 100
20 0 100
27 60 -40
200 0 100
CASES
    # ... and against the scheme itself on a grid 16 times finer in space,
    # with steps short enough for its coefficient to be 1/6, at section
    # x = i and step k: within half a percent of T2 - T1 at every step.
    echo 20 0 100 | "$rodheat" > /dev/null
    "$plot" --exact-table > table.txt
    awk 'BEGIN { s = 20; m = 16; L = s - 1; a = 0.00064 * s * s; n = L * m
           sub_steps = int(6 * a * m * m) + 1; r = a * m * m / sub_steps
           for (i = 0; i <= n; i++) u[i] = 0
           u[n] = 100
           for (k = 1; k <= 10; k++) {
             for (j = 0; j < sub_steps; j++) {
               for (i = 1; i < n; i++) next_u[i] = u[i] + r * (u[i - 1] - 2 * u[i] + u[i + 1])
               for (i = 1; i < n; i++) u[i] = next_u[i]
             }
             for (i = 0; i <= L; i++) fine[k, i] = u[i * m]
           } }
         $1 > 0 { d = $4 - fine[$1, $2]; if (d < 0) d = -d
                  if (d > 0.5) { printf "step %d, section %d: %s, finer scheme %.6g\n", $1, $2, $4, fine[$1, $2]; exit 1 } }' \
      table.txt > finer.txt || fail "exact solution against a finer run: $(cat finer.txt)"

    # No table where there is no exact solution: one section, or a first
    # row whose ends are not finite.
    printf '7 \n5 7 \n' > one-section.txt
    printf 'inf 0 1 \n0 0 1 \n' > endless.txt
    while IFS='|' read -r input message; do
      status=0
      "$plot" --exact-table "$input" > out 2> err || status=$?
      [ "$status" -eq 1 ] && [ "$(cat err)" = "$name: $input: $message" ] && [ ! -s out ] ||
        fail "--exact-table $input: status $status, $(cat out err)"
    done <<'CASES'
one-section.txt|one section has no exact solution
endless.txt|the ends of the first row are not finite, so there is no exact solution
CASES


    # The key: for each step its largest difference from the exact solution,
    # in the style of every large number (2.73e20, not 2.73x10^20); then
    # the exact curves' entry. Without the exact solution, the steps alone.
    while IFS='|' read -r answers options keys; do
      echo "$answers" | "$rodheat" > /dev/null 2>&1
      # shellcheck disable=SC2086
      "$plot" $options result.txt drawn.svg > out 2> err || fail "$answers $options: $(cat err)"
      got=$(awk '/<title>/ { t = $0; sub(/.*<title>/, "", t); sub(/<\/title>.*/, "", t)
                 if (t !~ /^(gnuplot_plot|Gnuplot$)/) printf "%s, ", t }' drawn.svg)
      [ "$got" = "$keys" ] || fail "$answers $options: key $got"
    done <<'CASES'
5 0 100||0: 0, 1: 1.6, 2: 3.14, 3: 4.52, 4: 5.58, 5: 6.27, 6: 6.62, 7: 6.73, 8: 6.66, 9: 6.48, 10: 6.21, exact, 
200 0 100||0: 0, 1: 2470, 2: 126000, 3: 8e6, 4: 5.75e8, 5: 4.98e10, 6: 4.34e12, 7: 3.81e14, 8: 3.38e16, 9: 3.02e18, 10: 2.73e20, exact, 
5 0 100|--no-exact|0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 
1 5 7||0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 
CASES
    # The largest difference from the exact solution when the values are
    # too large for the difference to be a double.
    printf '1.79769e+308 0 0 -1.79769e+308 \n1.79769e+308 1e308 -1e308 -1.79769e+308 \n' > far.txt
    draw far.txt
    grep -q '<title>1: 2.8e308</title>' drawn.svg || fail "far.txt: key $(grep '<title>1' drawn.svg)"

    # Colours and panels: every step in its viridis colour, from dark purple
    # to yellow, solid with markers, then the exact solution at the same
    # steps, dashed; a run whose rows' magnitudes are far apart has a lower
    # panel where every step's values but zeros are marked, on a scale of
    # powers of ten; the upper axis scaled as "/ 1eN", never "x10^N".
    viridis="68,1,84 72,37,118 65,68,135 53,96,141 42,120,142 33,144,140 34,168,132 67,191,113 122,209,81 187,223,39 253,231,37"
    for answers in "20 0 100" "200 0 100"; do
      echo "$answers" | "$rodheat" > /dev/null 2>&1
      draw result.txt
      curves drawn.svg > curves.txt
      # The markers each row should have in the lower panel: its nonzero
      # values.
      nonzero=$(awk '{ n = 0; for (i = 1; i <= NF; i++) if ($i + 0 != 0) n++; printf "%d ", n }' result.txt)
      expected=$(awk -v colours="$viridis" -v nonzero="$nonzero" -v lower="${answers%% *}" '
        BEGIN { split(colours, c, " "); split(nonzero, z, " ")
                for (k = 1; k <= 11; k++) print "a|" c[k] "|solid|"
                for (k = 1; k <= 11; k++) print "a|" c[k] "|dashed|0"
                print "a|0,0,0|dashed|0"
                if (lower == 200) {
                  for (k = 1; k <= 11; k++) print "b|" c[k] "|solid|" z[k]
                  for (k = 2; k <= 11; k++) print "b|" c[k] "|dashed|0" } }')
      # Above, the markers of the key too. Below, the exact curves from step
      # 1 on: that of step 0 is 0 but for its last point, and leaves an
      # empty group.
      got=$(sed -e 's/^\(a|[^|]*|solid|\)[0-9]*$/\1/' -e '/^b||solid|0$/d' curves.txt)
      [ "$got" = "$expected" ] || fail "$answers: curves
$(diff <(echo "$expected") <(echo "$got"))"
      # The temperature ticks, above and below: the exact curves keep
      # within the end temperatures, and so does the axis.
      yticks=$(grep -E '^end\|-?[0-9][0-9e.]*$' texts.txt | cut -d'|' -f2 | tr '\n' ' ')
      if [ "${answers%% *}" = 20 ]; then
        [ "$yticks" = "0 20 40 60 80 100 " ] || fail "$answers: temperature ticks $yticks"
      else
        [ "$yticks" = "-3 -2 -1 0 1 2 3 0.01 1 100 10000 1e6 1e8 1e10 1e12 1e14 1e16 1e18 1e20 " ] &&
          grep -qxF 'middle|temperature / 1e20' texts.txt &&
          grep -qxF 'middle||temperature|, logarithmic; 0 left out' texts.txt ||
          fail "$answers: axes $(cat texts.txt)"
        grep -q 'viewBox="0 0 1000 900"' drawn.svg || fail "$answers: not 1000 by 900"
      fi
      if grep -q '10<tspan\|x10\|×10' drawn.svg; then fail "$answers: a power of ten as x10^N"; fi
    done

    # The lower panel's scale and the section axis, read from the ticks: the
    # first two on the section axis, the lowest of the lower panel. The
    # scale reaches three decades below the exact solution next to the
    # last end at every step. Both panels begin where something reaches the
    # scale, as the title and the section label say: before the first tick
    # every value, and every exact one drawn, is below the lowest tick, and
    # one within the first interval is not. A stable run has one panel and
    # the whole rod.
    while IFS='|' read -r answers options from lowest title; do
      echo "$answers" | "$rodheat" > /dev/null 2>&1
      # shellcheck disable=SC2086
      "$plot" $options result.txt drawn.svg > out 2> err || fail "$answers $options: $(cat err)"
      texts drawn.svg > texts.txt
      "$plot" --exact-table > table.txt
      read -r first second _ <<< "$(grep -E '^middle\|[0-9]+$' texts.txt | cut -d'|' -f2 | tr '\n' ' ')"
      # The first number left of the plots (the key's are right of them)
      # after the upper panel's section label.
      got=$(awk '/translate\(/ { x = $0; sub(/.*translate\(/, "", x); x += 0 }
                 /<text>/ { t = $0; gsub(/<[^>]*>|[ \t]/, "", t) }
                 /<text>/ && t == "sectionindex" { below = 1 }
                 below && /<text>/ && x < 80 && t ~ /^-?[0-9][0-9e.]*$/ { print t; exit }' drawn.svg)
      [ "$first" = "$from" ] && [ "${got:--}" = "$lowest" ] ||
        fail "$answers $options: section axis from $first, lowest tick below ${got:-none}"
      title_is "$answers $options" "$title"
      label=$(grep '^middle|section index' texts.txt | sed -n '$s/^middle|//p')
      exact=1 drawn="|T| and |exact|"
      [ -z "$options" ] || exact=0 drawn="|T|"
      if [ "$from" -eq 0 ]; then
        [ "$label" = "section index" ] || fail "$answers $options: section label $label"
      else
        [ "$label" = "section index; before section $from every $drawn is below $lowest" ] ||
          fail "$answers $options: section label $label"
      fi
      [ "$lowest" != - ] || continue
      bad=$(awk -v from="$from" -v spacing=$((second - first)) -v lowest="$lowest" \
                -v exact=$exact -v near=$((${answers%% *} - 2)) '
        function magnitude(x) { return x < 0 ? -x : x }
        { m = exact ? magnitude($4) : 0
          if ($3 !~ /n/ && magnitude($3) > m) m = magnitude($3) }
        exact && $1 > 0 && $2 == near && magnitude($4) < 1000 * lowest {
          print "step " $1 ", section " $2 ": exact " $4 ", lowest tick " lowest }
        $2 < from && m >= lowest { print "section " $2 " not shown, step " $1 ": " $3 ", exact " $4 }
        $2 < from + spacing && m >= lowest { reached = 1 }
        END { if (from > 0 && !reached) print "nothing reaches " lowest " before section " from + spacing }' \
        table.txt | head -n 3)
      [ -z "$bad" ] || fail "$answers $options: $bad"
    done <<'CASES'
200 0 100||110|0.01|rodheat: 200 sections, 10 steps; unstable: a = 25.6 exceeds 0.5; sections 110 to 199 shown
100 0 100||55|0.01|rodheat: 100 sections, 10 steps; unstable: a = 6.4 exceeds 0.5; sections 55 to 99 shown
200 0 100|--no-exact|189|100|rodheat: 200 sections, 10 steps; unstable: a = 25.6 exceeds 0.5; sections 189 to 199 shown
60 1e306 -1e306||0|1e302|rodheat: 60 sections, 10 steps; unstable: a = 2.304 exceeds 0.5; 47 values left out (inf, nan)
20 0 100||0|-|rodheat: 20 sections, 10 steps
CASES
    # A thinned rod, zoomed, under a title too long for one line.
    echo 2001 0 100 | "$rodheat" > /dev/null 2>&1
    draw result.txt
    title_is "2001 0 100" "rodheat: 2001 sections, 10 steps; unstable: a = 2562.56 exceeds 0.5;"
    title_is "2001 0 100" "every 2nd of sections 1100 to 2000 shown"

    # The command line: help on standard output and status 0; a wrong
    # command line, one line of usage on standard error and status 2.
    usage="usage: $name [RESULT_FILE [OUTPUT]]"
    for option in -h --help; do
      "$plot" "$option" > out 2> err || fail "$option: status $?"
      [ "$(head -n 1 out)" = "$usage" ] && [ ! -s err ] || fail "$option: $(cat out err)"
    done
    while IFS='|' read -r arguments message; do
      status=0
      # shellcheck disable=SC2086
      "$plot" $arguments > out 2> err || status=$?
      [ "$status" -eq 2 ] || fail "$arguments: status $status"
      [ "$(cat err)" = "$name: $message ($usage)" ] && [ ! -s out ] ||
        fail "$arguments: $(cat out err)"
    done <<'CASES'
--bogus|unknown option --bogus
-x result.txt|unknown option -x
a.txt b.png c|too many arguments
--exact-table --no-exact|--exact-table and --no-exact exclude each other
--exact-table result.txt x.png|--exact-table writes no picture, so it takes no OUTPUT
result.txt x.bmp|cannot tell a picture format from the name of x.bmp: it should end in .png, .svg, .pdf, .jpg, .jpeg or .gif
result.txt dir/x.png.txt|cannot tell a picture format from the name of dir/x.png.txt: it should end in .png, .svg, .pdf, .jpg, .jpeg or .gif
CASES

    # The format follows the extension, in either case; a name without one
    # is a PNG. The first bytes of each.
    echo 3 20 80 | "$rodheat" > /dev/null
    while read -r output magic; do
      "$plot" result.txt "$output" > out 2> err || fail "$output: $(cat err)"
      [ "$(od -An -tx1 -N4 "$output" | tr -d ' \n')" = "$magic" ] ||
        fail "$output begins $(od -An -c -N8 "$output")"
    done <<'CASES'
x.png 89504e47
X.PNG 89504e47
x.svg 3c3f786d
x.pdf 25504446
x.jpg ffd8ffe0
x.JPEG ffd8ffe0
x.gif 47494638
picture 89504e47
CASES

    # Failures: status 1 and exactly one line in words, no output of
    # gnuplot, no shell warning, no picture and no file left behind.
    mkdir dir
    : > empty.txt
    printf '1 2 abc \n' > bad.txt
    printf '1 2 \n\n3 4 \n' > gap.txt
    printf '1 2 3 \n1 2 3 \n1 2 \n' > short.txt
    printf '1 \n1 2 \n1 2 3 \n' > one.txt
    printf '1 \n1 \n' > single.txt
    # A value is quoted with every byte that could drive a terminal escaped,
    # and cut.
    printf '1 2\033[2J"\\\001 \n' > control.txt
    printf '1 1234567890123456789012345x \n' > long.txt
    printf 'inf nan \n' > nothing.txt
    awk 'BEGIN { for (r = 0; r < 12; r++) print "1 2 " }' > rows.txt
    echo 3 20 80 | "$rodheat" > /dev/null
    while IFS='|' read -r input output message; do
      ls -A dir > before
      status=0
      "$plot" "$input" "$output" > out 2> err || status=$?
      [ "$status" -eq 1 ] || fail "$input $output: status $status"
      [ "$(cat err)" = "$name: $message" ] && [ ! -s out ] ||
        fail "$input $output: $(cat out err)"
      ls -A dir | cmp -s - before || fail "$input $output left files: $(ls -A dir)"
    done <<'CASES'
missing.txt|dir/x.png|cannot read missing.txt: No such file or directory
dir|dir/x.png|cannot read dir: Is a directory
empty.txt|dir/x.png|empty.txt is empty, not a rodheat result file
bad.txt|dir/x.png|bad.txt is not a rodheat result file: line 1, value 3, "abc", is not a number
gap.txt|dir/x.png|gap.txt is not a rodheat result file: line 2 is empty
short.txt|dir/x.png|short.txt is not a rodheat result file: line 3 has 2 values, 3 expected
one.txt|dir/x.png|one.txt is not a rodheat result file: line 3 has 3 values, 2 expected
single.txt|dir/x.png|single.txt is not a rodheat result file: line 2 has 1 value, 2 expected
control.txt|dir/x.png|control.txt is not a rodheat result file: line 1, value 2, "2\x1B[2J\"\\\x01", is not a number
long.txt|dir/x.png|long.txt is not a rodheat result file: line 1, value 2, "123456789012345678901234...", is not a number
rows.txt|dir/x.png|rows.txt is not a rodheat result file: 12 rows, at most 11 expected
nothing.txt|dir/x.png|nothing.txt has no value that can be drawn, only inf and nan
result.txt|/missing/dir/x.png|cannot write /missing/dir/x.png: No such file or directory
result.txt|result.txt/x.png|cannot write result.txt/x.png: Not a directory
result.txt|dir|cannot write dir: Is a directory
CASES
    if [ "$(id -u)" -ne 0 ]; then
      chmod 555 dir
      status=0
      "$plot" result.txt dir/x.png > out 2> err || status=$?
      chmod 755 dir
      [ "$status" -eq 1 ] && [ "$(cat err)" = "$name: cannot write dir/x.png: Permission denied" ] ||
        fail "read-only directory: status $status, $(cat err)"
    fi
    # A failed run keeps an existing picture as it was.
    cp result.png kept.png
    "$plot" bad.txt result.png 2> /dev/null && fail "bad.txt was drawn"
    cmp -s kept.png result.png || fail "a failed run changed result.png"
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
    ;;

  *) fail "unknown check $1" ;;
esac
