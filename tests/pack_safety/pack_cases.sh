#!/usr/bin/env bash
# rarpack on folders a release engineer may hand it: links of every kind,
# special files, names Windows cannot use, names in other code pages, case
# collisions, install paths near the length limit, dates the archive cannot
# hold, setup stubs that are not executables, outputs that must not be
# replaced, interruptions, failed verification and the 2 GiB limit.
#
# One table of folder cases: each row builds a small tree and states either
# the refusal (a message line naming the file and the reason, exit 1, no
# output, no temporary file) or the exact member names of the archive.
# Usage: pack_cases.sh RARPACK RARPACK_HOOKS RARCHECK WORK_DIR
set -u
rarpack=$1 hooks=$2 rarcheck=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
export TZ=${TZ:-Europe/Berlin}

rm -rf "$work" && mkdir -p "$work"
passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

# Member names of an archive, one per line, as stored (code-page bytes): the
# name column (from column 65) of the listing's rows, between the header and
# its rule (lines 1-3) and the closing rule and totals. The listing prints the
# stored '\' separators as '/', which no stored name holds otherwise.
members() { "$rarcheck" l "$1" | sed -n '4,$p' | sed '$d' | sed '$d' | cut -c65- | tr '/' '\\'; }
# Temporary outputs left anywhere under the work folder.
leftovers() { find "$work" -name '.*.rarpack-*.tmp' | head -1; }

# A valid stub: the headers a PE image starts with, in 4096 bytes.
make_stub() { python3 "$here/../support/make_pe_stub.py" "$1" 4096; }

# Every line rarpack wrote to stderr is one "rarpack: ..." line.
one_line_messages() {
  local bad
  bad=$(grep -v '^rarpack: ' "$1" | head -1)
  [ -z "$bad" ]
}

n=0
# row DESCRIPTION SETUP OPTIONS EXPECT
#   SETUP runs in the folder to pack, DIR; $work/outside/secret/key.txt exists.
#   EXPECT is "refuse:TEXT" (TEXT on a stderr line, after "DIR/") or
#   "ok:M1|M2|..." (the members in archive order; \xHH for code-page bytes).
row() {
  local what=$1 setup=$2 opts=$3 expect=$4
  n=$((n + 1))
  local w=$work/case$n
  mkdir -p "$w/DIR" "$w/outside/secret"
  echo "outside secret" >"$w/outside/secret/key.txt"
  (cd "$w/DIR" && eval "$setup") || { fail "$what: the case's tree cannot be made"; return; }
  local status=0
  # shellcheck disable=SC2086
  "$rarpack" a -q $opts "$w/out.rar" "$w/DIR" >"$w/stdout" 2>"$w/stderr" || status=$?
  case $expect in
    refuse:*)
      local text=${expect#refuse:}
      if [ "$status" -ne 1 ]; then fail "$what: exit $status, expected 1"; return; fi
      if ! grep -qF -- "rarpack: $w/DIR/$text" "$w/stderr"; then
        fail "$what: no line 'rarpack: DIR/$text' in: $(cat "$w/stderr")"; return
      fi
      if [ -e "$w/out.rar" ]; then fail "$what: an output was written"; return; fi
      ;;
    ok:*)
      if [ "$status" -ne 0 ]; then fail "$what: exit $status: $(cat "$w/stderr")"; return; fi
      local want got
      want=$(printf '%b' "${expect#ok:}" | tr '|' '\n')
      got=$(members "$w/out.rar")
      if [ "$got" != "$want" ]; then
        fail "$what: members [$(echo "$got" | tr '\n' '|')], expected [$(echo "$want" | tr '\n' '|')]"; return
      fi
      if ! "$rarcheck" t "$w/out.rar" >/dev/null 2>&1; then fail "$what: rarcheck t fails"; return; fi
      # Every file installs with the bytes of the entry it was packed from,
      # into a short folder: the long-path cases use up the rest.
      local x; x=$(mktemp -d /tmp/pc.XXXXXX)
      "$rarcheck" x "$w/out.rar" "$x" >/dev/null 2>&1 || { fail "$what: rarcheck x fails"; rm -rf "$x"; return; }
      local m
      while IFS= read -r m; do
        case $m in *[$'\x80'-$'\xff']*) continue ;; esac
        local p=${m//\\//}
        if [ -f "$w/DIR/$p" ] && ! cmp -s "$w/DIR/$p" "$x/$p"; then
          fail "$what: $m installs with other bytes than DIR/$p"; rm -rf "$x"; return
        fi
      done <<<"$got"
      rm -rf "$x"
      ;;
  esac
  if ! one_line_messages "$w/stderr"; then fail "$what: a message is not one 'rarpack: ' line"; return; fi
  if [ -n "$(leftovers)" ]; then fail "$what: temporary file left: $(leftovers)"; return; fi
  pass
}

