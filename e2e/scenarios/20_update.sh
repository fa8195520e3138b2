# An update over the first install, in the same prefix: the remembered
# folder, packs detected from the help files, a running copy of the product
# closed, the user's packer settings kept, deselected packs removed and the
# language written into the INI that the install folder holds.
# shellcheck disable=SC2034  # read by the other scenarios and lib.sh
SCENARIOS+=(update update_readonly)

scenario_update() {
  if [ -z "${FIRST_INSTALL_DONE:-}" ]; then
    fail "needs the first_install scenario before it in the same run"
    return
  fi
  export WINEPREFIX="$E2E_DIR/prefix-first_install"
  DRIVE_C="$WINEPREFIX/drive_c"
  wineserver -p 120
  local FOLDER="$FIRST_INSTALL_DONE" dir group
  dir="$(unix_path "$FOLDER")"
  group="$COMMON_PROGRAMS\\Tavrin"
  special_folders

  # The user's changes since the first install.
  rm -f "$dir/QXTV_DE.HLP"
  printf '[Packer]\r\nDefault=TAR\r\n; my own settings\r\n' > "$dir/TAVPACK.SET"
  touch -d "2027-01-01 10:00:00" "$dir/TAVPACK.SET"
  cp "$dir/TAVPACK.SET" "$LOG_DIR/update.tavpack"
  printf '[QX Tavrin]\r\nLanguage=GR\r\n' > "$dir/QXTV.INI"
  rm -f "$(unix_path "$group")/QX Tavrin.lnk" "$(unix_path "$group")/Bestellung.lnk"

  # A running copy of the product.
  wine "$FOLDER\\QXTV.EXE" > /dev/null 2>>"$LOG_DIR/wine-stderr.log" &
  local product=$!
  drv_check "start QXTV.EXE" wait-window "QX Tavrin" 30 && pass "QXTV.EXE runs with a window of class \"QX Tavrin\""

  start_setup "$SETUP" || return
  drv_check "running product" window-exists "QX Tavrin" &&
    check_eq "running QXTV.EXE closed before the dialog shows" 0 "$(val exists)"
  local waited=0
  while kill -0 "$product" 2>/dev/null && [ $waited -lt 20 ]; do sleep 0.5; waited=$((waited + 1)); done
  if kill -0 "$product" 2>/dev/null; then fail "QXTV.EXE process still running"; else pass "QXTV.EXE process ended"; fi

  dialog_state || return
  expect_ctl 103 text "$FOLDER" "remembered folder"
  expect_boxes "German help deleted" 0 1 1
  expect_ctl 105 checked 0 "existing folder"
  expect_ctl 106 checked 0 "existing folder"
  expect_texts english

  # Only English: additional languages off, Start-menu group on.
  drv click 203
  drv click 105
  dialog_state || return
  expect_boxes "after unchecking additional languages" 0 1 0
  expect_texts english "after unchecking additional languages"
  expect_ctl 105 checked 1 "after checking it"
  expect_ctl 106 checked 0 "untouched"

  drv click 1
  expect_message "  Setup " "QX Tavrin has been successfully installed." "update"
  answer_message
  finish_setup

  # Deselected packs removed, the rest as shipped.
  local pack
  for pack in QXTV_DE.HLP QXTV_DE.CHM QXTV_FR.HLP QXTV_FR.LNG QXTV_LT.CHM; do
    check_absent "deselected pack file $pack removed" "$dir/$pack"
  done
  local others='^(QXTV_DE\.|QXTV_FR\.|QXTV_LT\.|TAVPACK\.SET$)'
  compare_bytes "updated files" "$dir" "$others"
  expected_listing "$others" > "$LOG_DIR/update.expected"
  printf 'file=QXTV.INI\n' >> "$LOG_DIR/update.expected"
  installed_listing "$FOLDER" | grep -v -E $'^file=(TAVPACK\\.SET)\t' |
    sed -E $'s/^(file=QXTV\\.INI)\t.*/\\1/' > "$LOG_DIR/update.installed"
  LC_ALL=C sort -o "$LOG_DIR/update.expected" "$LOG_DIR/update.expected"
  check_listing "files after the update" "$LOG_DIR/update.expected" "$LOG_DIR/update.installed"

  # The packer settings keep their content and take the member's time.
  check_file_same "TAVPACK.SET keeps the user's content" "$LOG_DIR/update.tavpack" "$dir/TAVPACK.SET"
  local member
  member="$(expected_listing | grep -P '^file=TAVPACK\.SET\t' | cut -f3,4)"
  drv_check "TAVPACK.SET" file-info "$FOLDER\\TAVPACK.SET" &&
    check_eq "TAVPACK.SET takes the member's attributes and time" "$member" "attr=$(val attr)	local=$(val local)"

  # Shortcuts: re-made, but none to the German order document.
  expect_shortcut "$group\\QX Tavrin.lnk" "$FOLDER\\QXTV.EXE" "$FOLDER"
  expect_no_shortcut "$group\\Bestellung.lnk"

  # The INI in the install folder is the one that counts: GR, then US.
  drv_check "INI language" ini-read "$FOLDER\\QXTV.INI" "QX Tavrin" Language &&
    check_eq "INI language with only English chosen" "US" "$(val value)"
  drv_check "INI in the application data" ini-read "$APPDATA\\Brenlow\\QXTV.INI" "QX Tavrin" Language &&
    check_eq "INI under the application data untouched" 0 "$(val present)"
  expect_reg HKCU 'Software\Brenlow' tv "$FOLDER"
}

