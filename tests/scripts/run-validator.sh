#!/usr/bin/env bash
# Runs one plug-in validator on a built bundle, as one test: pluginval at strictness 10 (editor tests on a
# virtual display of its own) on the VST3 bundle or on the LV2 bundle by its URI, or Steinberg's VST 3
# validator in its extensive mode. Each run gets a temporary home folder (pluginval keeps its settings there,
# the plug-in its preset library, and an LV2 host finds the bundle in its ~/.lv2), so runs may go in parallel.
# The whole output stays in the log; on a failure the failed checks are printed with the test group they
# belong to.
#
#   run-validator.sh LOG VALIDATORS pluginval vst3 BUNDLE [SEED]
#   run-validator.sh LOG VALIDATORS pluginval lv2 BUNDLE URI [SEED] [DISABLED_TEST]
#   run-validator.sh LOG VALIDATORS vst3-validator BUNDLE
#
# SEED "-" keeps pluginval's fixed test order; any other seed runs the tests in the random order it gives.
# DISABLED_TEST ("name: reason") leaves one pluginval test out; the log gives the reason.
set -uo pipefail

log="$1"
validators="$2"
tool="$3"
shift 3

validator="$validators/$tool"
if [ ! -x "$validator" ]; then
    echo "$tool not found in $validators"
    exit 1
fi

mkdir -p "$(dirname "$log")"
home="$(mktemp -d "${TMPDIR:-/tmp}/k307-validator-home.XXXXXX")"
xvfb_pid=""
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache"

# A virtual display of this run's own: the X server picks a free number itself, so parallel runs never meet.
start_display() {
    if ! command -v Xvfb >/dev/null; then
        echo "Xvfb is missing (tools/install-packages.sh installs it)"
        exit 1
    fi
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$home/display" >"$home/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 300); do
        if [ -s "$home/display" ]; then
            export DISPLAY=":$(tr -d '[:space:]' <"$home/display")"
            return 0
        fi
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the virtual display did not start"
    cat "$home/xvfb.log"
    exit 1
}

case "$tool" in
    pluginval)
        format="$1"
        bundle="$2"
        shift 2
        if [ "$format" = lv2 ]; then
            mkdir -p "$home/.lv2"
            ln -s "$bundle" "$home/.lv2/$(basename "$bundle")"
            target="$1"
            shift
        else
            target="$bundle"
        fi
        seed="${1:--}"
        disabled="${2:-}"
        arguments=(--strictness-level 10 --timeout-ms 120000)
        if [ "$seed" != "-" ]; then
            arguments+=(--randomise --random-seed "$seed")
        fi
        if [ -n "$disabled" ]; then
            printf '%s\n' "${disabled%%:*}" >"$home/disabled-tests"
            arguments+=(--disabled-tests "$home/disabled-tests")
        fi
        start_display
        if [ "$seed" = "-" ]; then
            what="pluginval $format in fixed order"
        else
            what="pluginval $format, random order of seed $seed"
        fi
        command=("$validator" "${arguments[@]}" --validate "$target")
        ;;
    vst3-validator)
        what="VST 3 validator"
        command=("$validator" -e "$1")
        ;;
    *)
        echo "unknown validator $tool"
        exit 1
        ;;
esac

started=$SECONDS
{
    echo "$ ${command[*]}"
    [ -n "${disabled:-}" ] && echo "left out: $disabled"
    "${command[@]}"
} >"$log" 2>&1
rc=$?
elapsed=$((SECONDS - started))

if [ $rc -eq 0 ]; then
    echo "$what passed in ${elapsed} s (log: $log)"
    exit 0
fi

echo "$what FAILED (exit code $rc) after ${elapsed} s; log: $log"
if [ "$tool" = pluginval ]; then
    # Each failed check under the test group it belongs to.
    awk '/^Starting tests in: / { group = $0; sub (/^Starting tests in: (pluginval \/ )?/, "", group); sub (/\.\.\.$/, "", group) }
         /^!!! / { print "  [" group "] " $0 }
         /Timeout|timed out/ { print "  " $0 }' "$log"
else
    grep -E "\[Failed\]|^ERROR|Error:" -B1 "$log" | head -n 60
fi
echo "--- last lines of the log:"
tail -n 20 "$log"
exit 1