long() { printf '%*s' "$1" '' | tr ' ' "${2:-a}"; }
d100=$(long 99 d)   # a folder name of 99 bytes: 100 with its backslash

# --- Symbolic links and special files --------------------------------------
row "link to a file outside"            'ln -s ../outside/secret/key.txt key.txt' '' \
    'refuse:key.txt: is a symbolic link (to ../outside/secret/key.txt)'
row "link outside, --follow-links"      'ln -s ../outside/secret/key.txt key.txt' '--follow-links' \
    'refuse:key.txt: symbolic link leads outside the folder'
row "link outside, --follow-outside-links" 'ln -s ../outside/secret/key.txt key.txt' '--follow-outside-links' \
    'ok:key.txt'
row "link to a file inside"             'mkdir sub && echo a >sub/file.txt && ln -s sub/file.txt dup.txt' '' \
    'refuse:dup.txt: is a symbolic link (to sub/file.txt)'
row "link inside, followed"             'mkdir sub && echo a >sub/file.txt && ln -s sub/file.txt dup.txt' '--follow-links' \
    'ok:sub|dup.txt|sub\\file.txt'
row "link to a folder inside, followed" 'mkdir real && echo r >real/f && ln -s real alias' '--follow-links' \
    'ok:alias|real|alias\\f|real\\f'
row "link to ."                         'echo a >a && ln -s . dot' '--follow-links' \
    'refuse:dot: symbolic link loop'
row "link to ..: outside"               'echo a >a && ln -s .. up' '--follow-links' \
    'refuse:up: symbolic link leads outside the folder'
row "link to .., outside allowed"       'echo a >a && ln -s .. up' '--follow-outside-links' \
    'refuse:up: symbolic link loop'
row "link to an ancestor, deeper"       'mkdir -p x/y && echo a >x/y/a && ln -s ../.. x/y/back' '--follow-links' \
    'refuse:x/y/back: symbolic link loop'
row "links to each other"               'ln -s b a && ln -s a b' '--follow-links' \
    'refuse:a: symbolic link loop'
row "dangling link"                     'ln -s nowhere dangling' '' \
    'refuse:dangling: is a symbolic link (to nowhere)'
row "dangling link, followed"           'ln -s nowhere dangling' '--follow-links' \
    'refuse:dangling: dangling symbolic link (to nowhere)'
row "named pipe"                        'mkfifo pipe' '' \
    'refuse:pipe: is a named pipe (FIFO)'
row "link to a named pipe, followed"    'mkfifo p && ln -s p l' '--follow-links --exclude p' \
    'refuse:l: symbolic link to a named pipe (FIFO)'
row "--exclude sees a link's own name"  'echo k >keep.txt && ln -s ../outside/secret/key.txt key.txt' '--exclude key.txt' \
    'ok:keep.txt'
row "--exclude leaves out a pipe"       'echo k >keep.txt && mkfifo pipe' '--exclude pipe' \
    'ok:keep.txt'

# --- Names Windows cannot use -----------------------------------------------
for name in CON con aux.txt 'NUL .txt' COM1.log lpt9 CONOUT\$ COM¹; do
  row "device name '$name'" "echo x >'$name'" '' "refuse:$name: name is a Windows device name"
done
for ch in '<' '>' ':' '"' '|' '?' '*'; do
  row "character '$ch'" "echo x >'a${ch}b'" '' "refuse:a${ch}b: name holds '$ch', which Windows does not allow"
done
row "control character"                 "echo x >\$'tab\\tname'" '' 'refuse:tab	name: name holds the control character 0x09'
row "trailing dot"                      'echo x >dot.' '' 'refuse:dot.: name ends with a dot'
row "trailing blank"                    "echo x >'blank '" '' 'refuse:blank : name ends with a blank'
row "backslash inside a name"           "echo x >'back\\slash'" '' 'refuse:back\slash: name holds a backslash'
row "device name as a folder, once"     'mkdir -p aux/deep && echo x >aux/deep/f' '' 'refuse:aux: name is a Windows device name'
row "names differing by case"           'echo a >README.TXT && echo b >readme.txt' '' \
    'refuse:readme.txt: name differs only by case from'
