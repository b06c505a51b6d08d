#!/usr/bin/env bash
# Runs a libFuzzer target in several processes at once for a bounded time and prints one line with the
# executions of all of them together. Each process keeps its whole output in the run folder; when one finds
# something (a crash, a leak, undefined behaviour, an input slower than the per-input timeout, too much
# memory) the end of its output is printed and the run fails.
#
#   run-fuzzer.sh NAME RUN_FOLDER PROCESSES keep|minimise CORPUS SEEDS TARGET [libFuzzer options]
#
# The processes start from CORPUS and SEEDS; new inputs go to CORPUS, which every process reads again while it
# runs (SEEDS is only read). "minimise" reduces CORPUS after
# the run to the inputs that each add coverage, so that a slower target started on it next spends its time
# fuzzing rather than replaying near-copies.
set -uo pipefail

name="$1"
folder="$2"
processes="$3"
afterwards="$4"
corpus="$5"
seeds="$6"
target="$7"
shift 7

if [ "$(cd "$corpus" && pwd)" = "$(cd "$seeds" && pwd)" ]; then
    echo "$name: the corpus folder must not be the seed folder"
    exit 1
fi

rm -rf "$folder"
mkdir -p "$folder"
cd "$folder" || exit 1

start=$SECONDS
"$target" -jobs="$processes" -workers="$processes" -artifact_prefix="$folder/" -print_final_stats=1 "$@" \
    "$corpus" "$seeds" >"$folder/main.log" 2>&1
status=$?
elapsed=$((SECONDS - start))

executions="$(cat "$folder"/fuzz-*.log 2>/dev/null \
              | awk '/^stat::number_of_executed_units:/ { sum += $2 } END { print sum + 0 }')"
echo "$name: $executions executions in $elapsed s, $processes processes"

if [ "$status" -ne 0 ]; then
    for log in "$folder"/fuzz-*.log; do
        if grep -q -E "^(==[0-9]+== ?ERROR|SUMMARY)|runtime error" "$log"; then
            echo "== $log"
            tail -n 80 "$log"
        fi
    done
    ls "$folder" | grep -E "^(crash|leak|timeout|oom|slow-unit)-" || true
    echo "$name: FAILED (exit status $status)"
    exit "$status"
fi

if [ "$afterwards" = "minimise" ]; then
    before="$(ls "$corpus" | wc -l)"
    mkdir -p "$folder/minimised"
    if ! "$target" -merge=1 -timeout=30 "$folder/minimised" "$corpus" >"$folder/merge.log" 2>&1; then
        tail -n 40 "$folder/merge.log"
        echo "$name: FAILED to minimise the corpus"
        exit 1
    fi
    find "$corpus" -mindepth 1 -delete
    mv "$folder/minimised"/* "$corpus"/ 2>/dev/null || true
    echo "$name: corpus minimised from $before to $(ls "$corpus" | wc -l) inputs"
fi
