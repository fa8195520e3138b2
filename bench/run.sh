#!/usr/bin/env bash
# Compares our packer, our decoder and the setup with peer tools on one corpus
# and writes a Markdown report to build/bench/report.md (also printed).
#
# usage: bench/run.sh [--small]
#   --small  a corpus of about 6 MiB and one run per figure (a quick check that
#            the script works); without it about 66 MiB and the median of
#            three runs.
#
# Every figure is measured in this run. A measurement that fails (a tool
# exits non-zero, or its output does not match the corpus) is printed as
# "failed", never as a number.
#
# Needs the native build (build/native/bin: rarpack, rarcheck), the Win32
# build's driver.exe and build/QXTavrinSetup.exe with build/payload
# (scripts/make_setup.sh). Work files go to build/bench/ and /dev/shm.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BENCH_SOURCE="$ROOT/bench"
OUT="$ROOT/build/bench"
CORPUS="$OUT/corpus"
BIN="${TAVRIN_NATIVE_BIN:-$ROOT/build/native/bin}"
SETUP="${TAVRIN_SETUP:-$ROOT/build/QXTavrinSetup.exe}"
PAYLOAD="${TAVRIN_PAYLOAD:-$ROOT/build/payload}"
DRIVER="${TAVRIN_DRIVER:-$ROOT/build/win32/bin/driver.exe}"
NODE_PREFIX="$OUT/node"
SHM="/dev/shm/qxtavrin-bench-$$"

SMALL=0
case "${1:-}" in
  --small) SMALL=1 ;;
  "") ;;
  *) echo "usage: bench/run.sh [--small]" >&2; exit 2 ;;
esac

MIB=1048576
if [ "$SMALL" -eq 1 ]; then
  RUNS=1 WINE_RUNS=1 SLOW_RUNS=1
  TEXT_CAP=$((3 * MIB / 4)) BIN_CAP=$((3 * MIB / 4)) PACKED_CAP=$((MIB / 2))
  FILE_CAP=$((256 * 1024))
else
  # The slow packers (-m4, -m5, gzip -9, xz -6) run once.
  RUNS=3 WINE_RUNS=3 SLOW_RUNS=1
  TEXT_CAP=$((26 * MIB)) BIN_CAP=$((26 * MIB)) PACKED_CAP=$((10 * MIB))
  FILE_CAP=$((4 * MIB))
fi

log() { printf 'bench: %s\n' "$*" >&2; }

# --- packages ------------------------------------------------------------------
# Installed only when missing.
need_packages() {
  local missing=() p sudo=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -eq 0 ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  log "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null ||
    { DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q >/dev/null &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; }
}
need_packages nsis time xvfb x11-utils xauth
# Tools that may come from elsewhere than Debian's package: by command.
for pair in unar:unar gzip:gzip xz:xz-utils tar:tar node:nodejs npm:npm wine:wine; do
  command -v "${pair%%:*}" >/dev/null || need_packages "${pair#*:}"
done
if [ ! -f "$NODE_PREFIX/node_modules/node-unrar-js/package.json" ]; then
  log "installing node-unrar-js"
  mkdir -p "$NODE_PREFIX"
  npm install --prefix "$NODE_PREFIX" --no-audit --no-fund node-unrar-js >/dev/null 2>&1 ||
    log "npm install of node-unrar-js failed"
fi

for f in "$BIN/rarpack" "$BIN/rarcheck"; do
  [ -x "$f" ] || { echo "bench: missing $f (scripts/build.sh native)" >&2; exit 1; }
done

mkdir -p "$OUT"
WORK="$OUT/work"
rm -rf "$WORK" "$SHM"
mkdir -p "$WORK" "$SHM"
XVFB_PID=""
cleanup() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
  fi
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$SHM"
  wait 2>/dev/null
}
trap cleanup EXIT

# --- corpus ------------------------------------------------------------------------
# Sorted file lists and fixed caps: the same machine gives the same corpus.
# Only plain names (no blanks or other characters) are taken.
CORPUS_TOTAL=0
declare -A GROUP_FILES GROUP_BYTES

