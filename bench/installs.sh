# The installer comparison under Wine for bench/run.sh (sourced): our setup,
# driven through its dialog, against NSIS installers of the same payload in
# silent mode. A private virtual screen and a fresh prefix (a copy of one new
# base prefix) for every run; screen, prefixes, the driver, the setup's start
# and end and the checks of its message come from the end-to-end tests
# (e2e/lib.sh). Their PASS/FAIL lines go to $LOG_DIR/checks.log.
# Reads: ROOT, OUT, WORK, SETUP, PAYLOAD, DRIVER, WINE_RUNS.
# Sets: T (ours, ours_ok, nsis_lzma, nsis_lzma_ok, ..., driver_cmd), BAD,
# INSTALL_SIZE, WINE_NOTE (why nothing was measured), XVFB_PID.
# The install times are wall-clock times: an install is a wait for the user,
# and Wine's server process is not a child whose CPU time could be counted.
# shellcheck shell=bash disable=SC2034

E2E_DIR="$OUT/wine"
LOG_DIR="$E2E_DIR/logs"
CHECKS_LOG="$LOG_DIR/checks.log"
declare -A INSTALL_SIZE
WINE_NOTE=""
XVFB_PID=""

# shellcheck source=e2e/lib.sh
source "$ROOT/e2e/lib.sh"

# checks_failed SINCE: true when checks failed after FAILED was SINCE; logs
# their lines.
checks_failed() {
  [ "$FAILED" -gt "$1" ] || return 1
  grep '^FAIL ' "$CHECKS_LOG" | tail -n $((FAILED - $1)) | while IFS= read -r line; do log "$line"; done
  return 0
}

# nsis_script COMPRESSOR FOLDER_NAME OUTPUT
nsis_script() {
  cat <<NSI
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
NSI
}

# One install of our setup, driven like a person would: the dialog, the
# folder typed, OK, the success message answered. Sets OK_S and TOTAL_S.
ours_install_once() {
  local i="$1" wait_out="$LOG_DIR/ours-$1.wait" since=$FAILED t_start t_ok t_msg t_end waiter
  SCENARIO="bench-ours-$i"
  use_prefix "ours-$i"
  t_start=$(now_ns)
  start_setup "$SETUP" || { checks_failed "$since"; return 1; }
  # The message is awaited by a driver started before OK is pressed.
  wine "$DRIVER_WIN" wait-message 240 > "$wait_out" 2>>"$LOG_DIR/wine-stderr.log" &
  waiter=$!
  drv_check "type the folder" set-text 103 'C:\BenchTavrin' || { checks_failed "$since"; return 1; }
  sleep 0.5
  t_ok=$(now_ns)
  drv_check "press OK" click 1 || { checks_failed "$since"; return 1; }
  wait "$waiter" || { fail "no message: $(cat "$wait_out")"; checks_failed "$since"; return 1; }
  t_msg=$(now_ns)
  DRV_OUT=$(cat "$wait_out")
  check_message "  Setup " "QX Tavrin has been successfully installed." "install" ||
    { checks_failed "$since"; return 1; }
  answer_message
  wait "$RUN_JOB"
  t_end=$(now_ns)
  finish_setup
  compare_bytes "installed files" "$DRIVE_C/BenchTavrin"
  checks_failed "$since" && return 1
  OK_S=$(seconds_between "$t_ok" "$t_msg")
  TOTAL_S=$(seconds_between "$t_start" "$t_end")
}

# One silent install of an NSIS installer; sets TOTAL_S.
nsis_install_once() {
  local kind="$1" i="$2" since=$FAILED t0 t1 status=0
  SCENARIO="bench-nsis-$kind-$i"
  use_prefix "nsis-$kind-$i"
  cp "$WORK/nsis-$kind.exe" "$DRIVE_C/nsis-$kind.exe"
  t0=$(now_ns)
  wine "C:\\nsis-$kind.exe" /S >> "$LOG_DIR/nsis.log" 2>&1 || status=$?
  t1=$(now_ns)
  check_eq "NSIS $kind installer exits with 0" 0 "$status"
  compare_bytes "installed files" "$DRIVE_C/BenchNsis-$kind"
  checks_failed "$since" && return 1
  TOTAL_S=$(seconds_between "$t0" "$t1")
}

# wine_series KEY RUNS FUNCTION [ARGS]: medians of OK_S (KEY_ok) and TOTAL_S.
wine_series() {
  local key="$1" runs="$2" fn="$3" i oks="" totals=""
  shift 3
  for ((i = 1; i <= runs; i++)); do
    OK_S="" TOTAL_S=""
    if ! "$fn" "$@" "$i" >> "$CHECKS_LOG"; then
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

# driver_command_cost: what one driver command costs (Wine start of a small
# program), part of the OK-to-message time, since OK is pressed by starting
# the driver. Sets T[driver_cmd].
driver_command_cost() {
  local probes="" i t0
  use_prefix probe
  for ((i = 0; i < 5; i++)); do
    t0=$(now_ns)
    drv window-exists NoSuchWindowClass
    probes+="$(seconds_between "$t0" "$(now_ns)")"$'\n'
  done
  T[driver_cmd]=$(printf '%s' "$probes" | median)
  end_prefix
}

# build_nsis_installers: the NSIS installers of the payload, solid LZMA and
# solid zlib; their sizes are figures even where Wine cannot run them.
build_nsis_installers() {
  local kind
  [ -f "$SETUP" ] && INSTALL_SIZE[ours]=$(stat -c %s "$SETUP")
  for kind in lzma zlib; do
    nsis_script "$kind" "BenchNsis-$kind" "$WORK/nsis-$kind.exe" > "$WORK/nsis-$kind.nsi"
    if makensis -V2 "$WORK/nsis-$kind.nsi" > "$LOG_DIR/makensis-$kind.log" 2>&1; then
      INSTALL_SIZE[nsis_$kind]=$(stat -c %s "$WORK/nsis-$kind.exe")
    else
      BAD[nsis_$kind]="makensis failed (see $LOG_DIR/makensis-$kind.log)"
    fi
  done
}

run_installs() {
  local kind f
  for f in "$SETUP" "$DRIVER"; do
    [ -f "$f" ] || { WINE_NOTE="missing $f"; return 1; }
  done
  command -v wine >/dev/null || { WINE_NOTE="wine is missing"; return 1; }
  wine_env
  start_screen 150 199 || { WINE_NOTE="cannot start Xvfb"; return 1; }
  log "creating a Wine prefix"
  make_base_prefix
  [ -f "$E2E_DIR/prefix-base/.e2e-ready" ] || { WINE_NOTE="the Wine prefix cannot be created"; return 1; }
  driver_command_cost
  wine_series ours "$WINE_RUNS" ours_install_once
  for kind in lzma zlib; do
    [ -z "${BAD[nsis_$kind]:-}" ] && wine_series "nsis_$kind" "$WINE_RUNS" nsis_install_once "$kind"
  done
  return 0
}

# measure_installs: the whole comparison; the screen and the last prefix end.
measure_installs() {
  rm -rf "$E2E_DIR"
  mkdir -p "$LOG_DIR"
  build_nsis_installers
  if run_installs; then :; else log "installs not measured: $WINE_NOTE"; fi
  end_prefix
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && XVFB_PID=""
}
