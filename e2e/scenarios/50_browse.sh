# The folder dialog behind "...": it opens on the proposed folder (or its
# parent while the folder does not exist) and a cancel leaves the box alone.
SCENARIOS+=(browse)

scenario_browse() {
  use_prefix browse
  local FOLDER parent existing='C:\windows'
  FOLDER="$(proposed_folder)"
  parent="${FOLDER%\\*}"
  start_setup "$SETUP" || return

  local row folder selection
  for row in "$FOLDER|${parent##*\\}" "$existing|windows"; do
    IFS='|' read -r folder selection <<< "$row"
    drv_check "type $folder" set-text 103 "$folder"
    drv click 7
    if drv_check "folder dialog for $folder" browse-state 30; then
      check_eq "folder dialog for $folder owned by the setup" 1 "$(val browse.owned_by_setup)"
      check_eq "folder dialog for $folder opens on" "$selection" "$(val browse.selection)"
      echo "    tree path: $(val browse.chain)"
      drv_check "cancel the folder dialog" browse-cancel
    fi
    dialog_state && expect_ctl 103 text "$folder" "after Cancel"
  done

  drv key escape
  finish_setup
}
