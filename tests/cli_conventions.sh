#!/usr/bin/env bash
# The command-line conventions of rarcheck and rarpack, one row per command
# line: --version, one-line usage errors pointing to --help (exit 2), the
# system's reason in I/O errors, --opt=value and --opt value, "--" ending the
# options, listings and member lines on stdout and messages on stderr, x
# creating DIR and refusing an empty one, one separator in printed paths, the
# listing's rows and totals, damage reports, the progress line on a terminal
# only, and -f for an existing output.
#
# Usage: cli_conventions.sh RARCHECK RARPACK WORK_DIR
set -u
# shellcheck disable=SC2034  # rc and rp are used by the table's command lines, through eval
rc=$(realpath -- "$1") rp=$(realpath -- "$2") w=$(realpath -m -- "$3")
here=$(cd "$(dirname "$0")" && pwd)
export TZ=${TZ:-Europe/Berlin}
command -v script >/dev/null || { echo "FAIL: script (util-linux) is missing: it gives the progress rows a terminal"; exit 1; }

rm -rf "$w" && mkdir -p "$w" && cd "$w" || exit 1
mkdir -p src/sub/deep emptycwd blocker/x4
printf 'hello\n' >src/a.txt
seq 1 3000 >src/sub/b.txt
head -c 70000 /dev/urandom >src/sub/deep/c.bin
printf 'not an archive\n' >plain.txt
# A PE stub whose certificate table (data directory 4) is not empty: signed.
python3 "$here/support/make_pe_stub.py" signed-stub.exe 1024 --signed
: >blocker/x4/sub  # a file where x must make a folder
"$rp" a -q good.rar src || { echo "FAIL: cannot pack the test tree"; exit 1; }
cp good.rar good.before
cp good.rar ./-x.rar
# A copy with one byte of packed data flipped.
cp good.rar bad.rar
python3 -c "
import sys; b = bytearray(open('bad.rar','rb').read()); b[len(b)//2] ^= 0x55; open('bad.rar','wb').write(b)"

passed=0 failed=0
# check_stream FILE EXPECTED: EXPECTED is EMPTY (nothing written), or patterns joined
# by ' ;; ', each an extended regular expression one line must match, "!RE"
# that no line may match, "1:RE" that the first line must match, or
# "ONE:RE" that the stream is exactly one line and it matches.
check_stream() {
  local file=$1 expected=$2 p
  if [ "$expected" = EMPTY ]; then [ ! -s "$file" ]; return; fi
  while [ -n "$expected" ]; do
    p=${expected%% ;; *}
    if [ "$p" = "$expected" ]; then expected=""; else expected=${expected#* ;; }; fi
    case $p in
      '!'*) ! grep -aqE -- "${p#!}" "$file" || return 1 ;;
      1:*) head -n 1 "$file" | grep -aqE -- "${p#1:}" || return 1 ;;
      ONE:*) [ "$(wc -l <"$file")" -eq 1 ] && grep -aqE -- "${p#ONE:}" "$file" || return 1 ;;
      *) grep -aqE -- "$p" "$file" || return 1 ;;
    esac
  done
}