plain_name() { [[ "$1" =~ ^[A-Za-z0-9._+/-]+$ ]]; }

# add_files GROUP STRIP CAP: copies the files named on stdin (sorted) into
# corpus/GROUP with STRIP removed from their paths, until the group holds CAP
# bytes. Empty files and files above FILE_CAP are left out.
add_files() {
  local group="$1" strip="$2" cap="$3" src rel size
  while IFS= read -r src; do
    [ "${GROUP_BYTES[$group]:-0}" -ge "$cap" ] && break
    plain_name "$src" || continue
    size=$(stat -c %s "$src" 2>/dev/null) || continue
    [ "$size" -gt 0 ] && [ "$size" -le "$FILE_CAP" ] || continue
    rel="$group/${src#"$strip"}"
    mkdir -p "$CORPUS/${rel%/*}"
    cp "$src" "$CORPUS/$rel" || continue
    GROUP_FILES[$group]=$(( ${GROUP_FILES[$group]:-0} + 1 ))
    GROUP_BYTES[$group]=$(( ${GROUP_BYTES[$group]:-0} + size ))
  done
}

# add_man_pages CAP: man pages uncompressed, into corpus/text/man.
add_man_pages() {
  local cap="$1" src rel size
  while IFS= read -r src; do
    [ "${GROUP_BYTES[text]:-0}" -ge "$cap" ] && break
    plain_name "$src" || continue
    rel="text/man/${src#/usr/share/man/}"
    rel="${rel%.gz}"
    mkdir -p "$CORPUS/${rel%/*}"
    zcat "$src" > "$CORPUS/$rel" 2>/dev/null || { rm -f "$CORPUS/$rel"; continue; }
    size=$(stat -c %s "$CORPUS/$rel")
    if [ "$size" -eq 0 ] || [ "$size" -gt "$FILE_CAP" ]; then rm -f "$CORPUS/$rel"; continue; fi
    GROUP_FILES[text]=$(( ${GROUP_FILES[text]:-0} + 1 ))
    GROUP_BYTES[text]=$(( ${GROUP_BYTES[text]:-0} + size ))
  done
}

is_text() { LC_ALL=C grep -Iq . "$1" 2>/dev/null; }
is_elf() { [ "$(head -c 4 "$1" 2>/dev/null | od -An -c | tr -d ' ')" == '177ELF' ]; }

sorted_files() { find "$@" -type f 2>/dev/null | LC_ALL=C sort; }

