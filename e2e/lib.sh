# Helpers of the end-to-end scenarios (sourced by run.sh): checks and their
# tally, the driver, Wine prefixes, the setup's life cycle and expected
# listings of the payload.
# Several variables set here (folders, prefix paths) are read by the scenarios.
# shellcheck disable=SC2034

PASSED=0
FAILED=0
SCENARIO="-"

# --- checks ---------------------------------------------------------------

pass() { PASSED=$((PASSED + 1)); printf 'PASS %s: %s\n' "$SCENARIO" "$1"; }
fail() { FAILED=$((FAILED + 1)); printf 'FAIL %s: %s\n' "$SCENARIO" "$1"; }

# check_eq DESCRIPTION EXPECTED ACTUAL: exact comparison, blanks included.
check_eq() {
  if [ "$2" == "$3" ]; then pass "$1"; else fail "$1: expected [$2], got [$3]"; fi
}

# check_file_same DESCRIPTION EXPECTED_FILE ACTUAL_FILE: byte comparison.
check_file_same() {
  if [ ! -f "$3" ]; then fail "$1: $3 missing"; return; fi
  if cmp -s "$2" "$3"; then pass "$1"; else fail "$1: bytes differ ($(cmp "$2" "$3" 2>&1 | head -1))"; fi
}

check_absent() {
  if [ -e "$2" ]; then fail "$1: $2 exists"; else pass "$1"; fi
}

# check_listing DESCRIPTION EXPECTED_FILE ACTUAL_FILE: two sorted listings.
check_listing() {
  if diff -u "$2" "$3" > "$3.diff"; then
    pass "$1 ($(wc -l < "$2") entries)"
  else
    fail "$1: listings differ (- expected, + installed):"
    grep -E '^[-+][^-+]' "$3.diff" | head -40 | sed 's/^/    /'
  fi
}

# --- the driver -------------------------------------------------------------

# drv COMMAND ARGS...: runs the driver; its output is in DRV_OUT, its status
# is returned. A failing command is reported by the caller's check.
drv() {
  local status=0
  DRV_OUT=$(wine "$DRIVER_WIN" "$@" 2>>"$LOG_DIR/wine-stderr.log") || status=$?
  printf '%s\n' "--- driver $*" "$DRV_OUT" >> "$LOG_DIR/driver.log"
  return $status
}

# val KEY: the value of KEY= in DRV_OUT (the first such line), blanks kept.
val() {
  local line
  while IFS= read -r line; do
    if [ "${line%%=*}" == "$1" ]; then printf '%s' "${line#*=}"; return 0; fi
  done <<< "$DRV_OUT"
  printf '%s' "<no $1>"
}

# drv_check DESCRIPTION COMMAND ARGS...: runs the driver and counts a failing
# command as a failed check (with its error line).
drv_check() {
  local what="$1"; shift
  if drv "$@"; then return 0; fi
  fail "$what: driver $1 failed: $(val error)"
  return 1
}

# --- Wine prefixes ----------------------------------------------------------

# start_screen FIRST LAST: starts Xvfb on the first free display number in
# FIRST..LAST, exports DISPLAY and sets XVFB_PID; logs to $LOG_DIR/xvfb.log.
start_screen() {
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp > "$LOG_DIR/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$n"
    for _ in $(seq 50); do
      xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && return 0
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
  done
  return 1
}

# Quiet Wine, a fixed time zone, no downloads of optional runtimes, and no
# menu or desktop entries in the Unix home folder for the shortcuts a run makes.
wine_env() {
  export WINEDEBUG=-all TZ=Europe/Berlin WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
}

# One new prefix per run; every scenario starts from a copy of it.
make_base_prefix() {
  local base="$E2E_DIR/prefix-base"
  rm -rf "$base"
  WINEPREFIX="$base" wineboot -i >> "$LOG_DIR/wineboot.log" 2>&1
  WINEPREFIX="$base" wineserver -w
  keep_shell_folders_inside "$base"
  touch "$base/.e2e-ready"
}

