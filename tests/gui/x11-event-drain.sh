#!/usr/bin/env bash
# The tests that need an X display, in a private X server.
source "$(dirname "$0")/gui-lib.sh"

# JUCE loads libX11 with dlopen and closes it at shutdown, before LeakSanitizer looks: the
# connection's own allocations then show as leaks from an unknown module, which no
# suppression can name. These tests allocate nothing of their own that could leak.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

start_xvfb
make_private_home
"$ORVIK_BUILD/tests/x11_tests"