row "folders differing by case"         'mkdir Docs docs && echo a >Docs/a && echo b >docs/b' '' \
    'refuse:docs: name differs only by case from'
row "same name in two folders"          'mkdir a b && echo a >a/readme.txt && echo b >b/README.TXT' '' \
    'ok:a|b|a\\readme.txt|b\\README.TXT'

# --- Code page ---------------------------------------------------------------
row "UTF-8 name in 1252"                'echo x >Grüße.txt' '' 'ok:Gr\xfc\xdfe.txt'
row "UTF-8 name in 437"                 'echo x >Grüße.txt' '--codepage 437' 'ok:Gr\x81\xe1e.txt'
row "UTF-8 name in 850"                 'echo x >Øre.txt' '--codepage 850' 'ok:\x9dre.txt'
row "UTF-8 name in 1250"                'echo x >Łódź.txt' '--codepage 1250' 'ok:\xa3\xf3d\x9f.txt'
row "Cyrillic name in 1251"             'echo x >Привет.txt' '--codepage 1251' 'ok:\xcf\xf0\xe8\xe2\xe5\xf2.txt'
row "Cyrillic name in 1252"             'echo x >Привет.txt' '' \
    'refuse:Привет.txt: name cannot be written in code page 1252 (character U+041F)'
row "German name in 1251"               'echo x >Grüße.txt' '--codepage 1251' \
    'refuse:Grüße.txt: name cannot be written in code page 1251 (character U+00FC)'
row "decomposed umlaut"                 "echo x >\$'Gru\\xcc\\x88\\xc3\\x9fe.txt'" '' \
    $'refuse:Gru\xcc\x88\xc3\x9fe.txt: name cannot be written in code page 1252 (character U+0308, a combining mark'
row "not UTF-8"                         "echo x >\$'\\xff.txt'" '' \
    $'refuse:\xff.txt: name is not valid UTF-8'
row "case collision after conversion"   'echo a >ÄRGER.txt && echo b >ärger.txt' '' \
    'refuse:ärger.txt: name differs only by case from'
row "Cyrillic case collision in 1251"   'echo a >ПРИВЕТ && echo b >привет' '--codepage 1251' \
    'refuse:привет: name differs only by case from'

# --- Install path length -----------------------------------------------------
row "path of 159 bytes fits beside 100" "mkdir $d100 && echo x >$d100/$(long 59 f)" '' \
    "ok:$d100|$d100\\\\$(long 59 f)"
row "path of 160 bytes does not"        "mkdir $d100 && echo x >$d100/$(long 60 f)" '' \
    "refuse:$d100/$(long 60 f): install path too long: 160 bytes of name + 100 bytes allowed for the install folder = 260 > 259"
row "allowance lowered to 50"           "mkdir $d100 && echo x >$d100/$(long 109 f)" '--install-folder-allowance 50' \
    "ok:$d100|$d100\\\\$(long 109 f)"
row "allowance 50, one byte too many"   "mkdir $d100 && echo x >$d100/$(long 110 f)" '--install-folder-allowance 50' \
    "refuse:$d100/$(long 110 f): install path too long: 210 bytes of name + 50 bytes allowed"
row "length counted in code-page bytes" "mkdir $d100 && echo x >$d100/$(long 58 f)ü" '' \
    "ok:$d100|$d100\\\\$(long 58 f)\\xfc"

# --- Dates -------------------------------------------------------------------
row "date before 1980, strict"          'echo x >old.txt && touch -d "1970-06-01 12:00" old.txt' '--strict-dates' \
    'refuse:old.txt: date 1970-06-01 lies outside 1980..2107'
row "date after 2107, strict"           'echo x >late.txt && touch -d "2150-06-01 12:00" late.txt' '--strict-dates' \
    'refuse:late.txt: date 2150-06-01 lies outside 1980..2107'

