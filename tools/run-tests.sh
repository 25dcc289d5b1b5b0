#!/usr/bin/env bash
# Runs every ctest test of one build tree inside a private D-Bus session with an
# unlocked password store, so the remembered-login tests use a real Secret Service.
# The load test runs first and alone, with its latency table shown.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: run-tests.sh BUILD_DIR}
cd "$build"

# The unit tests need no X server, and JUCE falls back to ":0" without a DISPLAY: that may be
# a GUI test's private Xvfb, which goes away under them. A display that can't exist keeps
# them off it; the GUI scripts start their own server and set DISPLAY themselves.
export DISPLAY=:65534

# Sanitizer settings for every test program and for the hub the GUI tests start.
export TSAN_OPTIONS="suppressions=$root/tests/support/tsan.supp ${TSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}"

"$root/tests/support/with-secret-service.sh" sh -c '
    ctest --output-on-failure --timeout 600 -L load -V &&
    ctest --output-on-failure --timeout 600 -j 2 -LE load'
