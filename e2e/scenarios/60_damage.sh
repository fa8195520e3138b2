# The setup never reports success over a damaged or incomplete install: a
# setup file cut short is refused before anything is made, and a file that
# cannot be replaced in a stored install fails the install even though the
# walk goes on to the members after it.
SCENARIOS+=(truncated_setup held_file)

# One row per damaged setup file: how it is cut, then the system's language.
# "77" keeps the first 77 % of the packed setup (the archive ends inside a
# member); "stub" is the bare setup program with nothing appended; "flip"
# inverts one byte inside a member's packed data, which only the archive
# checksum of the end block finds before anything is installed.
TRUNCATED_SETUPS=(
  "77 english"
  "stub german"
  "flip english"
)

# cut_setup HOW OUTPUT: writes the damaged setup file of a table row.
cut_setup() {
  if [ "$1" == stub ]; then
    cp "$STUB" "$2"
  elif [ "$1" == flip ]; then
    cp "$SETUP" "$2"
    drv_check "damage a member of the setup" corrupt-member "Z:${2//\//\\}" 'DATA\NOTES03.TXT'
  else
    head -c "$(( $(stat -c %s "$SETUP") * $1 / 100 ))" "$SETUP" > "$2"
  fi
}

scenario_truncated_setup() {
  local row how language text FOLDER dir when n=0
  for row in "${TRUNCATED_SETUPS[@]}"; do
    read -r how language <<< "$row"
    n=$((n + 1))
    when="setup cut at $how ($language)"
    if [ "$language" == german ]; then
      export LC_ALL=de_DE.UTF-8
      text=$'Setup-Datei ist besch\xe4digt oder unvollst\xe4ndig.'
    else
      text="Setup file is damaged or incomplete."
    fi
    use_prefix "truncated_setup-$n"
    FOLDER="$(proposed_folder)"
    dir="$(unix_path "$FOLDER")"
    cut_setup "$how" "$E2E_DIR/truncated-$n.exe"
    echo "    $when: $(stat -c %s "$E2E_DIR/truncated-$n.exe") of $(stat -c %s "$SETUP") bytes"

    if start_setup "$E2E_DIR/truncated-$n.exe"; then
      drv click 1
      # The caption is the setup file's own full path.
      if expect_message "$SETUP_WIN" "$text" "$when" 60; then answer_message; fi
      expect_no_more_messages "$when"
      expect_dialog_open "$when"
      check_absent "$when: no install folder" "$dir"
      expect_nothing_registered "$when"
      drv click 2
      finish_setup
    fi
    end_prefix
    unset LC_ALL
  done
}

# One row per run over an install folder that already holds an ORDER.HTM,
# which another program keeps open during the first attempt: the system's
# language, the check boxes clicked before the first attempt and between the
# attempts ("-" for none), then whether the second attempt, made in the same
# dialog once the hold has ended, gives the shortcut to the German order
# document and the desktop shortcut. The shell boxes are hidden after the
# first attempt; the second one still goes by them. The German order
# document's shortcut follows Deutsch as it was at the first attempt.
HELD_FILE_RUNS=(
  "english 201,105 201 0 0"
  "german 105,106 - 1 1"
)

scenario_held_file() {
  local stored="$E2E_DIR/stored-setup.exe" row language before between bestellung desktop n=0
  if ! TZ=Europe/Berlin "$RARPACK" sfx -q -f -m0 "$STUB" "$stored" "$PAYLOAD" >> "$LOG_DIR/rarpack.log" 2>&1; then
    fail "pack the stored setup (see $LOG_DIR/rarpack.log)"
    return
  fi
  for row in "${HELD_FILE_RUNS[@]}"; do
    read -r language before between bestellung desktop <<< "$row"
    n=$((n + 1))
    [ "$language" == german ] && export LC_ALL=de_DE.UTF-8
    use_prefix "held_file-$n"
    held_file_run "$stored" "$language" "$before" "$between" "$bestellung" "$desktop"
    end_prefix
    unset LC_ALL
  done
}

# packs_not_chosen: "|"-joined patterns of the files of the language packs
# whose boxes (in held_file_run's "box") are unchecked.
packs_not_chosen() {
  [ "${box[201]}" == 1 ] || printf '%s' '|^QXTV_DE\.'
  [ "${box[202]}" == 1 ] || printf '%s' '|^QXTV_US\.'
  [ "${box[203]}" == 1 ] || printf '%s' '|^QXTV_(FR|LT)\.'
}