# Clamped dates: a warning naming the file, and the first or last date the
# archive can hold, never a wrapped one.
w=$work/dates && mkdir -p "$w/DIR"
echo x >"$w/DIR/old.txt" && touch -d "1970-06-01 12:00" "$w/DIR/old.txt"
echo x >"$w/DIR/late.txt" && touch -d "2150-06-01 12:00" "$w/DIR/late.txt"
if "$rarpack" a -q "$w/out.rar" "$w/DIR" 2>"$w/stderr" &&
   grep -qF "rarpack: warning: $w/DIR/old.txt: date 1970-06-01 lies outside 1980..2107; stored as 1980-01-01 00:00:00" "$w/stderr" &&
   grep -qF "rarpack: warning: $w/DIR/late.txt: date 2150-06-01 lies outside 1980..2107; stored as 2107-12-31 23:59:58" "$w/stderr" &&
   "$rarcheck" l "$w/out.rar" | grep -a ' old\.txt$' | grep -q ' 1980-01-01 00:00:00 ' &&
   "$rarcheck" l "$w/out.rar" | grep -a ' late\.txt$' | grep -q ' 2107-12-31 23:59:58 '; then
  pass
else
  fail "dates outside 1980..2107 are clamped with a warning: $(cat "$w/stderr")"
fi

# --- Setup stubs and the product's files -------------------------------------
w=$work/stubs && mkdir -p "$w/DIR" "$w/product"
echo x >"$w/DIR/a.txt"
for f in QXTV.EXE UNINST.EXE LICENSE.TXT ORDER.HTM BESTELL.HTM; do echo "$f" >"$w/product/$f"; done
make_stub "$w/stub.exe"
head -c 4096 /dev/zero | tr '\0' 'S' >"$w/plain.bin"
python3 -c "
import sys; b = bytearray(open('$w/stub.exe','rb').read()); b[0x3C:0x40] = (0x100000).to_bytes(4, 'little')
open('$w/badoffset.exe','wb').write(b)"
python3 -c "
import sys; b = bytearray(open('$w/stub.exe','rb').read()); b[0x80:0x84] = b'NE\0\0'
open('$w/nope.exe','wb').write(b)"
mkdir "$w/folder.exe"
# sfx_case DESCRIPTION EXPECTED_STATUS STDERR_TEXT ARGS...
sfx_case() {
  local what=$1 want=$2 text=$3; shift 3
  rm -f "$w/setup.exe"
  local status=0
  "$rarpack" sfx -q "$@" >/dev/null 2>"$w/stderr" || status=$?
  if [ "$status" -ne "$want" ]; then fail "$what: exit $status, expected $want: $(cat "$w/stderr")"; return; fi
  if [ -n "$text" ] && ! grep -qF -- "$text" "$w/stderr"; then fail "$what: no '$text' in: $(cat "$w/stderr")"; return; fi
  if [ "$want" -ne 0 ] && [ -e "$w/setup.exe" ]; then fail "$what: an output was written"; return; fi
  if [ "$want" -eq 0 ] && ! "$rarcheck" t "$w/setup.exe" >/dev/null 2>&1; then fail "$what: rarcheck t fails"; return; fi
  one_line_messages "$w/stderr" || { fail "$what: a message is not one line"; return; }
  pass
}
sfx_case "stub is a folder"          1 "rarpack: $w/folder.exe: the stub is not a regular file" "$w/folder.exe" "$w/setup.exe" "$w/product"
sfx_case "stub without MZ"           1 "rarpack: $w/plain.bin: is not a Windows executable: it does not start with \"MZ\"" "$w/plain.bin" "$w/setup.exe" "$w/product"
sfx_case "PE offset outside"         1 "rarpack: $w/badoffset.exe: is not a Windows executable: its PE header offset 1048576 lies outside the file" "$w/badoffset.exe" "$w/setup.exe" "$w/product"
sfx_case "no PE signature"           1 "rarpack: $w/nope.exe: is not a Windows executable: no \"PE\\0\\0\"" "$w/nope.exe" "$w/setup.exe" "$w/product"
sfx_case "product files present"     0 "" "$w/stub.exe" "$w/setup.exe" "$w/product"
sfx_case "product files missing"     1 "rarpack: $w/DIR: the setup needs LICENSE.TXT at the top of the product folder and it is missing" "$w/stub.exe" "$w/setup.exe" "$w/DIR"
sfx_case "--no-product-check"        0 "" --no-product-check "$w/stub.exe" "$w/setup.exe" "$w/DIR"
mkdir -p "$w/nouninst" && cp "$w/product/"* "$w/nouninst/" && rm "$w/nouninst/UNINST.EXE"
sfx_case "uninstaller missing"       1 "the setup needs UnInst.exe at the top" "$w/stub.exe" "$w/setup.exe" "$w/nouninst"

