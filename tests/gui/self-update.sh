#!/usr/bin/env bash
# Self-update end to end: the hub runs from "OrvikPluginHub.app" in a private Applications
# folder; the hub service publishes a newer, signed release whose bundle holds a stand-in
# that records its start. A package changed after staging is refused and nothing is
# replaced; the genuine one swaps the bundles, starts the stand-in and the old hub quits.
source "$(dirname "$0")/gui-lib.sh"

: "${ORVIK_KEY_TEST_HUB:?the hub built with the test update key}"
: "${ORVIK_TEST_UPDATE_KEY:?the secret half of that key}"
daemon="$ORVIK_BUILD/hubservice/orvikhubd"

start_hub_service
start_xvfb
make_private_home

# The installed hub, laid out as the application is.
applications="$work/Applications"
app_binary="$applications/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub"
mkdir -p "$(dirname "$app_binary")"
cp "$ORVIK_KEY_TEST_HUB" "$app_binary"

# The release: a bundle whose executable writes down how it was started.
ran="$work/stand-in-ran"
release="$work/release"
stand_in="$release/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub"
mkdir -p "$(dirname "$stand_in")"
printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" > "%s"\n' "$ran" > "$stand_in"
chmod 755 "$stand_in"
(cd "$release" && zip -qry "$work/orvikhub-0.3.2-linux.zip" OrvikPluginHub.app)
"$daemon" publish-update --state "$work/service-state" --version 0.3.2 \
    --linux "$work/orvikhub-0.3.2-linux.zip" --key "$ORVIK_TEST_UPDATE_KEY" > /dev/null

staged="$TMPDIR/orvikhub-$(id -u)/orvikhub-update/update-0.3.2.zip"
update_button=(1071 32)

expect_update_button()
{
    wait_for_screen "$1" expect_text "$1" 170x40+986+12 "立即更新到0.3.2"
}

# A package changed after it was staged: refused, nothing replaced, the hub keeps running.
start_app
expect_update_button update-offered
[ -f "$staged" ] || fail "no staged package at $staged"
printf 'tampered' >> "$staged"
click_at "${update_button[@]}"
wait_for_screen tampered-refused expect_text tampered-refused 380x24+400+485 "更新包校验失败"
kill -0 "$app_pid" 2>/dev/null || fail "the hub quit after refusing a changed package"
[ "$(ls -A "$applications")" = "OrvikPluginHub.app" ] || fail "the Applications folder changed: $(ls -A "$applications")"
[ ! -e "$ran" ] || fail "the stand-in ran from a refused package"
stop_app

# The genuine package: downloaded again at the next start, then applied.
rm -f "$staged" "$staged.sig"
start_app
expect_update_button update-offered-again
old_pid=$app_pid
click_at "${update_button[@]}"
for _ in $(seq 1 100); do
    kill -0 "$old_pid" 2>/dev/null || break
    sleep 0.2
done
kill -0 "$old_pid" 2>/dev/null && { screenshot apply-stuck; fail "the old hub did not quit"; }
app_pid=""

[ "$(ls -A "$applications" | sort | tr '\n' ' ')" = "OrvikPluginHub.app OrvikPluginHub.app.old " ] \
    || fail "expected the new bundle and OrvikPluginHub.app.old, found: $(ls -A "$applications")"
cmp -s "$applications/OrvikPluginHub.app.old/Contents/Linux/OrvikPluginHub" "$ORVIK_KEY_TEST_HUB" \
    || fail "OrvikPluginHub.app.old is not the previous hub"
for _ in $(seq 1 50); do [ -s "$ran" ] && break; sleep 0.1; done
[ -s "$ran" ] || fail "the new bundle's executable did not run"
[ "$(cat "$ran")" = "$applications/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub" ] \
    || fail "the stand-in was started as: $(cat "$ran")"

echo "self-update: ok"
