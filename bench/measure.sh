# Measuring for bench/run.sh (sourced): the CPU time (user + system), the
# wall-clock time and the peak RSS of a command, medians, and the
# measurements of the packers and the decoders.
# Reads: ROOT, OUT, WORK, SHM, BIN, STUB, PAYLOAD, BENCH_SOURCE, NODE_MODULES, CORPUS,
# CORPUS_TOTAL, CORPUS_FILES, TAR, TAR_SIZE, RUNS, SLOW_RUNS, DECODE_RUNS.
# Sets: T (median CPU seconds), WALL (median wall-clock seconds), RSS, NRUNS
# (by key), BAD (key: why it failed), BYTES (unpacked bytes per decoder key,
# input bytes per packer key), PACKED (archive or stream sizes of the
# corpus), SETUP_SIZE (the setup at each level), PAYLOAD_BYTES,
# PAYLOAD_TAR_SIZE, PAYLOAD_XZ_SIZE, REFERENCE_*.
# shellcheck shell=bash disable=SC2034

log() { printf 'bench: %s\n' "$*" >&2; }

now_ns() { date +%s%N; }

# seconds_between T0_NS T1_NS: the seconds from one now_ns to another.
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.4f", (b - a) / 1e9}'; }

# median of the numbers on stdin
median() { LC_ALL=C sort -g | awk '{v[NR] = $1} END {if (NR == 0) print ""; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# measure KEY RUNS BEFORE CHECK -- COMMAND...: runs COMMAND RUNS times.
# BEFORE (a shell function name or ":") runs before each run, untimed; CHECK
# (a function name or ":") runs after each run and must succeed. Sets T[KEY]
# (median CPU seconds, user + system, of the command and everything it
# waited for), WALL[KEY] (median wall-clock seconds) and RSS[KEY] (the
# highest peak in KiB), or BAD[KEY] with a reason.
# CPU time, not wall-clock time, is the figure: the machine may be shared,
# and a process that waits for the CPU is not charged for the wait. The CPU
# time comes from bench/cputime.py (to the microsecond), the peak RSS from
# /usr/bin/time, which runs between the two and costs about a millisecond of
# CPU time that is counted too.
declare -A T WALL RSS BAD NRUNS CPUS WALLS

# measure_run KEY BEFORE CHECK -- COMMAND...: one timed run of COMMAND, after
# BEFORE and checked by CHECK; its figures join KEY's earlier runs. Returns 1,
# with the reason in BAD, when the command fails or its check does, or when
# KEY has failed before.
measure_run() {
  local key="$1" before="$2" check="$3" rss usr sys wall status
  shift 4
  [ -z "${BAD[$key]:-}" ] || return 1
  $before
  rm -f "$WORK/$key.cpu" "$WORK/$key.rss"
  python3 "$BENCH_SOURCE/cputime.py" "$WORK/$key.cpu" /usr/bin/time -f %M -o "$WORK/$key.rss" "$@" \
    > "$WORK/$key.out" 2> "$WORK/$key.err"
  status=$?
  if [ "$status" -ne 0 ]; then
    BAD[$key]="exit status $status: $(tail -n 2 "$WORK/$key.err" | tr '\n' ' ' | cut -c1-160)"
    log "$key failed: ${BAD[$key]}"
    unset "RSS[$key]"
    return 1
  fi
  if ! $check; then
    BAD[$key]="output check failed"
    log "$key: output check failed"
    unset "RSS[$key]"
    return 1
  fi
  read -r usr sys wall < "$WORK/$key.cpu"
  CPUS[$key]+="$(awk -v u="$usr" -v s="$sys" 'BEGIN {printf "%.6f", u + s}')"$'\n'
  WALLS[$key]+="$wall"$'\n'
  rss=$(tail -n 1 "$WORK/$key.rss")
  [ "$rss" -gt "${RSS[$key]:-0}" ] && RSS[$key]=$rss
  NRUNS[$key]=$((${NRUNS[$key]:-0} + 1))
  return 0
}

# measure_summary KEY: the medians of KEY's runs, logged.
measure_summary() {
  local key="$1"
  [ -z "${BAD[$key]:-}" ] && [ -n "${CPUS[$key]:-}" ] || return 1
  T[$key]=$(printf '%s' "${CPUS[$key]}" | median)
  WALL[$key]=$(printf '%s' "${WALLS[$key]}" | median)
  log "$key: median CPU ${T[$key]} s (wall ${WALL[$key]} s) over ${NRUNS[$key]} run(s), peak RSS ${RSS[$key]} KiB"
}

# measure KEY RUNS BEFORE CHECK -- COMMAND...: RUNS timed runs in a row and
# their medians.
measure() {
  local key="$1" runs="$2" i
  shift 2
  for ((i = 1; i <= runs; i++)); do
    measure_run "$key" "$@" || return 1
  done
  measure_summary "$key"
}

# Unpacked bytes per decoder measurement (the tar for the stream decoders),
# the sizes of the corpus's archives and streams, and of the setups.
declare -A BYTES PACKED SETUP_SIZE
PAYLOAD_BYTES=0 PAYLOAD_TAR_SIZE="" PAYLOAD_XZ_SIZE=""

# The stream packers of the tar: key, the command that writes the stream to
# standard output (the tar is its last argument), the stream's file and
# whether it is slow (run SLOW_RUNS times).
STREAMS=(
  "gzip6|gzip -6 -c|corpus.tar.6.gz|"
  "gzip9|gzip -9 -c|corpus.tar.9.gz|slow"
  "ldeflate6|libdeflate-gzip -6 -c|corpus.tar.6.ldgz|"
  "ldeflate12|libdeflate-gzip -12 -c|corpus.tar.12.ldgz|slow"
  "xz6|xz -6 -T1 -c|corpus.tar.xz|slow"
)

# measure_packers: rarpack at every level (solid) into $WORK/corpus-mN.rar,
# then the stream packers of the tar, in interleaved rounds (see
# measure_decoders): a slow packer runs in the first SLOW_RUNS rounds, the
# others in the first RUNS.
measure_packers() {
  local level arc runs row key cmd file slow round rounds=$RUNS
  [ "$SLOW_RUNS" -gt "$rounds" ] && rounds=$SLOW_RUNS
  for ((round = 1; round <= rounds; round++)); do
    for level in 1 2 3 4 5; do
      arc="$WORK/corpus-m$level.rar"
      runs=$RUNS
      [ "$level" -ge 4 ] && runs=$SLOW_RUNS
      [ "$round" -le "$runs" ] || continue
      BYTES[pack_m$level]=$CORPUS_TOTAL
      measure_run "pack_m$level" "rm -f $arc" : -- "$BIN/rarpack" a "-m$level" -s -q "$arc" "$CORPUS"
    done
    for row in "${STREAMS[@]}"; do
      IFS='|' read -r key cmd file slow <<<"$row"
      runs=$RUNS
      [ -n "$slow" ] && runs=$SLOW_RUNS
      [ "$round" -le "$runs" ] || continue
      BYTES[$key]=$TAR_SIZE
      # shellcheck disable=SC2086 # cmd is a command with its options
      measure_run "$key" : : -- sh -c "$cmd \"\$1\" > \"\$2\"" sh "$TAR" "$WORK/$file"
    done
  done
  for level in 1 2 3 4 5; do
    measure_summary "pack_m$level" && PACKED[m$level]=$(stat -c %s "$WORK/corpus-m$level.rar")
  done
  for row in "${STREAMS[@]}"; do
    IFS='|' read -r key cmd file slow <<<"$row"
    measure_summary "$key" && PACKED[$key]=$(stat -c %s "$WORK/$file")
  done
}

# unar unpacks to /dev/shm; its output is counted and removed after each run.
UNAR_DIR="$SHM/unar"
clear_unar() { rm -rf "$UNAR_DIR"; }
check_unar() {
  local got
  got=$(find "$UNAR_DIR" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  rm -rf "$UNAR_DIR"
  [ "$got" -eq "$CORPUS_TOTAL" ] || { log "unar unpacked $got bytes, expected $CORPUS_TOTAL"; return 1; }
}

# rarcheck t verifies every member's checksum and ends with "N verified, 0
# failed": every file of the corpus must be among them.
check_ours() {
  grep -qx "$CORPUS_FILES verified, 0 failed" "$WORK/$OURS_KEY.out" ||
    { log "rarcheck t: $(tail -n 1 "$WORK/$OURS_KEY.out"), expected $CORPUS_FILES verified"; return 1; }
}

# The stream decoders: key, the packer key whose stream it reads, and the
# command that writes the tar to standard output (the stream is its last
# argument).
STREAM_DECODERS=(
  "ldgunzip6|ldeflate6|libdeflate-gunzip -c"
  "ldgunzip12|ldeflate12|libdeflate-gunzip -c"
  "gunzip6|gzip6|gzip -dc"
  "gunzip9|gzip9|gzip -dc"
  "unxz6|xz6|xz -dc"
)

# measure_decoders: ours (rarcheck t) on the archive of every level, unar and
# node-unrar-js on the -m3 and -m5 archives, and the stream decoders, all
# read from /dev/shm. A stream decoder's output is compared with the tar
# once, untimed, and then timed into /dev/null. The runs are interleaved:
# each round runs every decoder once, so that a spell of load on a shared
# machine falls on all of them alike instead of on the one running then.
measure_decoders() {
  local level arc k row key packer cmd file stream round
  local -a levels=() streams=()
  for level in 1 2 3 4 5; do
    arc="$WORK/corpus-m$level.rar"
    if [ ! -f "$arc" ] || [ -n "${BAD[pack_m$level]:-}" ]; then
      for k in ours unar js; do BAD[${k}_m$level]="no archive"; done
      continue
    fi
    cp "$arc" "$SHM/corpus-m$level.rar"
    for k in ours unar js; do BYTES[${k}_m$level]=$CORPUS_TOTAL; done
    levels+=("$level")
  done
  for row in "${STREAM_DECODERS[@]}"; do
    IFS='|' read -r key packer cmd <<<"$row"
    BYTES[$key]=$TAR_SIZE
    if [ -z "${PACKED[$packer]:-}" ]; then
      BAD[$key]="no stream"
      continue
    fi
    file=$(stream_file "$packer")
    stream="$SHM/$file"
    cp "$WORK/$file" "$stream"
    # shellcheck disable=SC2086 # cmd is a command with its options
    if ! $cmd "$stream" | cmp -s - "$TAR"; then
      BAD[$key]="output differs from the tar"
      log "$key: ${BAD[$key]}"
    else
      streams+=("$row")
    fi
  done
  for ((round = 1; round <= DECODE_RUNS; round++)); do
    for level in "${levels[@]}"; do
      arc="$SHM/corpus-m$level.rar"
      OURS_KEY="ours_m$level"
      measure_run "ours_m$level" : check_ours -- "$BIN/rarcheck" t "$arc"
      if [ "$level" -eq 3 ] || [ "$level" -eq 5 ]; then
        measure_run "unar_m$level" clear_unar check_unar -- unar -q -o "$UNAR_DIR" -f "$arc"
        measure_run "js_m$level" : : -- node "$BENCH_SOURCE/unrar_js_extract.js" "$NODE_MODULES" \
          "$arc" "$CORPUS_TOTAL"
      fi
    done
    for row in "${streams[@]}"; do
      IFS='|' read -r key packer cmd <<<"$row"
      stream="$SHM/$(stream_file "$packer")"
      measure_run "$key" : : -- sh -c "$cmd \"\$1\" > /dev/null" sh "$stream"
    done
  done
  for level in "${levels[@]}"; do
    measure_summary "ours_m$level"
    if [ "$level" -eq 3 ] || [ "$level" -eq 5 ]; then
      measure_summary "unar_m$level"
      measure_summary "js_m$level"
    fi
    rm -f "$SHM/corpus-m$level.rar"
  done
  for row in "${streams[@]}"; do
    IFS='|' read -r key packer cmd <<<"$row"
    measure_summary "$key"
    rm -f "$SHM/$(stream_file "$packer")"
  done
}

# stream_file PACKER_KEY: the file name of that packer's stream.
stream_file() {
  local row key cmd file slow
  for row in "${STREAMS[@]}"; do
    IFS='|' read -r key cmd file slow <<<"$row"
    [ "$key" = "$1" ] && { printf '%s' "$file"; return 0; }
  done
  return 1
}

# measure_setups: the sample product packed behind the stub at every level,
# as scripts/make_setup.sh packs the release setup, and xz -6 of a tar of
# the product for the packing time. The setups are verified by rarpack
# itself, like every archive it writes.
measure_setups() {
  local level out runs round rounds=$RUNS
  [ "$SLOW_RUNS" -gt "$rounds" ] && rounds=$SLOW_RUNS
  PAYLOAD_BYTES=$(find "$PAYLOAD" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}')
  tar --sort=name --mtime=@1700000000 --owner=0 --group=0 --numeric-owner \
    -cf "$WORK/payload.tar" -C "$PAYLOAD" .
  PAYLOAD_TAR_SIZE=$(stat -c %s "$WORK/payload.tar")
  BYTES[payload_xz6]=$PAYLOAD_TAR_SIZE
  for ((round = 1; round <= rounds; round++)); do
    for level in 1 2 3 4 5; do
      out="$WORK/setup-m$level.exe"
      runs=$RUNS
      [ "$level" -ge 4 ] && runs=$SLOW_RUNS
      [ "$round" -le "$runs" ] || continue
      BYTES[setup_m$level]=$PAYLOAD_BYTES
      measure_run "setup_m$level" "rm -f $out" : -- \
        "$BIN/rarpack" sfx -q -f "-m$level" --time-zone Europe/Berlin "$STUB" "$out" "$PAYLOAD"
    done
    [ "$round" -le "$SLOW_RUNS" ] &&
      measure_run payload_xz6 : : -- sh -c 'xz -6 -T1 -c "$1" > "$2"' sh "$WORK/payload.tar" \
        "$WORK/payload.tar.xz"
  done
  for level in 1 2 3 4 5; do
    measure_summary "setup_m$level" && SETUP_SIZE[m$level]=$(stat -c %s "$WORK/setup-m$level.exe")
  done
  measure_summary payload_xz6 && PAYLOAD_XZ_SIZE=$(stat -c %s "$WORK/payload.tar.xz")
}

# measure_reference: bench/pack_reference.sh at -m5 (the four reference
# members, each packed alone). Sets REFERENCE_TOTAL, REFERENCE_ORIGINAL and
# REFERENCE_GOAL from its "total" and "goal" lines, or REFERENCE_NOTE when
# the fixtures are absent; its output is kept in $OUT/reference.txt.
REFERENCE_TOTAL="" REFERENCE_ORIGINAL="" REFERENCE_GOAL="" REFERENCE_NOTE=""
check_reference() {
  if grep -q '^SKIPPED' "$WORK/reference.out"; then
    REFERENCE_NOTE=$(grep '^SKIPPED' "$WORK/reference.out")
    return 0
  fi
  REFERENCE_ORIGINAL=$(awk '$1 == "total" {print $2}' "$WORK/reference.out")
  REFERENCE_TOTAL=$(awk '$1 == "total" {print $3}' "$WORK/reference.out")
  REFERENCE_GOAL=$(sed -n 's/^goal: at most \([0-9]*\) bytes.*/\1/p' "$WORK/reference.out")
  [ -n "$REFERENCE_TOTAL" ] && [ -n "$REFERENCE_GOAL" ] ||
    { log "pack_reference.sh printed no total or no goal"; return 1; }
}
measure_reference() {
  rm -f "$OUT/reference.txt"
  measure reference 1 : check_reference -- env TAVRIN_NATIVE_BIN="$BIN" \
    bash "$BENCH_SOURCE/pack_reference.sh" "$ROOT/build/native" 5
  # Kept also when it failed: its lines say which member failed.
  [ -f "$WORK/reference.out" ] && cp "$WORK/reference.out" "$OUT/reference.txt"
}