# --- Output safety ------------------------------------------------------------
w=$work/output && mkdir -p "$w/DIR"
head -c 20000 /dev/urandom >"$w/DIR/data.bin"
echo "text" >"$w/DIR/a.txt"
mkdir -p "$w/other" && echo "previous" >"$w/other/old.txt"
"$rarpack" a -q "$w/previous.rar" "$w/other" || fail "output: cannot make the earlier output"
# out_case DESCRIPTION EXPECTED_STATUS STDERR_TEXT ENV... -- ARGS...: OUTPUT
# ($w/out.rar) starts as a copy of an earlier good archive and must still be
# that archive after every failing case.
out_case() {
  local what=$1 want=$2 text=$3; shift 3
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  cp "$w/previous.rar" "$w/out.rar"
  local status=0
  (for e in "${envs[@]}"; do export "${e?}"; done; "$@") >/dev/null 2>"$w/stderr" || status=$?
  if [ "$status" -ne "$want" ]; then fail "$what: exit $status, expected $want: $(cat "$w/stderr")"; return; fi
  if [ -n "$text" ] && ! grep -qF -- "$text" "$w/stderr"; then fail "$what: no '$text' in: $(cat "$w/stderr")"; return; fi
  if [ "$want" -ne 0 ] && ! cmp -s "$w/previous.rar" "$w/out.rar"; then fail "$what: the earlier output changed"; return; fi
  if [ -n "$(leftovers)" ]; then fail "$what: temporary file left: $(leftovers)"; rm -f "$(leftovers)"; return; fi
  pass
}
# SIGINT with its default disposition, whatever the caller of this script set.
default_int() { python3 -c 'import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])' "$@"; }
out_case "interrupted (SIGINT)"       130 "" RARPACK_TEST_HOOK=interrupt -- default_int "$hooks" a -q -f "$w/out.rar" "$w/DIR"
out_case "terminated (SIGTERM)"       143 "" RARPACK_TEST_HOOK=terminate -- "$hooks" a -q -f "$w/out.rar" "$w/DIR"
out_case "verification fails"         1 "rarpack: $w/out.rar: VERIFICATION FAILED" RARPACK_TEST_HOOK=corrupt -- "$hooks" a -q -f -m0 "$w/out.rar" "$w/DIR"
out_case "limit reached while writing" 1 "rarpack: $w/out.rar: the file would grow beyond 5000 bytes" RARPACK_TEST_FILE_LIMIT=5000 -- "$hooks" a -q -f -m3 "$w/out.rar" "$w/DIR"
out_case "a good run replaces it"     0 "" -- "$rarpack" a -q -f "$w/out.rar" "$w/DIR"
if members "$w/out.rar" | grep -qx 'data.bin' && "$rarcheck" t "$w/out.rar" >/dev/null; then pass; else fail "output: the good run did not replace the earlier output"; fi
# Interrupted from outside while the temporary file exists.
cp "$w/previous.rar" "$w/out.rar"
RARPACK_TEST_HOOK=stall "$hooks" a -q -f "$w/out.rar" "$w/DIR" 2>/dev/null &
pid=$!
for _ in $(seq 100); do [ -n "$(leftovers)" ] && break; sleep 0.1; done
seen=$(leftovers)
kill -TERM "$pid"
status=0; wait "$pid" || status=$?
if [ -n "$seen" ] && [ "$status" -eq 143 ] && [ ! -e "$seen" ] && cmp -s "$w/previous.rar" "$w/out.rar"; then
  pass
else
  fail "terminated from outside: temporary file '$seen', exit $status, left: $(leftovers)"
fi
# Interrupted with no earlier output: nothing is left behind.
rm -f "$w/fresh.rar"
status=0; RARPACK_TEST_HOOK=interrupt default_int "$hooks" a -q "$w/fresh.rar" "$w/DIR" 2>/dev/null || status=$?
if [ "$status" -eq 130 ] && [ ! -e "$w/fresh.rar" ] && [ -z "$(leftovers)" ]; then pass; else fail "interrupted without an earlier output: exit $status"; fi

