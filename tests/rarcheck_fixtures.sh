#!/usr/bin/env bash
# Runs rarcheck over the real archives of the fixture folder and compares what
# `rarcheck x` installs with what unar extracts: the same bytes, the same
# modification times and the same read-only state.
# Usage: rarcheck_fixtures.sh RARCHECK FIXTURE_DIR WORK_DIR
set -u
rarcheck=$1 fixtures=$2 work=$3

if [ ! -d "$fixtures" ]; then
  echo "SKIPPED: fixture folder $fixtures is absent"
  exit 77  # ctest reports the test as skipped
fi
if ! command -v unar >/dev/null; then
  echo "unar is missing: run scripts/bootstrap.sh" >&2
  exit 1
fi
# unar (GNUstep) takes its zone from GNUSTEP_TZ, not TZ: give both the same.
export TZ=${TZ:-Europe/Berlin}
export GNUSTEP_TZ=$TZ
rm -rf "$work" && mkdir -p "$work"

passed=0 failed=0
check() {  # check DESCRIPTION COMMAND...: one verdict line per check
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAIL: $what"; fi
}

# archive | exit of t | exit of x | unar's files that x must not write (reason)
# mixed-v20: the text's stored name is "????.txt", which Windows refuses, so the
# install reports it and ends with 1; unar takes the Unicode name instead.
# sfx-gui-v29: its members need an unpacking version above 20: 1 for both.
# subblocks-stored: FTIME 0 is no valid date, so no time is applied.
while IFS='|' read -r name t_exit x_exit not_written no_time; do
  archive=$fixtures/$name
  [ -f "$archive" ] || { echo "FAIL: $name missing from the fixture folder"; failed=$((failed + 1)); continue; }
  ours=$work/ours/$name theirs=$work/theirs/$name
  mkdir -p "$ours" "$theirs"

  "$rarcheck" t "$archive" >"$work/$name.t.log" 2>&1
  check "$name: rarcheck t exits with $t_exit (got $?)" test "$?" -eq "$t_exit"
  "$rarcheck" x "$archive" "$ours" >"$work/$name.x.log" 2>&1
  check "$name: rarcheck x exits with $x_exit (got $?)" test "$?" -eq "$x_exit"
  unar -q -D -o "$theirs" -f "$archive" >/dev/null 2>&1
  check "$name: unar extracts it" test "$?" -eq 0

  while IFS= read -r -d '' file; do
    rel=${file#"$theirs"/}
    if [ -n "$not_written" ] && printf '%s\n' $not_written | grep -qxF "$rel"; then
      check "$name: $rel is not written" test ! -e "$ours/$rel"
      continue
    fi
    check "$name: $rel written" test -f "$ours/$rel"
    [ -f "$ours/$rel" ] || continue
    check "$name: $rel has unar's bytes" cmp -s "$file" "$ours/$rel"
    if [ "$no_time" != yes ]; then
      check "$name: $rel has unar's time" test "$(stat -c %Y "$file")" = "$(stat -c %Y "$ours/$rel")"
    fi
    check "$name: $rel has unar's read-only state" \
      test "$( [ -w "$file" ] && echo w)" = "$( [ -w "$ours/$rel" ] && echo w)"
  done < <(find "$theirs" -type f -print0)
  # Nothing beyond unar's files, apart from the folders of the members.
  extra=$(cd "$ours" && find . -type f | sed 's|^\./||' | while read -r f; do [ -e "$theirs/$f" ] || echo "$f"; done)
  check "$name: no file beyond unar's ($extra)" test -z "$extra"
done <<'TABLE'
comments-stored-v20.rar|0|0||no
mixed-v20.rar|0|1|тест.txt|no
sfx-gui-v29.exe|1|1|testfile.txt acknow.txt|no
subblocks-stored.rar|0|0||yes
unix-host-v20.rar|0|0||no
wave-v20.rar|0|0||no
TABLE

"$rarcheck" l "$fixtures/sfx-gui-v29.exe" >"$work/sfx.l.log" 2>&1
check "sfx-gui-v29.exe is found at offset 92672 as kind 3" grep -q "(kind 3) at offset 92672" "$work/sfx.l.log"
"$rarcheck" t "$work/does-not-exist.rar" >"$work/missing.log" 2>&1
check "a missing file gives exit 2" test "$?" -eq 2
check "a missing file gives a one-line error" test "$(wc -l <"$work/missing.log")" -eq 1
printf 'no archive here\n' >"$work/plain.txt"
"$rarcheck" t "$work/plain.txt" >"$work/plain.log" 2>&1
check "a file without an archive gives exit 2" test "$?" -eq 2
check "a file without an archive is named in the error" grep -q "no archive found" "$work/plain.log"

echo "fixtures: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
