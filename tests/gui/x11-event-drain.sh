#!/usr/bin/env bash
# The tests that need an X display, in a private X server.
source "$(dirname "$0")/gui-lib.sh"

start_xvfb
make_private_home
"$ORVIK_BUILD/tests/x11_tests"
