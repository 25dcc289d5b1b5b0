#!/usr/bin/env bash
# Runs every ctest test of one build tree inside a private D-Bus session with an
# unlocked password store, so the remembered-login tests use a real Secret Service.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: run-tests.sh BUILD_DIR}
cd "$build"
exec "$root/tests/support/with-secret-service.sh" ctest --output-on-failure --timeout 600 -j 2
