# What the setup does when it cannot install: an empty folder box, folders
# that cannot be created, a folder text that names a file, a damaged member;
# and leaving with Exit or Escape.
SCENARIOS+=(failures damaged_member)

# Folder texts that cannot be created, and how the install is started: Return
# in the folder box (which has the focus from the start) or a click on OK. A
# relative folder is refused rather than made below the current folder.
BLOCKED_FOLDERS=(
  'Q:\Tavrin|return'
  'C:\windows\win.ini\Tavrin|click'
  'Tavrel|click'
)

scenario_failures() {
  use_prefix failures
  start_setup "$SETUP" || return

  local row folder how
  for row in "${BLOCKED_FOLDERS[@]}"; do
    IFS='|' read -r folder how <<< "$row"
    drv_check "type $folder" set-text 103 "$folder"
    if [ "$how" == return ]; then
      drv key return
      check_eq "Return pressed in the folder box" 103 "$(val focus_id)"
    else
      drv click 1
    fi
    expect_message "$folder" "Cannot create path." "$folder ($how)"
    answer_message
    if drv wait-dialog 10 && dialog_state; then
      expect_ctl 103 text "$folder" "dialog open after the path error"
      expect_ctl 105 visible 1 "after the path error"
      expect_ctl 107 visible 0 "after the path error"
    else
      fail "dialog open after the path error for $folder"
    fi
  done

  # Neither below the setup's current folder nor anywhere else in the prefix.
  local made
  made="$(find "$WINEPREFIX" -iname tavrel -printf '%P ' 2>/dev/null)"
  check_eq "relative folder Tavrel made nowhere (current folder $SETUP_CWD_WIN)" "" "$made"

  drv_check "empty the folder box" set-text 103 ""
  drv click 1
  if drv no-message 3; then pass "empty folder box: no message"; else fail "empty folder box: $(val message.text)"; fi
  if dialog_state; then
    expect_ctl 103 text "" "empty folder box"
    expect_ctl 105 visible 1 "empty folder box"
    expect_ctl 107 visible 0 "empty folder box"
  fi
  drv_check "remembered folder" reg-query HKCU 'Software\Brenlow' tv &&
    check_eq "nothing remembered after path errors" 0 "$(val exists)"

  # A folder text that names an existing file passes the folder step; no
  # member can be made under it, so the install fails at the first one.
  local caption="" file_folder='C:\windows\win.ini' ini_before="$LOG_DIR/failures.win.ini"
  cp "$(unix_path "$file_folder")" "$ini_before"
  drv_check "type $file_folder" set-text 103 "$file_folder"
  drv click 1
  # The first member to install cannot be made under the file: its box, with
  # the destination path as caption, and then the run ends.
  if drv wait-message 120; then
    check_eq "folder naming a file: message text" "Cannot install file." "$(val message.text)"
    caption="$(val message.caption)"
    case "$caption" in
      "$file_folder\\"?*) pass "folder naming a file: the box names a member under it ($caption)" ;;
      *) fail "folder naming a file: the box's caption [$caption] is no member under $file_folder\\" ;;
    esac
    answer_message
  else
    fail "folder naming a file: no message about the member that cannot be made"
  fi
  expect_no_more_messages "folder naming a file"
  if drv wait-dialog 10 && dialog_state; then
    pass "folder naming a file: dialog stays open"
    expect_ctl 103 text "$file_folder" "folder naming a file"
    expect_ctl 105 visible 0 "folder naming a file"
    expect_ctl 107 visible 1 "folder naming a file"
    expect_ctl 107 text "${caption#"$file_folder\\"}" "folder naming a file: the member at which the install stopped"
  else
    fail "folder naming a file: dialog stays open"
  fi
  check_file_same "folder naming a file: the file is left as it was" "$ini_before" "$(unix_path "$file_folder")"
  expect_reg HKCU 'Software\Brenlow' tv "$file_folder"
  drv_check "uninstall entry" reg-key-exists HKLM 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QX Tavrin' &&
    check_eq "folder naming a file: no uninstall entry" 0 "$(val key_exists)"

  drv click 2
  finish_setup

  # Escape, a key press on the focused folder box, leaves as well.
  start_setup "$SETUP" || return
  drv key escape
  check_eq "Escape pressed in the folder box" 103 "$(val focus_id)"
  finish_setup
}

scenario_damaged_member() {
  use_prefix damaged_member
  special_folders
  local FOLDER dir victim='DATA\NOTES03.TXT'
  FOLDER="$(proposed_folder)"
  dir="$(unix_path "$FOLDER")"
  cp "$SETUP" "$DRIVE_C/damaged.exe"
  # The archive checksum is made to match the damage, as if the archive had
  # been written damaged: the member's own checksum is what finds it.
  if ! drv_check "damage $victim" corrupt-member 'C:\damaged.exe' "$victim" reseal; then return; fi
  echo "    inverted the byte at file offset $(val flipped_at), inside the $(val pack_size) packed bytes of $victim"
  local -a order
  mapfile -t order < <(grep '^member=' <<< "$DRV_OUT" | cut -d= -f2-)

  start_setup "$DRIVE_C/damaged.exe" || return
  drv click 1
  expect_message "$victim" "Cannot install file." "damaged member"
  answer_message
  if drv no-message 3; then
    pass "no success message after the damaged member"
  else
    fail "message after the damaged member: $(val message.text)"
  fi
  if drv wait-dialog 10 && dialog_state; then
    expect_ctl 107 visible 1 "after the damaged member"
    expect_ctl 107 text "$victim" "after the damaged member"
    expect_ctl 105 visible 0 "after the damaged member"
    expect_ctl 106 visible 0 "after the damaged member"
  else
    fail "dialog open after the damaged member"
  fi
  check_absent "damaged member's file deleted" "$dir/${victim//\\//}"

  # Members before the damaged one are installed, later ones are not.
  local name seen=0 before=0 after=0 bad=0
  for name in "${order[@]}"; do
    local rel="${name//\\//}"
    if [ "$name" == "$victim" ]; then seen=1; continue; fi
    [ -f "$PAYLOAD/$rel" ] || continue
    if [ $seen -eq 0 ]; then
      before=$((before + 1))
      cmp -s "$PAYLOAD/$rel" "$dir/$rel" || { bad=$((bad + 1)); echo "    not installed: $name"; }
    else
      after=$((after + 1))
      [ -e "$dir/$rel" ] && { bad=$((bad + 1)); echo "    installed after the failure: $name"; }
    fi
  done
  check_eq "members before the damaged one installed ($before), none after it ($after)" 0 "$bad"
  expect_reg HKCU 'Software\Brenlow' tv "$FOLDER"
  drv_check "uninstall entry" reg-key-exists HKLM 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QX Tavrin' &&
    check_eq "no uninstall entry after a failed extraction" 0 "$(val key_exists)"
  expect_no_shortcut "$DESKTOP\\QX Tavrin.lnk"

  drv click 2
  finish_setup
}
