#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked, throw-away Secret Service
# (gnome-keyring), so tests of the remembered login never see or touch the user's keyring.
# Usage: with-secret-service.sh command [argument...]
set -eu

if [ "$#" -eq 0 ]; then
    echo "usage: $0 command [argument...]" >&2
    exit 2
fi

for tool in dbus-run-session dbus-send gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$0: $tool is missing (Debian packages dbus and gnome-keyring)" >&2
        exit 2
    fi
done

keyring_home=$(mktemp -d "${TMPDIR:-/tmp}/orvikhub-keyring.XXXXXX")
trap 'rm -rf "$keyring_home"' EXIT INT TERM

# The daemon alone gets the throw-away home: it keeps its keyring files and sockets there.
status=0
ORVIKHUB_KEYRING_HOME="$keyring_home" dbus-run-session -- sh -c '
    home=$ORVIKHUB_KEYRING_HOME
    unset ORVIKHUB_KEYRING_HOME
    mkdir -m 700 "$home/run" "$home/data"
    printf "test" | HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
        gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # Wait until the daemon owns the name; a client that comes first would make D-Bus
    # activate a second daemon with the real home.
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
              org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
          grep -q "boolean true"; do
        tries=$((tries + 1))
        if [ "$tries" -ge 200 ]; then
            echo "with-secret-service.sh: the Secret Service did not start" >&2
            exit 1
        fi
        sleep 0.05
    done
    exec "$@"
' sh "$@" || status=$?

exit "$status"
