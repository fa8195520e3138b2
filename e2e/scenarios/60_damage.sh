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

scenario_held_file() {
  use_prefix held_file
  local FOLDER dir held stored="$E2E_DIR/stored-setup.exe" old_order="$LOG_DIR/held_file.order"
  FOLDER="$(proposed_folder)"
  dir="$(unix_path "$FOLDER")"
  held="$FOLDER\\ORDER.HTM"
  if ! TZ=Europe/Berlin "$RARPACK" sfx -q -f -m0 "$STUB" "$stored" "$PAYLOAD" >> "$LOG_DIR/rarpack.log" 2>&1; then
    fail "pack the stored setup (see $LOG_DIR/rarpack.log)"
    return
  fi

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
  drv click 1
  expect_message "$held" "Cannot install file." "held ORDER.HTM" && answer_message
  expect_no_more_messages "after the held file"
  expect_dialog_open "after the held file"

  drv_check "end the hold" release
  wait "$holder" 2>/dev/null
  check_eq "the hold lasted until it was released" "released=1" "$(grep '^released=' "$hold_out" || cat "$hold_out")"

  check_file_same "held ORDER.HTM keeps its old content" "$old_order" "$dir/ORDER.HTM"
  compare_bytes "the other files are installed" "$dir" '^ORDER\.HTM$'
  drv_check "uninstall entry" reg-key-exists HKLM 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\QX Tavrin' &&
    check_eq "no uninstall entry after the held file" 0 "$(val key_exists)"

  drv click 2
  finish_setup
}
