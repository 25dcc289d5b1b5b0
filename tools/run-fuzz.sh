#!/usr/bin/env bash
# Runs every fuzz target of a clang address tree (fuzz/) for a bounded time: first each
# committed regression input once, then libFuzzer from a copy of the target's seed corpus,
# so the repository is never written. Any crash, leak, time-out or memory blow-up fails
# the run; its input is kept under BUILD_DIR/fuzz-run/regressions/<target>/, ready to be
# committed to fuzz/regressions/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]}" && pwd)
seconds=${2:-30}

out="$build/fuzz-run"
rm -rf "$out"
mkdir -p "$out"

export UBSAN_OPTIONS="print_stacktrace=1 ${UBSAN_OPTIONS:-}"
limits=(-timeout=10 -rss_limit_mb=2048)
failed=()

count() { find "$1" -type f 2>/dev/null | wc -l; }

for seeds in "$root"/fuzz/corpus/*/; do
    target=$(basename "$seeds")
    binary="$build/fuzz/fuzz_$target"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $target: no program $binary"
        failed+=("$target")
        continue
    fi

    # A target whose regression inputs fail again is not fuzzed: it would only find them anew.
    replayed=0
    replay_failed=0
    for input in "$root/fuzz/regressions/$target"/*; do
        [ -f "$input" ] || continue
        replayed=$((replayed + 1))
        replay_log="$out/$target.replay-$(basename "$input").log"
        if ! "$binary" "${limits[@]}" "$input" > "$replay_log" 2>&1; then
            echo "fuzz: $target: regression input $input fails again (log $replay_log)"
            grep -E -m 3 'runtime error|ERROR: AddressSanitizer|fuzz check failed' "$replay_log" || tail -n 20 "$replay_log"
            replay_failed=1
        fi
    done
    if [ "$replay_failed" -ne 0 ]; then
        failed+=("$target")
        continue
    fi

    corpus="$out/corpus/$target"
    artifacts="$out/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    cp "$seeds"/* "$corpus"/

    log="$out/$target.log"
    started=$SECONDS
    status=0
    "$binary" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" > "$log" 2>&1 || status=$?
    elapsed=$((SECONDS - started))

    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$execs" ] || execs=$(grep -o '^#[0-9]*' "$log" | tail -n 1 | tr -d '#')
    echo "fuzz: $target: $(count "$seeds") seeds, $replayed regression inputs, ${execs:-0} execs in ${elapsed} s," \
         "corpus now $(count "$corpus")"

    found=$(find "$artifacts" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \))
    if [ "$status" -ne 0 ] || [ -n "$found" ]; then
        echo "fuzz: $target: FAILED (exit $status, log $log)"
        grep -E -A 25 '^==[0-9]+==ERROR|runtime error|fuzz check failed|ALARM|out-of-memory' "$log" | head -n 40 || tail -n 30 "$log"
        mkdir -p "$out/regressions/$target"
        for input in $found; do
            cp "$input" "$out/regressions/$target/"
            echo "fuzz: $target: input kept as $out/regressions/$target/$(basename "$input")"
        done
        failed+=("$target")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}"
    exit 1
fi
echo "fuzz: every target ran ${seconds} s without a finding"
