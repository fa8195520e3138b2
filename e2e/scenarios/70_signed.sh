# A setup signed after it was built: the signature (made here with a test
# certificate) verifies, the setup's own check of its archive still passes,
# because the signature stands behind the archive's end block, and it
# installs every file.
SCENARIOS+=(signed_setup)

scenario_signed_setup() {
  use_prefix signed_setup
  local FOLDER dir signed="$E2E_DIR/signed-setup.exe" key="$E2E_DIR/signer-key.pem" cert="$E2E_DIR/signer.pem"
  FOLDER="$(proposed_folder)"
  dir="$(unix_path "$FOLDER")"
  rm -f "$signed"  # osslsigncode does not replace an output of an earlier run
  if ! openssl req -x509 -newkey rsa:2048 -nodes -keyout "$key" -out "$cert" -days 2 \
         -subj "/CN=QX Tavrin test signer" >> "$LOG_DIR/sign.log" 2>&1 ||
     ! osslsigncode sign -certs "$cert" -key "$key" -n "QX Tavrin Setup" \
         -in "$SETUP" -out "$signed" >> "$LOG_DIR/sign.log" 2>&1; then
    fail "sign the setup (see $LOG_DIR/sign.log)"
    return
  fi
  if osslsigncode verify -CAfile "$cert" -in "$signed" >> "$LOG_DIR/sign.log" 2>&1; then
    pass "the signed setup's signature verifies ($(stat -c %s "$signed") bytes)"
  else
    fail "the signed setup's signature does not verify (see $LOG_DIR/sign.log)"
  fi
  if "$RARCHECK" t "$signed" >> "$LOG_DIR/sign.log" 2>&1; then
    pass "rarcheck t verifies every member of the signed setup"
  else
    fail "rarcheck t fails on the signed setup (see $LOG_DIR/sign.log)"
  fi

  start_setup "$signed" || return
  drv click 1
  if expect_message "  Setup " "QX Tavrin has been successfully installed." "signed setup"; then
    answer_message
  fi
  finish_setup
  compare_bytes "installed files of the signed setup" "$dir"
  expected_listing > "$LOG_DIR/signed_setup.expected"
  installed_listing "$FOLDER" > "$LOG_DIR/signed_setup.installed"
  check_listing "names, sizes, attributes and times from the signed setup" \
    "$LOG_DIR/signed_setup.expected" "$LOG_DIR/signed_setup.installed"
}
