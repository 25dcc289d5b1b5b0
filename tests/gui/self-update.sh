#!/usr/bin/env bash
# Self-update end to end: the hub runs from "OrvikPluginHub.app" in a private Applications
# folder; the hub service publishes newer, signed releases whose bundles hold stand-ins that
# record their start. Quitting while a large staged package is hashed ends the hub at once
# with status 0. A package changed after staging is refused and nothing is replaced; a
# new build that dies at start is swapped back and the previous hub started again; a new
# build that reports its start stays, and the previous one is removed.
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
work_folder="$applications/.orvikhub-selfupdate-OrvikPluginHub.app"
mkdir -p "$(dirname "$app_binary")"
cp "$ORVIK_KEY_TEST_HUB" "$app_binary"

# A seal for a staged package, signed with the test key as the hub service would sign it.
seal_for()
{
    local version=$1 sha256=$2 size=$3
    local message="$work/seal-message" key="$work/seal-key.pem"
    printf 'orvik-hub-update\nproduct=OrvikPluginHub\nplatform=linux\nversion=%s\nsha256=%s\nsize=%s\n' \
        "$version" "$sha256" "$size" > "$message"
    # The libsodium secret key begins with the 32-byte seed: wrapped as PKCS#8 for openssl.
    { printf '302e020100300506032b657004220420'; head -c 64 "$ORVIK_TEST_UPDATE_KEY"; } | xxd -r -p \
        | openssl pkey -inform DER -out "$key"
    cat "$message"
    printf 'signature=release-v1:%s\n' "$(openssl pkeyutl -sign -inkey "$key" -rawin -in "$message" | xxd -p -c 256)"
    rm -f "$key"
}

# A release whose executable writes down how it was started and then, when `reports` is
# "yes", reports its start the way the hub does once its window is up.
ran="$work/stand-in-ran"
publish_release()
{
    local version=$1 reports=$2
    local release="$work/release-$version"
    local stand_in="$release/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub"
    mkdir -p "$(dirname "$stand_in")"
    {
        printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" > "%s"\n' "$ran"
        [ "$reports" = yes ] && printf 'printf "ok\\n" > "%s/started"\n' "$work_folder"
        printf 'exit 0\n'
    } > "$stand_in"
    chmod 755 "$stand_in"
    (cd "$release" && zip -qry "$work/orvikhub-$version-linux.zip" OrvikPluginHub.app)
    "$daemon" publish-update --state "$work/service-state" --version "$version" \
        --linux "$work/orvikhub-$version-linux.zip" --key "$ORVIK_TEST_UPDATE_KEY" > /dev/null
}

stage="$TMPDIR/orvikhub-$(id -u)/orvikhub-update"
update_button=(1071 32)

expect_update_button()
{
    wait_for_screen "$1" expect_text "$1" 170x40+986+12 "立即更新到$2"
}

apply_and_wait_for_quit()
{
    local old_pid=$app_pid
    click_at "${update_button[@]}"
    for _ in $(seq 1 100); do
        kill -0 "$old_pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$old_pid" 2>/dev/null && { screenshot apply-stuck; fail "the old hub did not quit"; }
    wait "$old_pid" 2>/dev/null || true
    app_pid=""
}

wait_for_only_the_bundle()
{
    for _ in $(seq 1 100); do
        [ "$(ls -A "$applications")" = "OrvikPluginHub.app" ] && return 0
        sleep 0.2
    done
    fail "expected only OrvikPluginHub.app, found: $(ls -A "$applications")"
}

publish_release 0.3.2 no

# Quitting while the check hashes a large staged package (sealed for a digest it does not
# have, so only a hash that runs to its end deletes it): the hub ends at once with 0.
mkdir -p "$stage"
truncate -s 4G "$stage/update-0.3.3.zip"
seal_for 0.3.3 "$(printf '01%.0s' $(seq 32))" $((4 << 30)) > "$stage/update-0.3.3.zip.seal"
start_app
hashing=""
for _ in $(seq 1 50); do
    ls -l "/proc/$app_pid/fd" 2>/dev/null | grep -q "update-0.3.3.zip$" && { hashing=yes; break; }
    sleep 0.1
done
[ -n "$hashing" ] || fail "the hub is not reading the staged package: was its seal refused?"
kill -INT "$app_pid"
quit_pid=$app_pid
for _ in $(seq 1 50); do kill -0 "$quit_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$quit_pid" 2>/dev/null && fail "the hub did not quit within 5 s of being asked during a hash"
status=0
wait "$quit_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || { cat "$work/app.log" >&2; fail "the hub quit with $status during a hash"; }
[ -f "$stage/update-0.3.3.zip" ] || fail "the hash ran to its end before the quit: the test proves nothing"
[ -z "$(find "$stage" -name '*.part')" ] || fail "a partial file was left: $(ls -A "$stage")"
rm -f "$stage"/update-*

# A package changed after it was staged: refused, nothing replaced, the hub keeps running.
start_app
expect_update_button update-offered 0.3.2
[ -f "$stage/update-0.3.2.zip" ] || fail "no staged package in $stage"
printf 'tampered' >> "$stage/update-0.3.2.zip"
click_at "${update_button[@]}"
wait_for_screen tampered-refused expect_text tampered-refused 380x24+400+485 "更新包校验失败"
kill -0 "$app_pid" 2>/dev/null || fail "the hub quit after refusing a changed package"
[ "$(ls -A "$applications")" = "OrvikPluginHub.app" ] || fail "the Applications folder changed: $(ls -A "$applications")"
[ ! -e "$ran" ] || fail "the stand-in ran from a refused package"
stop_app

# The genuine package, downloaded again at the next start, whose build dies at start: the
# previous hub is put back and started again.
rm -f "$stage"/update-*
start_app
expect_update_button update-offered-again 0.3.2
apply_and_wait_for_quit
for _ in $(seq 1 100); do [ -s "$ran" ] && break; sleep 0.1; done
[ "$(head -n 1 "$ran" 2>/dev/null)" = "$app_binary" ] || fail "the new build was not started from the installed path"
wait_for_only_the_bundle
cmp -s "$app_binary" "$ORVIK_KEY_TEST_HUB" || fail "the previous hub is not back in place"
for _ in $(seq 1 100); do
    app_pid=$(pgrep -f -x -- "$app_binary" || true)
    [ -n "$app_pid" ] && break
    sleep 0.2
done
[ -n "$app_pid" ] || fail "the previous hub was not started again"
stop_app

# A build that reports its start stays, and the previous one is removed.
rm -f "$ran"
publish_release 0.3.3 yes
start_app
expect_update_button update-offered-newer 0.3.3
apply_and_wait_for_quit
for _ in $(seq 1 100); do [ -s "$ran" ] && break; sleep 0.1; done
[ "$(head -n 1 "$ran" 2>/dev/null)" = "$app_binary" ] || fail "the new build was not started from the installed path"
wait_for_only_the_bundle
cmp -s "$app_binary" "$work/release-0.3.3/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub" \
    || fail "the new build is not in place"

echo "self-update: ok"