# Wine links the user's Desktop, Documents and similar folders to the Unix
# home folder. Shortcuts made by one scenario would then land outside the
# prefix and be seen by the next: real folders keep each prefix on its own.
keep_shell_folders_inside() {
  local link
  while IFS= read -r -d '' link; do
    rm -f "$link"
    mkdir -p "$link"
  done < <(find "$1/drive_c/users" -type l -print0)
}

# Copies a prefix; the system folder (most of its size, and only read by
# Wine) is hard-linked instead of copied.
copy_tree_linking_system() {
  local from="$1" to="$2" entry
  mkdir -p "$to"
  for entry in "$from"/* "$from"/.[!.]*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    case "${entry#"$from"/}" in
      drive_c|windows) copy_tree_linking_system "$entry" "$to/${entry##*/}" ;;
      system32|syswow64) cp -al "$entry" "$to/" ;;
      *) cp -a "$entry" "$to/" ;;
    esac
  done
}

# use_prefix NAME: a fresh copy of the base prefix for one scenario. The large
# system folder is hard-linked: Wine only reads it.
use_prefix() {
  local dir="$E2E_DIR/prefix-$1"
  end_prefix
  rm -rf "$dir"
  copy_tree_linking_system "$E2E_DIR/prefix-base" "$dir"
  export WINEPREFIX="$dir"
  DRIVE_C="$dir/drive_c"
  cp "$DRIVER" "$DRIVE_C/driver.exe"
  DRIVER_WIN='C:\driver.exe'
  wineserver -p 120
}

# Ends the current prefix's Wine processes; all of them were started here.
end_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
    timeout 20 wineserver -w 2>/dev/null || wineserver -k 2>/dev/null || true
  fi
}