# Runs over an install whose German help file is read-only, as the archive
# ships it. One row per run: the check box clicked before OK ("-" for none),
# Deutsch's state then, and what becomes of the German pack.
READONLY_UPDATES=(
  "- 1 replaced"
  "201 0 deleted"
)

scenario_update_readonly() {
  use_prefix update_readonly
  local FOLDER dir hlp row click german outcome when
  FOLDER="$(proposed_folder)"
  dir="$(unix_path "$FOLDER")"
  hlp="$dir/QXTV_DE.HLP"
  start_setup "$SETUP" || return
  drv click 1
  expect_message "  Setup " "QX Tavrin has been successfully installed." "first install"
  answer_message
  finish_setup
  drv_check "QXTV_DE.HLP" file-info "$FOLDER\\QXTV_DE.HLP" &&
    check_eq "QXTV_DE.HLP installed read-only" "0x21" "$(val attr)"

  for row in "${READONLY_UPDATES[@]}"; do
    read -r click german outcome <<< "$row"
    when="update with Deutsch $german"
    # The installed copy differs from the member in content and time, and
    # stays read-only.
    if ! { chmod u+w "$hlp" && printf 'help of an earlier version\r\n' > "$hlp" &&
           touch -d "2020-01-01 12:00:00" "$hlp" && chmod a-w "$hlp"; }; then
      fail "$when: change QXTV_DE.HLP"
    fi

    start_setup "$SETUP" || return
    [ "$click" == - ] || drv click "$click"
    dialog_state && expect_ctl 201 checked "$german" "$when"
    drv click 1
    expect_message "  Setup " "QX Tavrin has been successfully installed." "$when"
    answer_message
    finish_setup

    if [ "$outcome" == replaced ]; then
      check_file_same "$when: read-only QXTV_DE.HLP replaced" "$PAYLOAD/QXTV_DE.HLP" "$hlp"
      expected_listing > "$LOG_DIR/update_readonly.expected"
      installed_listing "$FOLDER" > "$LOG_DIR/update_readonly.installed"
      check_listing "$when: sizes, attributes and times as in the archive" \
        "$LOG_DIR/update_readonly.expected" "$LOG_DIR/update_readonly.installed"
    else
      check_absent "$when: read-only QXTV_DE.HLP deleted" "$hlp"
      check_absent "$when: QXTV_DE.CHM deleted" "$dir/QXTV_DE.CHM"
    fi
  done
}
