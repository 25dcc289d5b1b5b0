#!/usr/bin/env bash
# Runs the local hub service with demo data in the foreground.
# usage: tools/demo-service.sh BUILD_DIR STATE_DIR
# The first run fills STATE_DIR (database, demo update key pair, generated
# packages, news); later runs find it complete and start at once.
set -euo pipefail

usage="usage: $0 BUILD_DIR STATE_DIR"
build=${1:?$usage}
state=${2:?$usage}
root=$(cd "$(dirname "$0")/.." && pwd)
listen=${ORVIK_DEMO_LISTEN:-127.0.0.1:8750}
# Package URLs in replies start with this instead of the listening address (tests put a proxy there).
public_url=()
[ -n "${ORVIK_DEMO_PUBLIC_URL:-}" ] && public_url=(--public-url "$ORVIK_DEMO_PUBLIC_URL")

daemon="$build/hubservice/orvikhubd"
if [ ! -x "$daemon" ]; then
    daemon=$(find "$build" -type f -name orvikhubd -perm -u+x 2>/dev/null | head -n 1)
fi
if [ -z "$daemon" ] || [ ! -x "$daemon" ]; then
    echo "demo-service: orvikhubd is not built under $build" >&2
    exit 1
fi

mkdir -p "$state"
"$daemon" demo-setup --state "$state" --settings "$root/hubservice/demo/demo-settings.conf"
echo "demo-service: sign in as demo (password: demo_password in hubservice/demo/demo-settings.conf)"
exec "$daemon" serve --state "$state" --listen "$listen" "${public_url[@]}"
