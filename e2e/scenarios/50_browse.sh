# The folder dialog behind "...": it opens on the proposed folder (or its
# parent while the folder does not exist, or at its root for an empty box), a
# cancel leaves the box alone and OK puts the folder picked into it.
SCENARIOS+=(browse)

scenario_browse() {
  use_prefix browse
  local FOLDER parent existing='C:\windows'
  FOLDER="$(proposed_folder)"
  parent="${FOLDER%\\*}"
  start_setup "$SETUP" || return

  # One row per use of the folder dialog: the folder text before, the item it
  # opens on ("" for none: the dialog starts at its root), the button that
  # ends it, and the folder text afterwards. The folder picked is taken as
  # it is, without the product's sub-folder.
  local row folder selection button after
  for row in "$FOLDER|${parent##*\\}|cancel|$FOLDER" \
             "$existing|windows|cancel|$existing" \
             "$existing\\Tavrel|windows|ok|$existing" \
             "||cancel|"; do
    IFS='|' read -r folder selection button after <<< "$row"
    drv_check "type [$folder]" set-text 103 "$folder"
    drv click 7
    if drv_check "folder dialog for [$folder]" browse-state 30; then
      check_eq "folder dialog for [$folder] owned by the setup" 1 "$(val browse.owned_by_setup)"
      check_eq "folder dialog for [$folder] opens on" "$selection" "$(val browse.selection)"
      echo "    tree path: $(val browse.chain)"
      drv_check "$button on the folder dialog" "browse-$button"
    fi
    dialog_state && expect_ctl 103 text "$after" "after $button on the folder dialog for [$folder]"
  done

  drv key escape
  finish_setup
}