# held_file_run SETUP LANGUAGE BEFORE BETWEEN BESTELLUNG DESKTOP: one row.
held_file_run() {
  local stored="$1" language="$2" before="$3" between="$4" bestellung="$5" desktop="$6"
  local FOLDER dir held old_order="$LOG_DIR/held_file.order" when="held ORDER.HTM ($language)" text id
  special_folders
  FOLDER="$(proposed_folder)"
  dir="$(unix_path "$FOLDER")"
  held="$FOLDER\\ORDER.HTM"
  text="Cannot install file."
  [ "$language" == german ] && text="Kann nicht die Datei installieren."

  # An earlier ORDER.HTM in the install folder, held open by another program.
  mkdir -p "$dir"
  printf '<html><body>The order form of an earlier version</body></html>\r\n' > "$dir/ORDER.HTM"
  cp "$dir/ORDER.HTM" "$old_order"
  local hold_out="$LOG_DIR/held_file.hold.out" waited=0
  wine "$DRIVER_WIN" hold "$held" 300 > "$hold_out" 2>>"$LOG_DIR/wine-stderr.log" &
  local holder=$!
  while ! grep -q '^held=' "$hold_out" && kill -0 "$holder" 2>/dev/null && [ $waited -lt 60 ]; do
    sleep 0.5; waited=$((waited + 1))
  done
  if ! grep -q '^held=' "$hold_out"; then
    fail "hold $held: $(cat "$hold_out")"
    return
  fi
  pass "another program holds $held"

  start_setup "$stored" || { drv release; return; }
  # The boxes as the start-up leaves them over an existing folder, then as
  # the row's clicks change them.
  local -A box=([201]=1 [202]=1 [203]=1 [105]=0 [106]=0)
  [ "$language" == german ] && box[202]=0 box[203]=0
  for id in ${before//,/ }; do
    [ "$id" == - ] && continue
    drv click "$id"
    box[$id]=$((1 - box[$id]))
  done
  local start_menu=${box[105]} on_desktop=${box[106]} german=${box[201]}
  drv click 1
  expect_message "$held" "$text" "$when" && answer_message
  expect_no_more_messages "after the $when"
  expect_dialog_open "after the $when"
  if dialog_state; then
    expect_ctl 105 visible 0 "after the $when"
    expect_ctl 106 visible 0 "after the $when"
    expect_ctl 105 checked "$start_menu" "after the $when"
    expect_ctl 106 checked "$on_desktop" "after the $when"
    expect_ctl 201 checked "$german" "after the $when"
  fi

  drv_check "end the hold" release
  wait "$holder" 2>/dev/null
  check_eq "the hold lasted until it was released" "released=1" "$(grep '^released=' "$hold_out" || cat "$hold_out")"

  check_file_same "$when keeps its old content" "$old_order" "$dir/ORDER.HTM"
  compare_bytes "the other files of the chosen packs are installed ($language)" "$dir" "^ORDER\.HTM\$$(packs_not_chosen)"
  drv_check "uninstall entry" reg-key-exists HKLM 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QX Tavrin' &&
    check_eq "no uninstall entry after the $when" 0 "$(val key_exists)"

  # The second attempt, in the same dialog.
  for id in ${between//,/ }; do
    [ "$id" == - ] && continue
    drv click "$id"
    box[$id]=$((1 - box[$id]))
  done
  drv click 1
  when="second attempt ($language)"
  expect_message "  Setup " "QX Tavrin has been successfully installed." "$when" && answer_message
  finish_setup
  compare_bytes "$when: files of the chosen packs installed, ORDER.HTM replaced" "$dir" "^\$$(packs_not_chosen)"
  local group="$COMMON_PROGRAMS\\Tavrin"
  expect_shortcut "$group\\QX Tavrin.lnk" "$FOLDER\\QXTV.EXE" "$FOLDER"
  if [ "$bestellung" == 1 ]; then
    expect_shortcut "$group\\Bestellung.lnk" "$FOLDER\\BESTELL.HTM" "$FOLDER"
  else
    expect_no_shortcut "$group\\Bestellung.lnk"
  fi
  if [ "$desktop" == 1 ]; then
    expect_shortcut "$DESKTOP\\QX Tavrin.lnk" "$FOLDER\\QXTV.EXE" "$FOLDER"
  else
    expect_no_shortcut "$DESKTOP\\QX Tavrin.lnk"
  fi
}