# Outputs that are not regular files, or are inputs, are refused untouched.
mkfifo "$w/pipe.rar"
mkdir "$w/folder.rar"
ln -s previous.rar "$w/link.rar"
if mknod "$w/node.rar" c 1 3 2>/dev/null; then node=$w/node.rar; else node=/dev/null; fi
refuse_output() {  # refuse_output DESCRIPTION OUTPUT TEXT ARGS...
  local what=$1 out=$2 text=$3; shift 3
  local before; before=$(stat -c '%F %i %s' "$out" 2>/dev/null)
  local status=0
  "$@" 2>"$w/stderr" >/dev/null || status=$?
  if [ "$status" -ne 1 ]; then fail "$what: exit $status, expected 1"; return; fi
  if ! grep -qF -- "rarpack: $out: $text" "$w/stderr"; then fail "$what: no 'rarpack: $out: $text' in: $(cat "$w/stderr")"; return; fi
  if [ "$(stat -c '%F %i %s' "$out" 2>/dev/null)" != "$before" ]; then fail "$what: $out changed"; return; fi
  if [ -n "$(leftovers)" ]; then fail "$what: temporary file left"; return; fi
  pass
}
refuse_output "output is a named pipe"      "$w/pipe.rar"   "exists and is a named pipe" "$rarpack" a -q "$w/pipe.rar" "$w/DIR"
refuse_output "output is a folder"          "$w/folder.rar" "exists and is a folder" "$rarpack" a -q "$w/folder.rar" "$w/DIR"
refuse_output "output is a symbolic link"   "$w/link.rar"   "exists and is a symbolic link" "$rarpack" a -q "$w/link.rar" "$w/DIR"
refuse_output "output is a device node"     "$node"         "exists and is a character device" "$rarpack" a -q "$node" "$w/DIR"
make_stub "$w/stub.exe"
refuse_output "output is the stub"          "$w/stub.exe"   "the output is one of the inputs" "$rarpack" sfx -q --no-product-check "$w/stub.exe" "$w/stub.exe" "$w/DIR"
echo a.txt >"$w/order.txt"
refuse_output "output is the order file"    "$w/order.txt"  "the output is one of the inputs" "$rarpack" a -q --order "$w/order.txt" "$w/order.txt" "$w/DIR"
echo "in DIR" >"$w/DIR/inside.rar"
refuse_output "output is a file in DIR"     "$w/DIR/inside.rar" "the output lies inside the folder being packed" "$rarpack" a -q "$w/DIR/inside.rar" "$w/DIR"
refuse_output "output is new, inside DIR"   "$w/DIR/new.rar" "the output lies inside the folder being packed" "$rarpack" a -q "$w/DIR/new.rar" "$w/DIR"
[ ! -e "$w/DIR/new.rar" ] && pass || fail "output inside DIR: a file was created"
echo target >"$w/outside.bin" && mkdir -p "$w/L" && ln -s "$w/outside.bin" "$w/L/t"
refuse_output "output is a followed link's target" "$w/outside.bin" "the output is one of the inputs" \
  "$rarpack" a -q --follow-outside-links "$w/outside.bin" "$w/L"

# --- The 2 GiB the setup can address --------------------------------------------
# Sparse stand-ins: their sizes are known from the scan, and the refusal
# comes before a byte of them is read.
w=$work/limit && mkdir -p "$w/DIR" "$w/toolarge"
make_stub "$w/stub.exe"
for f in QXTV.EXE UNINST.EXE LICENSE.TXT ORDER.HTM BESTELL.HTM; do echo "$f" >"$w/DIR/$f"; done
truncate -s $((2147483647 - 4096)) "$w/DIR/big.bin"
cp "$work/output/previous.rar" "$w/setup.exe"
cp "$w/setup.exe" "$w/setup.before"
status=0
"$rarpack" sfx -q -f -m0 "$w/stub.exe" "$w/setup.exe" "$w/DIR" 2>"$w/stderr" || status=$?
if [ "$status" -eq 1 ] &&
   grep -qF "rarpack: $w/setup.exe: the file would take at least" "$w/stderr" &&
   grep -qF "(4096 of them the stub), beyond 2147483647" "$w/stderr" &&
   cmp -s "$w/setup.exe" "$w/setup.before" && [ -z "$(leftovers)" ]; then
  pass
else
  fail "stub and stored data past 2 GiB: exit $status: $(cat "$w/stderr")"
fi
truncate -s 2147483648 "$w/toolarge/huge.bin"
status=0
"$rarpack" a -q -m0 "$w/huge.rar" "$w/toolarge" 2>"$w/stderr" || status=$?
if [ "$status" -eq 1 ] && grep -qF "rarpack: $w/toolarge/huge.bin: file larger than 2147483647 bytes" "$w/stderr" &&
   [ ! -e "$w/huge.rar" ]; then
  pass
else
  fail "a file past 2 GiB: exit $status: $(cat "$w/stderr")"
fi

rm -f "$w/DIR/big.bin" "$w/toolarge/huge.bin"

echo "pack cases: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