n=0
while IFS='|' read -r exit_want out_expected err_expected cmd; do
  case $exit_want in '' | '#'*) continue ;; esac
  exit_want=$(echo $exit_want) out_expected=$(echo "$out_expected" | sed 's/^ *//; s/ *$//')
  err_expected=$(echo "$err_expected" | sed 's/^ *//; s/ *$//')
  n=$((n + 1))
  status=0
  (cd "$w" && eval "$cmd") >"$w/row$n.out" 2>"$w/row$n.err" </dev/null || status=$?
  why=""
  [ "$status" -eq "$exit_want" ] || why="exit $status, expected $exit_want"
  check_stream "$w/row$n.out" "$out_expected" || why="$why${why:+; }stdout does not match '$out_expected'"
  check_stream "$w/row$n.err" "$err_expected" || why="$why${why:+; }stderr does not match '$err_expected'"
  if [ -z "$why" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $cmd: $why"
    sed 's/^/    stdout: /' "$w/row$n.out" | head -20
    sed 's/^/    stderr: /' "$w/row$n.err" | head -20
  fi
done <<'TABLE'
# exit | stdout | stderr | command line ($rc rarcheck, $rp rarpack, run in the work folder)
# --- --version and --help
0 | ONE:^rarcheck [0-9]+\.[0-9]+$ | EMPTY | $rc --version
0 | ONE:^rarpack [0-9]+\.[0-9]+$ | EMPTY | $rp --version
0 | ONE:^rarpack [0-9]+\.[0-9]+$ | EMPTY | $rp a --version
0 | 1:^usage: rarcheck ;; --version | EMPTY | $rc --help
0 | 1:^usage: rarpack ;; -f, --force | EMPTY | $rp --help
# --- a bad command line: one line naming the fault and pointing to --help, exit 2
2 | EMPTY | ONE:^rarcheck: unknown command 'q' \(try 'rarcheck --help'\)$ | $rc q good.rar
2 | EMPTY | ONE:^rarcheck: no command given \(try 'rarcheck --help'\)$ | $rc
2 | EMPTY | ONE:^rarcheck: l needs an ARCHIVE \(try 'rarcheck --help'\)$ | $rc l
2 | EMPTY | ONE:^rarcheck: x needs an ARCHIVE and a DIR \(try 'rarcheck --help'\)$ | $rc x good.rar
2 | EMPTY | ONE:^rarcheck: unknown option '--bogus' \(try 'rarcheck --help'\)$ | $rc l --bogus good.rar
2 | EMPTY | ONE:^rarcheck: unexpected operand 'more' \(try 'rarcheck --help'\)$ | $rc t good.rar more
2 | EMPTY | ONE:^rarcheck: option --lang needs a value \(try 'rarcheck --help'\)$ | $rc x good.rar out --lang
2 | EMPTY | ONE:^rarcheck: option --lang is for x only \(try 'rarcheck --help'\)$ | $rc l --lang DE good.rar
2 | EMPTY | ONE:^rarcheck: unknown language pack 'FR' | $rc x --lang=FR good.rar outfr
2 | EMPTY | ONE:^rarpack: unknown command 'x' \(try 'rarpack --help'\)$ | $rp x good.rar src
2 | EMPTY | ONE:^rarpack: no command given \(try 'rarpack --help'\)$ | $rp
2 | EMPTY | ONE:^rarpack: unknown option '--bogus' \(try 'rarpack --help'\)$ | $rp a --bogus new.rar src
2 | EMPTY | ONE:^rarpack: a needs an ARCHIVE and a DIR \(try 'rarpack --help'\)$ | $rp a new.rar
2 | EMPTY | ONE:^rarpack: sfx needs a STUB, an OUTPUT and a DIR \(try 'rarpack --help'\)$ | $rp sfx stub.exe new.exe
2 | EMPTY | ONE:^rarpack: unsupported code page '999' .*\(try 'rarpack --help'\)$ | $rp a --codepage=999 new.rar src
2 | EMPTY | ONE:^rarpack: option --exclude needs a value \(try 'rarpack --help'\)$ | $rp a new.rar src --exclude
2 | EMPTY | ONE:^rarpack: option --force takes no value \(try 'rarpack --help'\)$ | $rp a --force=yes new.rar src
# --- I/O errors carry the system's reason
2 | EMPTY | ONE:^rarcheck: missing\.rar: No such file or directory$ | $rc t missing.rar
2 | EMPTY | ONE:^rarcheck: src: Is a directory$ | $rc l src
2 | EMPTY | ONE:^rarcheck: plain\.txt/x\.rar: Not a directory$ | $rc x plain.txt/x.rar out
2 | EMPTY | ONE:^rarcheck: plain\.txt: Not a directory$ | $rc x good.rar plain.txt
2 | EMPTY | ONE:^rarcheck: plain\.txt/out: Not a directory$ | $rc x good.rar plain.txt/out
2 | EMPTY | ONE:^rarcheck: plain\.txt: no archive found$ | $rc t plain.txt
1 | EMPTY | ONE:^rarpack: nodir: No such file or directory$ | $rp a -q new.rar nodir
1 | EMPTY | ONE:^rarpack: plain\.txt: Not a directory$ | $rp a -q new.rar plain.txt
1 | EMPTY | ONE:^rarpack: noorder\.txt: No such file or directory$ | $rp a -q --order noorder.txt new.rar src
1 | EMPTY | ONE:^rarpack: nostub\.exe: No such file or directory$ | $rp sfx -q nostub.exe new.exe src
1 | EMPTY | ^rarpack: .*nofolder/.*: No such file or directory$ | $rp a -q nofolder/new.rar src
# --- the listing: kind line first, header, one row per member, totals; all on stdout
0 | 1:^good\.rar: plain archive \(kind 1\) at offset 0 ;; ^ +Size +Packed +Ratio +Date +Time +Attr +CRC +Name$ ;; ^ +6 +[0-9]+ +[0-9]+% [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [.DRHSAV]{6} 363A3020 a\.txt$ ;; ^ +70000 +[0-9]+ +[0-9]+% .* sub/deep/c\.bin$ ;; ^ +83899 +[0-9]+ +[0-9]+% 5 members$ ;; !\\ | EMPTY | $rc l good.rar
0 | ^ +0 +0 +- .* D.{5} 00000000 sub/deep$ | EMPTY | $rc l good.rar
0 | ^3 verified, 0 failed$ ;; sub/deep/c\.bin +70000 +OK | EMPTY | $rc t good.rar
# --- damage: still the one line on stderr, and a nonzero exit
1 | 1:^bad\.rar: plain archive | ONE:^rarcheck: bad\.rar: archive damaged at offset [0-9]+: . | $rc l bad.rar
1 | . | ^rarcheck: bad\.rar: archive damaged at offset [0-9]+: . | $rc t bad.rar
5 | EMPTY | ONE:^rarcheck: bad\.rar: archive damaged at offset [0-9]+: . | $rc x bad.rar outbad
1 | EMPTY | EMPTY | test -e outbad
# --- --opt=value, --opt value and -- ending the options
0 | ^a\.txt$ ;; ^sub/deep/c\.bin$ | EMPTY | $rc x --lang=DE good.rar out1
0 | ^sub/b\.txt$ | EMPTY | $rc x good.rar out2 --lang 'DE,US,??'
0 | 1:^-x\.rar: plain archive ;; 5 members$ | EMPTY | $rc l -- -x.rar
2 | EMPTY | ONE:^rarcheck: unknown option '-x\.rar' \(try 'rarcheck --help'\)$ | $rc l -x.rar
0 | EMPTY | EMPTY | $rp a -q --exclude='*.bin' -- -y.rar src
0 | [0-9A-F]{8} a\.txt$ ;; sub/b\.txt$ ;; !c\.bin | EMPTY | $rc l -- -y.rar
0 | EMPTY | EMPTY | $rp a -q --exclude '*.txt' ex.rar src
0 | c\.bin$ ;; !a\.txt | EMPTY | $rc l ex.rar
# --- x: member lines on stdout with '/', DIR and its parents created, empty DIR refused
0 | ^a\.txt$ ;; ^sub/b\.txt$ ;; ^sub/deep/c\.bin$ ;; !\\ | EMPTY | $rc x good.rar new/a/b
0 | EMPTY | EMPTY | cmp src/sub/deep/c.bin new/a/b/sub/deep/c.bin
2 | EMPTY | ONE:^rarcheck: empty DIR name .*\(try 'rarcheck --help'\)$ | cd emptycwd && $rc x ../good.rar ""
0 | EMPTY | EMPTY | find emptycwd -mindepth 1 | grep -q . && exit 1 || exit 0
1 | ^sub/b\.txt$ | ^rarcheck: cannot install .*blocker/x4/sub/b\.txt$ ;; !\\ | $rc x good.rar "$w/blocker/x4"
# --- rarpack refuses an existing output unless -f; the output is left as it was
1 | EMPTY | ONE:^rarpack: good\.rar: already exists \(use -f to replace it\); nothing written$ | $rp a -q good.rar src
0 | EMPTY | EMPTY | cmp good.rar good.before
0 | EMPTY | EMPTY | $rp a -q -f good.rar src/sub
0 | 5 members$ | EMPTY | $rc l good.before
0 | 3 members$ ;; !a\.txt | EMPTY | $rc l good.rar
0 | EMPTY | EMPTY | $rp a -q --force good.rar src
# --- progress: drawn on a terminal while packing and verifying, quiet otherwise
0 | packing +100% +files +3/3 ;; verifying +100% +members +5/5 ;; ratio +[0-9]+% ;; good\.rar: 3 files, 2 folders, verified | EMPTY | script -qec "'$rp' a -f good.rar src" /dev/null
0 | !packing ;; !verifying | EMPTY | script -qec "'$rp' a -q -f good.rar src" /dev/null
0 | ONE:^good\.rar: 3 files, 2 folders, verified$ | EMPTY | $rp a -f good.rar src
# --- times: --mtime, --time-zone, SOURCE_DATE_EPOCH, and never the machine's own zone
0 | EMPTY | EMPTY | TZ=UTC0 $rp a -q --mtime=1000000000 t-utc.rar src
0 | 2001-09-09 01:46:40 .* a\.txt$ | EMPTY | $rc l t-utc.rar
0 | EMPTY | EMPTY | $rp a -q --mtime @1000000000 --time-zone=Europe/Berlin t-berlin.rar src
0 | 2001-09-09 03:46:40 .* a\.txt$ | EMPTY | $rc l t-berlin.rar
0 | EMPTY | EMPTY | env -u TZ $rp a -q --mtime=1000000000 t-unset.rar src && cmp t-unset.rar t-utc.rar
0 | EMPTY | EMPTY | TZ=America/New_York $rp a -q --time-zone=UTC0 z1.rar src && TZ=Asia/Tokyo $rp a -q --time-zone UTC0 z2.rar src && cmp z1.rar z2.rar
0 | EMPTY | EMPTY | SOURCE_DATE_EPOCH=1000000000 TZ=UTC0 $rp a -q t-epoch.rar src && cmp t-epoch.rar t-utc.rar
2 | EMPTY | ONE:^rarpack: --mtime takes seconds since 1970, not 'yesterday' | $rp a -q --mtime yesterday t-bad.rar src
# --- a stub that carries a signature: packed, with a warning that the signature breaks
0 | EMPTY | ONE:^rarpack: warning: signed-stub\.exe: carries a signature.*sign the finished setup | $rp sfx -q --no-product-check signed-stub.exe signed-setup.exe src
TABLE

echo "cli conventions: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
