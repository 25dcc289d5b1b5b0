#!/usr/bin/env bash
# Starts the local hub service with its demo data, then the hub; stops the service when the hub quits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
state="$root/.cache/demo-state"
mkdir -p "$state"

# The hub stages only updates signed with the key it was built with: the demo state's.
"$build/hubservice/orvikhubd" demo-setup --state "$state" --settings "$root/hubservice/demo/demo-settings.conf" > /dev/null
key=$(tr -d '[:space:]' < "$state/update-key.pub")
built_key=$(cmake -L -N "$build" 2>/dev/null | sed -n 's/^ORVIK_UPDATE_PUBLIC_KEY:STRING=//p')
if [ "$built_key" != "$key" ]; then
    cmake "$build" -DORVIK_UPDATE_PUBLIC_KEY="$key" > /dev/null
    cmake --build "$build" --target OrvikPluginHub
fi

bash "$root/tools/demo-service.sh" "$build" "$state" > "$state/service.log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT

for _ in $(seq 1 600); do
    if curl -fsS -o /dev/null http://127.0.0.1:8750/api/hub/news 2>/dev/null; then break; fi
    kill -0 $service 2>/dev/null || { echo "demo: the hub service stopped; see $state/service.log" >&2; exit 1; }
    sleep 0.5
done

echo "demo: hub service on http://127.0.0.1:8750 (log: $state/service.log)"
echo "demo: sign in as demo; the password is demo_password in hubservice/demo/demo-settings.conf"
"$build/OrvikPluginHub.app/Contents/Linux/OrvikPluginHub"