build_corpus() {
  rm -rf "$CORPUS"
  mkdir -p "$CORPUS"
  local half
  # Text: the licence texts, man pages (half the text), then documentation.
  add_files text /usr/share/ "$TEXT_CAP" < <(sorted_files /usr/share/common-licenses)
  half=$((TEXT_CAP / 2))
  add_man_pages "$half" < <(sorted_files /usr/share/man/man[1-8] -name '*.gz')
  add_files text /usr/share/ "$TEXT_CAP" < <(sorted_files /usr/share/doc ! -name '*.gz' ! -name '*.bz2' ! -name '*.xz' |
    while IFS= read -r f; do is_text "$f" && printf '%s\n' "$f"; done)
  # Programs and libraries: /usr/bin for half, then /usr/lib.
  half=$((BIN_CAP / 2))
  add_files bin /usr/ "$half" < <(sorted_files /usr/bin | while IFS= read -r f; do is_elf "$f" && printf '%s\n' "$f"; done)
  add_files bin /usr/ "$BIN_CAP" < <(sorted_files /usr/lib \( -name '*.so' -o -name '*.so.*' -o -perm -u+x \) |
    while IFS= read -r f; do is_elf "$f" && printf '%s\n' "$f"; done)
  # Already compressed: gzip files of the documentation, then pictures.
  add_files packed /usr/share/ "$((PACKED_CAP * 3 / 4))" < <(sorted_files /usr/share/doc -name '*.gz')
  add_files packed /usr/share/ "$PACKED_CAP" < <(sorted_files /usr/share \( -name '*.png' -o -name '*.jpg' \))
  # Fixed times for the copies; the product keeps the times of its build.
  find "$CORPUS" -exec touch -h -d @1700000000 {} +
  chmod -R u+w,go-w "$CORPUS"
  # The sample product as it is shipped.
  mkdir -p "$CORPUS/product"
  cp -a "$PAYLOAD/." "$CORPUS/product/"
  GROUP_FILES[product]=$(find "$CORPUS/product" -type f | wc -l)
  GROUP_BYTES[product]=$(find "$CORPUS/product" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  CORPUS_TOTAL=$(find "$CORPUS" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  CORPUS_FILES=$(find "$CORPUS" -type f | wc -l)
}

# --- measuring ---------------------------------------------------------------------------
now_ns() { date +%s%N; }

# median of the numbers on stdin
median() { LC_ALL=C sort -g | awk '{v[NR] = $1} END {if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# measure KEY RUNS BEFORE CHECK -- COMMAND...: runs COMMAND RUNS times under
# /usr/bin/time. BEFORE (a shell function name or ":") runs before each run,
# untimed; CHECK (a function name or ":") runs after each run and must
# succeed. Sets T[KEY] (median seconds) and RSS[KEY] (the highest peak in
# KiB), or BAD[KEY] with a reason.
declare -A T RSS BAD NRUNS
measure() {
  local key="$1" runs="$2" before="$3" check="$4" i t0 t1 times="" peak=0 rss
  shift 5
  for ((i = 1; i <= runs; i++)); do
    $before
    t0=$(now_ns)
    if ! /usr/bin/time -f %M -o "$WORK/$key.rss" "$@" > "$WORK/$key.out" 2> "$WORK/$key.err"; then
      BAD[$key]="exit status non-zero: $(tail -n 2 "$WORK/$key.err" | tr '\n' ' ' | cut -c1-160)"
      log "$key failed: ${BAD[$key]}"
      return 1
    fi
    t1=$(now_ns)
    if ! $check; then
      BAD[$key]="output check failed"
      log "$key: output check failed"
      return 1
    fi
    times+="$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')"$'\n'
    rss=$(tail -n 1 "$WORK/$key.rss")
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  T[$key]=$(printf '%s' "$times" | median)
  RSS[$key]=$peak
  NRUNS[$key]=$runs
  log "$key: median ${T[$key]} s over $runs run(s), peak RSS $peak KiB"
}

# Figures for the table; "failed" when the measurement failed.
fmt_s() { [ -n "${T[$1]:-}" ] && printf '%.3f' "${T[$1]}" || printf 'failed'; }
fmt_mbs() { # KEY BYTES: MB/s (10^6 bytes) of BYTES
  [ -n "${T[$1]:-}" ] && awk -v b="$2" -v t="${T[$1]}" 'BEGIN {printf "%.1f", b / 1e6 / t}' || printf 'failed'
}
fmt_rss() { [ -n "${RSS[$1]:-}" ] && awk -v k="${RSS[$1]}" 'BEGIN {printf "%.1f", k / 1024}' || printf 'failed'; }
# Unpacked bytes per decoder measurement (the tar for gzip).
declare -A BYTES
# ratio OURS PEER: our throughput over the peer's (empty when one failed)
ratio() {
  [ -n "${T[$1]:-}" ] && [ -n "${T[$2]:-}" ] &&
    awk -v a="${T[$1]}" -v b="${T[$2]}" -v x="${BYTES[$1]}" -v y="${BYTES[$2]}" \
      'BEGIN {printf "%.4f", (x / a) / (y / b)}'
}
fmt_ratio() { # OURS PEER: how many times faster ours is
  local r
  r=$(ratio "$1" "$2") && [ -n "$r" ] && printf '%.2f' "$r" || printf 'failed'
}
fmt_size() { [ -n "${1:-}" ] && awk -v b="$1" 'BEGIN {printf "%.2f", b / 1048576}' || printf 'failed'; }
fmt_pct() { [ -n "${1:-}" ] && awk -v a="$1" -v b="$2" 'BEGIN {printf "%.1f%%", 100 * a / b}' || printf 'failed'; }

# target_line TEXT OURS PEER FACTOR: pass when PEER's time / OURS's time >= FACTOR.
target_line() {
  local text="$1" ours="$2" peer="$3" factor="$4"
  if [ -z "${T[$ours]:-}" ] || [ -z "${T[$peer]:-}" ]; then
    printf -- '- **not measured**: %s (a measurement failed)\n' "$text"
  elif awk -v r="$(ratio "$ours" "$peer")" -v f="$factor" 'BEGIN {exit !(r >= f)}'; then
    printf -- '- **pass**: %s (%s x)\n' "$text" "$(fmt_ratio "$ours" "$peer")"
  else
    printf -- '- **miss**: %s (%s x)\n' "$text" "$(fmt_ratio "$ours" "$peer")"
  fi
}

# --- corpus, tar and archives ------------------------------------------------------------
log "building the corpus in $CORPUS"
build_corpus
log "corpus: $CORPUS_FILES files, $CORPUS_TOTAL bytes"

TAR="$WORK/corpus.tar"
tar --sort=name --mtime=@1700000000 --owner=0 --group=0 --numeric-owner \
  -cf "$TAR" -C "$OUT" corpus
TAR_SIZE=$(stat -c %s "$TAR")

declare -A PACKED
for level in 1 2 3 4 5; do
  arc="$WORK/corpus-m$level.rar"
  runs=$RUNS
  [ "$level" -ge 4 ] && runs=$SLOW_RUNS
  measure "pack_m$level" "$runs" "rm -f $arc" : -- "$BIN/rarpack" a "-m$level" -s -q "$arc" "$CORPUS" &&
    PACKED[m$level]=$(stat -c %s "$arc")
done
measure gzip9 "$SLOW_RUNS" : : -- sh -c 'gzip -9 -c "$1" > "$2"' sh "$TAR" "$WORK/corpus.tar.9.gz" &&
  PACKED[gzip9]=$(stat -c %s "$WORK/corpus.tar.9.gz")
measure xz6 "$SLOW_RUNS" : : -- sh -c 'xz -6 -T1 -c "$1" > "$2"' sh "$TAR" "$WORK/corpus.tar.xz" &&
  PACKED[xz6]=$(stat -c %s "$WORK/corpus.tar.xz")
# The gzip -6 stream that gzip -dc decodes below (its packing time is not a figure).
gzip -6 -c "$TAR" > "$WORK/corpus.tar.gz" && PACKED[gzip6]=$(stat -c %s "$WORK/corpus.tar.gz")

# --- decoding --------------------------------------------------------------------------------
UNAR_DIR="$SHM/unar"
clear_unar() { rm -rf "$UNAR_DIR"; }
check_unar() {
  local got
  got=$(find "$UNAR_DIR" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  rm -rf "$UNAR_DIR"
  [ "$got" -eq "$CORPUS_TOTAL" ] || { log "unar unpacked $got bytes, expected $CORPUS_TOTAL"; return 1; }
}

for level in 3 5; do
  arc="$WORK/corpus-m$level.rar"
  if [ ! -f "$arc" ] || [ -n "${BAD[pack_m$level]:-}" ]; then
    for k in ours unar js; do BAD[${k}_m$level]="no archive"; done
    continue
  fi
  cp "$arc" "$SHM/corpus-m$level.rar"
  arc="$SHM/corpus-m$level.rar"
  for k in ours unar js; do BYTES[${k}_m$level]=$CORPUS_TOTAL; done
  measure "ours_m$level" "$RUNS" : : -- "$BIN/rarcheck" t "$arc"
  measure "unar_m$level" "$RUNS" clear_unar check_unar -- unar -q -o "$UNAR_DIR" -f "$arc"
  measure "js_m$level" "$RUNS" : : -- node "$BENCH_SOURCE/unrar_js_extract.js" "$NODE_PREFIX/node_modules" \
    "$arc" "$CORPUS_TOTAL"
done
cp "$WORK/corpus.tar.gz" "$SHM/corpus.tar.gz"
BYTES[gunzip]=$TAR_SIZE
measure gunzip "$RUNS" : : -- sh -c 'gzip -dc "$1" > /dev/null' sh "$SHM/corpus.tar.gz"

# --- installs under Wine -----------------------------------------------------------------------
# A private virtual screen and a fresh prefix (a copy of one new base prefix)
# for every run. The helpers come from the end-to-end tests.
E2E_DIR="$OUT/wine"
LOG_DIR="$E2E_DIR/logs"
declare -A INSTALL_SIZE
WINE_NOTE=""

# same_as_payload FOLDER: every payload file is in FOLDER, byte for byte.
same_as_payload() {
  local rel bad=0
  while IFS= read -r rel; do
    cmp -s "$PAYLOAD/$rel" "$1/$rel" || { bad=$((bad + 1)); [ $bad -le 3 ] && log "differs or missing: $1/$rel"; }
  done < <(cd "$PAYLOAD" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [ $bad -eq 0 ]
}

# nsis_script COMPRESSOR FOLDER_NAME OUTPUT
nsis_script() {
  cat <<EOF
Name "QX Tavrin"
OutFile "$3"
SetCompressor /SOLID $1
SilentInstall silent
RequestExecutionLevel user
InstallDir "C:\\$2"
Section
  SetOutPath "\$INSTDIR"
  File /r "$PAYLOAD/*"
SectionEnd
EOF
}

# One install of our setup, driven like a person would: the dialog, the
# folder typed, OK, the success message answered. Sets OK_S and TOTAL_S.
ours_install_once() {
  local i="$1" run_out="$LOG_DIR/ours-$i.run" wait_out="$LOG_DIR/ours-$i.wait" t_start t_ok t_msg t_end job waiter
  use_prefix "ours-$i"
  cp "$SETUP" "$DRIVE_C/QXTavrinSetup.exe"
  t_start=$(now_ns)
  wine "$DRIVER_WIN" run 'C:\QXTavrinSetup.exe' 300 > "$run_out" 2>>"$LOG_DIR/wine-stderr.log" &
  job=$!
  drv wait-dialog 60 || { log "ours: no dialog: $(val error)"; return 1; }
  # The message is awaited by a driver started before OK is pressed.
  wine "$DRIVER_WIN" wait-message 240 > "$wait_out" 2>>"$LOG_DIR/wine-stderr.log" &
  waiter=$!
  drv set-text 103 'C:\BenchTavrin' || { log "ours: cannot type the folder"; return 1; }
  sleep 0.5
  t_ok=$(now_ns)
  drv click 1 || { log "ours: cannot press OK"; return 1; }
  wait "$waiter" || { log "ours: no message: $(cat "$wait_out")"; return 1; }
  t_msg=$(now_ns)
  DRV_OUT=$(cat "$wait_out")
  if [ "$(val message.text)" != "QX Tavrin has been successfully installed." ]; then
    log "ours: message \"$(val message.text)\""
    return 1
  fi
  drv answer-message || { log "ours: cannot answer the message"; return 1; }
  wait "$job"
  t_end=$(now_ns)
  grep -q '^exit_code=0' "$run_out" || { log "ours: setup exit: $(cat "$run_out")"; return 1; }
  same_as_payload "$DRIVE_C/BenchTavrin" || return 1
  OK_S=$(awk -v a="$t_ok" -v b="$t_msg" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
  TOTAL_S=$(awk -v a="$t_start" -v b="$t_end" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
}

# One silent install of an NSIS installer; sets TOTAL_S.
nsis_install_once() {
  local kind="$1" i="$2" t0 t1
  use_prefix "nsis-$kind-$i"
  cp "$WORK/nsis-$kind.exe" "$DRIVE_C/nsis-$kind.exe"
  t0=$(now_ns)
  wine "C:\\nsis-$kind.exe" /S >> "$LOG_DIR/nsis.log" 2>&1 || { log "nsis $kind: exit status $?"; return 1; }
  t1=$(now_ns)
  same_as_payload "$DRIVE_C/BenchNsis-$kind" || return 1
  TOTAL_S=$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f", (b - a) / 1e9}')
}

# wine_series KEY RUNS FUNCTION [ARGS]: medians of OK_S (KEY_ok) and TOTAL_S.
wine_series() {
  local key="$1" runs="$2" fn="$3" i oks="" totals=""
  shift 3
  for ((i = 1; i <= runs; i++)); do
    OK_S="" TOTAL_S=""
    if ! "$fn" "$@" "$i"; then
      BAD[$key]="install failed (logs in $LOG_DIR)"
      wineserver -k 2>/dev/null
      return 1
    fi
    oks+="$OK_S"$'\n' totals+="$TOTAL_S"$'\n'
    # The install is over and checked: no need to wait out the server.
    wineserver -k 2>/dev/null
    rm -rf "$WINEPREFIX"
  done
  T[$key]=$(printf '%s' "$totals" | median)
  [ -n "${OK_S:-}" ] && T[${key}_ok]=$(printf '%s' "$oks" | grep . | median)
  log "$key: median total ${T[$key]} s${OK_S:+, OK to message ${T[${key}_ok]} s} over $runs run(s)"
}

run_installs() {
  local kind
  for f in "$SETUP" "$DRIVER"; do
    [ -f "$f" ] || { WINE_NOTE="missing $f"; return 1; }
  done
  command -v wine >/dev/null || { WINE_NOTE="wine is missing"; return 1; }
  rm -rf "$E2E_DIR"
  mkdir -p "$LOG_DIR"
  # shellcheck source=e2e/lib.sh
  source "$ROOT/e2e/lib.sh"
  wine_env
  start_screen 150 199 || { WINE_NOTE="cannot start Xvfb"; return 1; }
  INSTALL_SIZE[ours]=$(stat -c %s "$SETUP")
  for kind in lzma zlib; do
    nsis_script "$kind" "BenchNsis-$kind" "$WORK/nsis-$kind.exe" > "$WORK/nsis-$kind.nsi"
    if makensis -V2 "$WORK/nsis-$kind.nsi" > "$LOG_DIR/makensis-$kind.log" 2>&1; then
      INSTALL_SIZE[nsis_$kind]=$(stat -c %s "$WORK/nsis-$kind.exe")
    else
      BAD[nsis_$kind]="makensis failed"
    fi
  done
  log "creating a Wine prefix"
  make_base_prefix
  [ -f "$E2E_DIR/prefix-base/.e2e-ready" ] || { WINE_NOTE="the Wine prefix cannot be created"; return 1; }
  # What one driver command costs (Wine start of a small program): part of
  # the OK-to-message time, since OK is pressed by starting the driver.
  use_prefix probe
  local probes="" i t0
  for ((i = 0; i < 5; i++)); do
    t0=$(now_ns)
    drv window-exists NoSuchWindowClass
    probes+="$(awk -v a="$t0" -v b="$(now_ns)" 'BEGIN {printf "%.4f", (b - a) / 1e9}')"$'\n'
  done
  T[driver_cmd]=$(printf '%s' "$probes" | median)
  end_prefix
  wine_series ours "$WINE_RUNS" ours_install_once
  for kind in lzma zlib; do
    [ -z "${BAD[nsis_$kind]:-}" ] && wine_series "nsis_$kind" "$WINE_RUNS" nsis_install_once "$kind"
  done
  return 0
}
if run_installs; then :; else log "installs not measured: $WINE_NOTE"; fi
end_prefix
[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && XVFB_PID=""

# --- the report ---------------------------------------------------------------------------------------
REPORT="$OUT/report.md"
mb() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }
{
  echo "# Benchmark: decoder, packer and setup against peer tools"
  echo
  echo "| | |"
  echo "|---|---|"
  echo "| date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
  echo "| cores (nproc) | $(nproc) |"
  echo "| CPU | $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1) |"
  echo "| load average at the end | $(cut -d' ' -f1-3 /proc/loadavg) |"
  echo "| mode | $([ "$SMALL" -eq 1 ] && echo "--small" || echo full), $RUNS run(s) per figure (median), $WINE_RUNS per install |"
  echo "| corpus | $CORPUS_TOTAL bytes ($(mb "$CORPUS_TOTAL") MiB) in $CORPUS_FILES files; tar $TAR_SIZE bytes |"
  for g in text bin packed product; do
    case $g in
      text) what="licence texts, man pages (uncompressed), documentation" ;;
      bin) what="ELF programs and libraries from /usr/bin and /usr/lib" ;;
      packed) what=".gz files of /usr/share/doc as they are, .png/.jpg of /usr/share" ;;
      product) what="the sample product, build/payload" ;;
    esac
    echo "| corpus/$g | ${GROUP_FILES[$g]:-0} files, ${GROUP_BYTES[$g]:-0} bytes ($(mb "${GROUP_BYTES[$g]:-0}") MiB): $what |"
  done
  echo
  echo "Times are wall-clock medians; MB/s is 10^6 bytes of unpacked data ($CORPUS_TOTAL bytes) per second."
  echo "Archives and streams are read from /dev/shm. Peak RSS is the highest of the runs (\`/usr/bin/time -f %M\`)."
  echo
  echo "## Decoding"
  echo
  echo "| decoder | input | runs | time (s) | MB/s | peak RSS (MiB) | ours is N x faster |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for level in 3 5; do
    echo "| \`rarcheck t\` (ours, checksums verified) | -m$level archive | ${NRUNS[ours_m$level]:-} | $(fmt_s ours_m$level) | $(fmt_mbs ours_m$level "$CORPUS_TOTAL") | $(fmt_rss ours_m$level) | 1.00 |"
    echo "| \`unar -q -o DIR -f\` to /dev/shm | -m$level archive | ${NRUNS[unar_m$level]:-} | $(fmt_s unar_m$level) | $(fmt_mbs unar_m$level "$CORPUS_TOTAL") | $(fmt_rss unar_m$level) | $(fmt_ratio ours_m$level unar_m$level) |"
    echo "| node-unrar-js in memory | -m$level archive | ${NRUNS[js_m$level]:-} | $(fmt_s js_m$level) | $(fmt_mbs js_m$level "$CORPUS_TOTAL") | $(fmt_rss js_m$level) | $(fmt_ratio ours_m$level js_m$level) |"
    echo "| \`gzip -dc\` to /dev/null | tar.gz (-6) | ${NRUNS[gunzip]:-} | $(fmt_s gunzip) | $(fmt_mbs gunzip "$TAR_SIZE") | $(fmt_rss gunzip) | $(fmt_ratio ours_m$level gunzip) |"
  done
  echo
  echo "gzip's MB/s counts the tar it unpacks ($TAR_SIZE bytes); the ratios compare MB/s."
  echo
  echo "## Packing"
  echo
  echo "| packer | runs | time (s) | MB/s of input | packed (MiB) | of the corpus |"
  echo "|---|---:|---:|---:|---:|---:|"
  for level in 1 2 3 4 5; do
    echo "| \`rarpack a -m$level\` (solid) | ${NRUNS[pack_m$level]:-} | $(fmt_s pack_m$level) | $(fmt_mbs pack_m$level "$CORPUS_TOTAL") | $(fmt_size "${PACKED[m$level]:-}") | $(fmt_pct "${PACKED[m$level]:-}" "$CORPUS_TOTAL") |"
  done
  echo "| \`gzip -9\` of the tar | ${NRUNS[gzip9]:-} | $(fmt_s gzip9) | $(fmt_mbs gzip9 "$TAR_SIZE") | $(fmt_size "${PACKED[gzip9]:-}") | $(fmt_pct "${PACKED[gzip9]:-}" "$CORPUS_TOTAL") |"
  echo "| \`xz -6\` of the tar (one thread) | ${NRUNS[xz6]:-} | $(fmt_s xz6) | $(fmt_mbs xz6 "$TAR_SIZE") | $(fmt_size "${PACKED[xz6]:-}") | $(fmt_pct "${PACKED[xz6]:-}" "$CORPUS_TOTAL") |"
  echo "| \`gzip -6\` of the tar (decoded above) | | not timed | | $(fmt_size "${PACKED[gzip6]:-}") | $(fmt_pct "${PACKED[gzip6]:-}" "$CORPUS_TOTAL") |"
  echo
  echo "## Installing the sample product under Wine"
  echo
  payload_bytes=$(find "$PAYLOAD" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  echo "Product: $(find "$PAYLOAD" -type f | wc -l) files, $payload_bytes bytes. Each run in a fresh prefix; every installed file byte-compared with build/payload."
  echo
  if [ -n "$WINE_NOTE" ]; then
    echo "Not measured: $WINE_NOTE."
  else
    echo "| installer | runs | file size (bytes) | OK to success message (s) | whole process (s) |"
    echo "|---|---:|---:|---:|---:|"
    echo "| build/QXTavrinSetup.exe (ours; dialog driven by the e2e driver) | $WINE_RUNS | ${INSTALL_SIZE[ours]} | $(fmt_s ours_ok) | $(fmt_s ours) |"
    for kind in lzma zlib; do
      echo "| NSIS \`SetCompressor /SOLID $kind\`, \`/S\` | $WINE_RUNS | ${INSTALL_SIZE[nsis_$kind]:-failed} | (silent) | $(fmt_s nsis_$kind) |"
    done
    echo
    echo "Our whole-process time runs from starting the setup to its exit, and includes the driver's steps (waiting for the dialog, typing the folder, a 0.5 s pause that lets the waiting driver start, pressing OK, answering the message; one driver command costs $(fmt_s driver_cmd) s here). OK to message is timed from starting the driver command that presses OK until a driver that was already waiting returns the message, so it includes one driver start. NSIS is timed from \`wine INSTALLER /S\` to its exit."
  fi
  echo
  echo "## Targets"
  echo
  target_line "decoding -m3 at least 3x as fast as unar" ours_m3 unar_m3 3
  target_line "decoding -m3 at least 1.5x as fast as node-unrar-js" ours_m3 js_m3 1.5
  target_line "decoding -m3 at least as fast as gzip -dc" ours_m3 gunzip 1
  if [ -n "${RSS[ours_m3]:-}" ]; then
    if [ "${RSS[ours_m3]}" -lt 8192 ]; then v=pass; else v=miss; fi
    echo "- **$v**: peak RSS of \`rarcheck t\` on the -m3 archive under 8 MiB ($(fmt_rss ours_m3) MiB)"
    if [ -n "${RSS[ours_m5]:-}" ]; then
      if [ "${RSS[ours_m5]}" -lt 8192 ]; then v=pass; else v=miss; fi
      echo "- **$v**: peak RSS of \`rarcheck t\` on the -m5 archive under 8 MiB ($(fmt_rss ours_m5) MiB)"
    fi
  else
    echo "- **not measured**: peak RSS of \`rarcheck t\` under 8 MiB"
  fi
  failures=0
  for k in "${!BAD[@]}"; do failures=1; done
  if [ "$failures" -eq 1 ]; then
    echo
    echo "## Failed measurements"
    echo
    for k in $(printf '%s\n' "${!BAD[@]}" | LC_ALL=C sort); do echo "- $k: ${BAD[$k]}"; done
  fi
} > "$REPORT"
cat "$REPORT"
# The run fails when a measurement failed; a missed target is reported, not failed,
# since timings on a shared machine vary.
[ "$failures" -eq 0 ]
