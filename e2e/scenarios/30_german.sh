# A German system: only Deutsch preselected, German texts, the check-box
# rules, the German error text, and an install of the German pack only.
SCENARIOS+=(german)

# One click per row: control, then the expected boxes Deutsch, English,
# Additional languages, and the language of the texts afterwards.
GERMAN_CLICKS=(
  "203 1 0 1 german"
  "203 1 0 0 german"
  "202 1 1 0 english"
  "201 0 1 0 english"
  "202 0 1 0 english"
  "201 1 1 0 english"
  "202 1 0 0 german"
)

scenario_german() {
  export LC_ALL=de_DE.UTF-8
  use_prefix german
  special_folders
  local FOLDER dir row id de us all texts
  FOLDER="$(proposed_folder)"
  dir="$(unix_path "$FOLDER")"

  start_setup "$SETUP" || { unset LC_ALL; return; }
  if dialog_state; then
    expect_fixed_texts
    expect_texts german
    expect_boxes "German system" 1 0 0
    expect_ctl 105 checked 1 "new folder"
    expect_ctl 106 checked 1 "new folder"
    screenshot setup-de
  fi

  for row in "${GERMAN_CLICKS[@]}"; do
    read -r id de us all texts <<< "$row"
    drv click "$id"
    dialog_state || continue
    expect_boxes "after a click on $id" "$de" "$us" "$all"
    expect_texts "$texts" "after a click on $id: $texts texts"
  done

  local blocked='C:\windows\win.ini\Tavrin'
  drv_check "type a folder under a file" set-text 103 "$blocked"
  drv click 1
  expect_message "$blocked" "Kann nicht Verzeichnis erstellen." "folder under a file"
  answer_message
  drv_check "remembered folder" reg-query HKCU 'Software\Brenlow' tv &&
    check_eq "nothing remembered after the path error" 0 "$(val exists)"

  drv_check "type the proposed folder again" set-text 103 "$FOLDER"
  drv click 1
  expect_message "  Setup " "QX Tavrin has been successfully installed." "German install"
  answer_message
  finish_setup

  local others='^QXTV_(US|FR|LT)\.'
  compare_bytes "installed files of the German install" "$dir" "$others"
  expected_listing "$others" > "$LOG_DIR/german.expected"
  installed_listing "$FOLDER" > "$LOG_DIR/german.installed"
  check_listing "German install: only the German pack and the common files" \
    "$LOG_DIR/german.expected" "$LOG_DIR/german.installed"
  drv_check "INI language" ini-read "$APPDATA\\Brenlow\\QXTV.INI" "QX Tavrin" Language &&
    check_eq "INI language with only Deutsch chosen" "DE" "$(val value)"
  expect_shortcut "$COMMON_PROGRAMS\\Tavrin\\Bestellung.lnk" "$FOLDER\\BESTELL.HTM" "$FOLDER"
  unset LC_ALL
}

# The start-up with an earlier install remembered in the registry: the help
# files found in its folder preselect the packs, a German system then
# replaces that by Deutsch alone, and English is chosen when neither German
# nor English is left.
SCENARIOS+=(startup_languages)

# One row per start: the system's language, the help files in the remembered
# folder ("-" for none), then the expected boxes Deutsch, English, Additional
# languages and the language of the texts.
STARTUP_LANGUAGES=(
  "german QXTV_US.HLP 1 0 0 german"
  "english - 0 1 0 english"
)

scenario_startup_languages() {
  local row system help de us all texts n=0 folder='C:\Tools\Tv' name
  for row in "${STARTUP_LANGUAGES[@]}"; do
    read -r system help de us all texts <<< "$row"
    n=$((n + 1))
    [ "$system" == german ] && export LC_ALL=de_DE.UTF-8
    use_prefix "startup_languages-$n"
    mkdir -p "$(unix_path "$folder")"
    # The product's other files are there in any case; only help files count.
    printf 'program\r\n' > "$(unix_path "$folder")/QXTV.EXE"
    printf 'readme\r\n' > "$(unix_path "$folder")/QXTV_DE.TXT"
    for name in ${help//,/ }; do
      [ "$name" == - ] || printf 'help\r\n' > "$(unix_path "$folder")/$name"
    done
    drv_check "remember $folder" reg-set HKCU 'Software\Brenlow' tv "$folder"
    if start_setup "$SETUP"; then
      if dialog_state; then
        local when="$system system, help files $help"
        expect_ctl 103 text "$folder" "$when"
        expect_boxes "$when" "$de" "$us" "$all"
        expect_texts "$texts" "$when: $texts texts"
        expect_ctl 105 checked 0 "$when: existing folder"
        expect_ctl 106 checked 0 "$when: existing folder"
      fi
      drv click 2
      finish_setup
    fi
    end_prefix
    unset LC_ALL
  done
}
