# A first install on an English system: no folder remembered, a key of an
# earlier version present (without a folder), everything accepted as
# proposed.
# shellcheck disable=SC2034  # read by the other scenarios and lib.sh
SCENARIOS+=(first_install)

scenario_first_install() {
  use_prefix first_install
  special_folders
  FOLDER="$(proposed_folder)"
  drv_check "create the earlier version's key" reg-set HKCU 'Software\QXTavrin' Version 3.50
  expect_no_shortcut "$DESKTOP\QX Tavrin.lnk"

  start_setup "$SETUP" || return
  dialog_state || return
  expect_fixed_texts
  expect_texts english
  expect_centred
  expect_ctl 103 text "$FOLDER" "proposed folder"
  expect_boxes "no earlier install" 1 1 1
  expect_ctl 105 checked 1 "new folder"
  expect_ctl 106 checked 1 "new folder"
  expect_ctl 107 visible 0 "before the install"
  screenshot setup-en

  drv click 1
  expect_message "  Setup " "QX Tavrin has been successfully installed." "install"
  if dialog_state; then
    expect_ctl 107 visible 1 "after the install"
    expect_ctl 107 text "" "after the install"
    expect_ctl 105 visible 0 "after the install"
    expect_ctl 106 visible 0 "after the install"
  fi
  answer_message
  finish_setup

  local dir
  dir="$(unix_path "$FOLDER")"
  compare_bytes "installed files" "$dir"
  expected_listing > "$LOG_DIR/first_install.expected"
  installed_listing "$FOLDER" > "$LOG_DIR/first_install.installed"
  check_listing "names, sizes, attributes and times of the installed files" \
    "$LOG_DIR/first_install.expected" "$LOG_DIR/first_install.installed"

  local group="$COMMON_PROGRAMS\\Tavrin"
  expect_shortcut "$group\\QX Tavrin.lnk" "$FOLDER\\QXTV.EXE" "$FOLDER"
  expect_shortcut "$group\\License.lnk" "$FOLDER\\LICENSE.TXT" "$FOLDER"
  expect_shortcut "$group\\Order.lnk" "$FOLDER\\ORDER.HTM" "$FOLDER"
  expect_shortcut "$group\\Bestellung.lnk" "$FOLDER\\BESTELL.HTM" "$FOLDER"
  expect_shortcut "$DESKTOP\\QX Tavrin.lnk" "$FOLDER\\QXTV.EXE" "$FOLDER"

  expect_reg HKCU 'Software\Brenlow' tv "$FOLDER"
  drv_check "earlier version's key" reg-key-exists HKCU 'Software\QXTavrin' &&
    check_eq "earlier version's key deleted" 0 "$(val key_exists)"
  local uninstall='SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QX Tavrin'
  expect_reg HKLM "$uninstall" DisplayName "QX Tavrin"
  # Written quoted, so that a folder with blanks stays one command.
  expect_reg HKLM "$uninstall" UninstallString "\"$FOLDER\\UnInst.exe\""

  # All three packs chosen and no INI shipped: no value is written, but the
  # INI's folder under the application data exists.
  drv_check "INI language" ini-read "$APPDATA\\Brenlow\\QXTV.INI" "QX Tavrin" Language &&
    check_eq "no INI language with all packs chosen" 0 "$(val present)"
  drv_check "INI folder" file-info "$APPDATA\\Brenlow" &&
    check_eq "INI folder $APPDATA\\Brenlow created" "1 1" "$(val exists) $(val directory)"
  check_absent "no INI in the install folder" "$dir/QXTV.INI"
  FIRST_INSTALL_DONE="$FOLDER"
}