# unix_path WINDOWS_PATH: the file under the prefix's drive C.
unix_path() {
  local p="${1//\\//}"
  case "$p" in
    [Cc]:/*) printf '%s/%s' "$DRIVE_C" "${p:3}" ;;
    *) printf '%s' "$p" ;;
  esac
}

# --- the setup's life ---------------------------------------------------------

# The setup's own path inside the prefix, and its current folder: a folder of
# its own, so that anything it makes relative to it can be found there.
SETUP_WIN='C:\QXTavrinSetup.exe'
SETUP_CWD_WIN='C:\setup-cwd'

# start_setup EXE: copies the setup into the prefix, starts it through the
# driver (which stays to collect the exit code) and waits for its dialog.
start_setup() {
  cp "$1" "$(unix_path "$SETUP_WIN")"
  mkdir -p "$(unix_path "$SETUP_CWD_WIN")"
  RUN_OUT="$LOG_DIR/run-$SCENARIO-$RANDOM.out"
  wine "$DRIVER_WIN" run "$SETUP_WIN" 300 "$SETUP_CWD_WIN" > "$RUN_OUT" 2>>"$LOG_DIR/wine-stderr.log" &
  RUN_JOB=$!
  if drv wait-dialog 60; then
    pass "setup dialog \"  Setup QX Tavrin\" appears"
    return 0
  fi
  fail "setup dialog does not appear: $(val error) $(grep '^window' <<< "$DRV_OUT" | tr '\n' ' ')"
  return 1
}

# finish_setup: waits for the setup's end and checks that the exit code is 0.
# A setup that does not end is sent Exit, then its prefix is shut down.
finish_setup() {
  local waited=0
  while kill -0 "$RUN_JOB" 2>/dev/null && [ $waited -lt 60 ]; do sleep 0.5; waited=$((waited + 1)); done
  if kill -0 "$RUN_JOB" 2>/dev/null; then
    fail "setup still running after 30 s; sending Exit"
    drv command 2 || true
    sleep 3
    kill -0 "$RUN_JOB" 2>/dev/null && wineserver -k 2>/dev/null
  fi
  wait "$RUN_JOB" 2>/dev/null || true
  check_eq "setup ends with exit code 0" "exit_code=0" "$(grep '^exit_code=' "$RUN_OUT" || echo "no exit code: $(cat "$RUN_OUT")")"
}

# screenshot NAME: the whole virtual screen as build/screenshots/NAME.png.
screenshot() {
  mkdir -p "$SHOT_DIR"
  if import -display "$DISPLAY" -window root "$SHOT_DIR/$1.png" 2>>"$LOG_DIR/import.log"; then
    pass "screenshot $SHOT_DIR/$1.png"
  else
    fail "screenshot $1 could not be taken"
  fi
}

# --- expected results ---------------------------------------------------------

# expected_listing [EXCLUDE_REGEX]: the payload as the driver's "tree" prints
# an install of it: sizes, read-only bit, and the archive's local MS-DOS time
# (two-second steps, rounded down).
expected_listing() {
  local exclude="${1:-^$}"
  (cd "$PAYLOAD" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort) | while IFS= read -r rel; do
    local win="${rel//\//\\}"
    if [[ "$win" =~ $exclude ]]; then continue; fi
    if [ -d "$PAYLOAD/$rel" ]; then printf 'dir=%s\n' "$win"; continue; fi
    local mtime attr size
    mtime=$(stat -c %Y "$PAYLOAD/$rel")
    size=$(stat -c %s "$PAYLOAD/$rel")
    attr=0x20
    [ "$(stat -c %A "$PAYLOAD/$rel" | cut -c3)" == "w" ] || attr=0x21
    printf 'file=%s\tsize=%s\tattr=%s\tlocal=%s\n' "$win" "$size" "$attr" \
      "$(TZ=Europe/Berlin date -d "@$((mtime - mtime % 2))" '+%Y-%m-%d %H:%M:%S')"
  done | LC_ALL=C sort
}

# installed_listing WINDOWS_FOLDER: the driver's view of an install, sorted.
installed_listing() {
  drv tree "$1" || { printf 'error=%s\n' "$(val error)"; return; }
  printf '%s\n' "$DRV_OUT" | LC_ALL=C sort
}

# compare_bytes DESCRIPTION FOLDER [EXCLUDE_REGEX]: every payload file that is
# not excluded equals its installed copy byte for byte.
compare_bytes() {
  local folder="$2" exclude="${3:-^$}" bad=0 count=0 rel
  while IFS= read -r rel; do
    if [[ "${rel//\//\\}" =~ $exclude ]]; then continue; fi
    count=$((count + 1))
    if ! cmp -s "$PAYLOAD/$rel" "$folder/$rel"; then
      bad=$((bad + 1))
      [ $bad -le 5 ] && echo "    differs or missing: $rel"
    fi
  done < <(cd "$PAYLOAD" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ $bad -eq 0 ]; then pass "$1 ($count files byte for byte)"; else fail "$1: $bad of $count files differ"; fi
}

# --- dialog expectations --------------------------------------------------------

# dialog_state: reads the dialog into DRV_OUT; false (and a failed check) when
# the dialog cannot be read.
dialog_state() { drv_check "read the dialog" dialog-state; }

# expect_ctl ID FIELD EXPECTED [WHEN]: one field of the last dialog_state.
expect_ctl() {
  check_eq "${4:+$4: }control $1 $2" "$3" "$(val "ctl.$1.$2")"
}

# expect_texts english|german [WHEN]: the six texts that follow the language.
expect_texts() {
  local -a t
  if [ "$1" == english ]; then
    t=("Install to:" "Exit" "Language" "Put entry to Start Menu" "Put icon to Desktop" "Additional languages")
  else
    t=("Zielpfad:" "Beenden" "Sprache" "Programmgruppe erstellen" "Desktop-Icon erstellen" "Weitere Sprachen")
  fi
  local ids=(102 2 104 105 106 203) i
  for i in 0 1 2 3 4 5; do expect_ctl "${ids[$i]}" text "${t[$i]}" "${2:-$1 texts}"; done
}

# expect_boxes WHEN DE US ALL: the three language check boxes.
expect_boxes() {
  expect_ctl 201 checked "$2" "$1"
  expect_ctl 202 checked "$3" "$1"
  expect_ctl 203 checked "$4" "$1"
}

# expect_fixed_texts: the title line, caption and template texts.
expect_fixed_texts() {
  check_eq "caption" "  Setup QX Tavrin" "$(val caption)"
  expect_ctl 101 text "QX Tavrin  3.96"
  expect_ctl 1 text "OK"
  expect_ctl 7 text "..."
  expect_ctl 201 text "Deutsch"
  expect_ctl 202 text "English"
}

# expect_centred: the dialog stands in the middle of the 1024 x 768 screen.
expect_centred() {
  local l t r b
  IFS=, read -r l t r b <<< "$(val rect)"
  check_eq "dialog centred on the screen" "$(( (1024 - (r - l)) >> 1 )),$(( (768 - (b - t)) >> 1 ))" "$l,$t"
}

# check_message CAPTION TEXT [WHEN]: the message box that a driver's
# wait-message returned (its output in DRV_OUT). False when a check failed.
check_message() {
  local failed=$FAILED
  check_eq "${3:+$3: }message text" "$2" "$(val message.text)"
  check_eq "${3:+$3: }message caption" "$1" "$(val message.caption)"
  check_eq "${3:+$3: }message box owned by the dialog" "1" "$(val message.owned_by_setup)"
  [ "$FAILED" -eq "$failed" ]
}

# expect_message CAPTION TEXT [WHEN [TIMEOUT_S]]: waits for the setup's
# message box (four minutes unless told).
expect_message() {
  if ! drv wait-message "${4:-240}"; then
    fail "${3:+$3: }message \"$2\": $(val error)"
    return 1
  fi
  check_message "$@" || true
}

answer_message() { drv_check "answer the message box" answer-message || true; }

# expect_no_more_messages WHEN: once the setup is idle again (its install has
# returned, or it shows a box), no message box is open. A box that shows is
# answered, so that the checks after this one see what follows it.
expect_no_more_messages() {
  drv wait-dialog 120 || true
  if drv no-message 2; then
    pass "$1: no further message"
  else
    fail "$1: further message [$(val message.text)] with caption [$(val message.caption)]"
    drv answer-message || true
  fi
}

# expect_dialog_open WHEN: the setup's dialog is visible and idle again.
expect_dialog_open() {
  if drv wait-dialog 10; then pass "$1: dialog stays open"; else fail "$1: dialog stays open: $(val error)"; fi
}

# expect_nothing_registered WHEN: neither the remembered folder nor the
# uninstall entry exists.
expect_nothing_registered() {
  drv_check "remembered folder" reg-query HKCU 'Software\Brenlow' tv &&
    check_eq "$1: no remembered folder \"tv\"" 0 "$(val exists)"
  drv_check "uninstall entry" reg-key-exists HKLM 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QX Tavrin' &&
    check_eq "$1: no uninstall entry" 0 "$(val key_exists)"
}

# expect_shortcut LINK TARGET WORKDIR: a shortcut read back through the shell.
expect_shortcut() {
  if ! drv_check "shortcut $1" shortcut "$1"; then return; fi
  if [ "$(val exists)" != 1 ]; then fail "shortcut $1 exists"; return; fi
  check_eq "shortcut ${1##*\\} target" "$2" "$(val target)"
  check_eq "shortcut ${1##*\\} working folder" "$3" "$(val workdir)"
}

expect_no_shortcut() {
  drv_check "shortcut $1" shortcut "$1" && check_eq "no shortcut ${1##*\\}" "0" "$(val exists)"
}

# expect_reg ROOT KEY VALUE DATA: a REG_SZ value with its NUL counted.
expect_reg() {
  drv_check "registry $2 $3" reg-query "$1" "$2" "$3" || return
  check_eq "registry $1\\$2 \"$3\"" "$4" "$(val value)"
  if [ "$(val exists)" == 1 ]; then
    check_eq "registry \"$3\" is REG_SZ with the NUL counted" "REG_SZ $(( ${#4} + 1 ))" "$(val type) $(val size)"
  fi
}

# special_folders: sets COMMON_PROGRAMS, DESKTOP, APPDATA from the shell.
special_folders() {
  drv_check "special folders" folders || return
  COMMON_PROGRAMS="$(val common_programs)"
  DESKTOP="$(val desktop)"
  APPDATA="$(val appdata)"
}

# program_files_folder: the proposal a first install makes.
proposed_folder() {
  drv_check "ProgramFilesDir" reg-query HKLM 'Software\Microsoft\Windows\CurrentVersion' ProgramFilesDir || return
  local pf
  pf="$(val value)"
  case "$pf" in *\\) printf '%sTavrin' "$pf" ;; *) printf '%s\\Tavrin' "$pf" ;; esac
}
