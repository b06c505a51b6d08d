#!/usr/bin/env bash
# Ardour, headless (ardour7-lua on the "None (Dummy)" backend), with the built LV2 and VST3 bundles: one stereo
# track per format records a take, the take is replaced by a generated signal (silence, then a -12 dBFS 1 kHz
# sine) and bounced through the plug-in. Both bounces must be finite, at the expected level, at the same level
# in both formats and latency-compensated. The session is also exported, one format at a time, at engine
# buffers of 256, 1024 and 8192 samples, from the sine's first sample and from half a second of silence before
# it: every export must come out at the level the processor gives this signal in-process, in both formats.
# Parameters set through Ardour's controls must survive a save and reload: Output -6 dB lowers the bounce by
# 6 dB, Polarity Flip inverts it, and the VST3 controls read back.
#
# Usage: ardour-smoke.sh <artefacts folder> <LV2 URI>
# Exits 77 (skipped) when ardour7-lua is not installed. Everything lives in a temporary folder of its own
# (home, configuration, plug-in cache, session), so several runs can go side by side.
set -uo pipefail

lua="$(command -v ardour7-lua)"
if [ -z "$lua" ]; then
    echo "SKIP: ardour7-lua is not installed (Debian package 'ardour'; tools/install-packages.sh installs it)"
    exit 77
fi
artefacts="$(cd "$1" && pwd)" || { echo "FAIL: no artefacts folder $1"; exit 1; }
lv2_uri="$2"
script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

# The level a -12 dBFS 1 kHz sine comes out at after half a second of silence, with the plug-in at its
# defaults, in Ardour's bounce blocks of 8192 samples (the tape model follows the programme level, so this
# figure belongs to this signal and these blocks).
expected_db=-15.66
expected_tolerance_db=0.10
format_tolerance_db=0.05
onset=24000
# The steady level of this sine at the defaults in-process, whatever block sizes and start
# (processor_HostDrivingTest), and how far each export may be from it and the two formats from each other.
in_process_db=-15.68
export_tolerance_db=0.10
export_buffers="256 1024 8192"

scanner="$(dirname "$(readlink -f "$lua")")/../lib/ardour7/ardour-vst3-scanner"
if [ ! -x "$scanner" ]; then
    echo "FAIL: Ardour's VST3 scanner is missing ($scanner)"
    exit 1
fi

vst3_dir="$artefacts/VST3"
lv2_dir="$artefacts/LV2"
for bundle in "$vst3_dir/K307 Quiltane Tape.vst3" "$lv2_dir/K307 Quiltane Tape.lv2"; do
    [ -d "$bundle" ] || { echo "FAIL: missing bundle $bundle"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/k307-ardour-smoke.XXXXXX")"
trap '[ -n "${K307_KEEP_SMOKE:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/config" "$work/cache" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/config"
export XDG_CACHE_HOME="$work/cache"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
# Nothing here needs a display. Without DISPLAY the plug-ins' framework tries ":0.0", and an X server another
# program runs there (and may end meanwhile) takes Ardour down with it; a display number no server uses keeps
# them off every server.
display=$((60000 + $$ % 5000))
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
export LV2_PATH="$lv2_dir"
export K307_SESSION="$work/smoke"
export K307_RESULTS="$work/results.txt"
export K307_VST3_DIR="$vst3_dir"
export K307_LV2_URI="$lv2_uri"
export K307_SIGNAL_ONSET="$onset"
export K307_EXPORT_DIR="$work/exports"
mkdir -p "$K307_EXPORT_DIR"
# The exports are 32-bit float WAVE files at the session rate, without dither, normalising or analysis (Ardour's
# own "BWAV 32float Export" format); Ardour finds the preset in its configuration folder.
export K307_EXPORT_PRESET="3f0c2a53-5e1b-4d2c-9a77-6b1e0c7d3a01"
mkdir -p "$XDG_CONFIG_HOME/ardour7/export"
cat >"$XDG_CONFIG_HOME/ardour7/export/K307 smoke.preset" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$K307_EXPORT_PRESET" name="K307 smoke">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
EOF
: >"$K307_RESULTS"

# Ardour reads VST3 plug-ins from its scanner's cache (in XDG_CACHE_HOME); scan the fresh build into it.
LD_LIBRARY_PATH="$(dirname "$scanner")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
    "$scanner" -q -f "$vst3_dir/K307 Quiltane Tape.vst3" >"$work/scan.log" 2>&1 \
    || { cat "$work/scan.log"; echo "FAIL: Ardour's VST3 scanner rejected the bundle"; exit 1; }

# Ardour 7.3's exporter now and then corrupts its heap and aborts, also with no plug-in on the tracks; far more
# often while it also holds the export formats whose encoder is missing here (the MP3 ones). The export steps
# therefore run with a data folder of their own, Ardour's with only the one export format the exports use.
export_lua="$lua"
ardour_data="$(sed -n 's/^export ARDOUR_DATA_PATH=//p' "$lua")"
if [ -n "$ardour_data" ] && [ -f "$ardour_data/export/BWAV 32float Export.format" ]; then
    mkdir -p "$work/ardour-data/export"
    for entry in "$ardour_data"/*; do
        [ "$(basename "$entry")" = export ] || ln -s "$entry" "$work/ardour-data/"
    done
    cp "$ardour_data/export/BWAV 32float Export.format" "$work/ardour-data/export/"
    sed "s|^export ARDOUR_DATA_PATH=.*|export ARDOUR_DATA_PATH=$work/ardour-data|" "$lua" >"$work/ardour7-lua"
    chmod +x "$work/ardour7-lua"
    export_lua="$work/ardour7-lua"
fi

# One Ardour process per step, and per buffer size for the exports (Ardour opens a session a second time in one
# process only at some risk).
steps="record"
for buffers in $export_buffers; do steps="$steps export-$buffers"; done
for step in $steps default reload; do
    echo "== Ardour step: $step"
    step_lua="$lua"
    buffers=""
    case "$step" in export-*) step_lua="$export_lua"; buffers="${step#export-}" ;; esac
    for attempt in 1 2 3 4 5; do
        [ -z "$buffers" ] || rm -f "$K307_EXPORT_DIR/$buffers-"*.wav
        K307_STEP="${step%%-*}" K307_EXPORT_BUFFERS="$buffers" timeout 60 "$step_lua" "$script_dir/ardour-smoke.lua" \
            </dev/null >"$work/$step.log" 2>&1
        rc=$?
        # An export step that Ardour's exporter takes down (SIGABRT, SIGSEGV: see above) runs again, in a fresh
        # process; any other failure stands.
        if [ -z "$buffers" ] || { [ $rc -ne 134 ] && [ $rc -ne 139 ]; }; then break; fi
        echo "info: Ardour crashed in the step $step (exit code $rc, attempt $attempt)"
    done
    grep -v -E "^(lua/|Butler drops|\[WARNING\]: (No synth|Falling back))" "$work/$step.log"
    if [ $rc -ne 0 ] || grep -q -E "^Error:|^error " "$work/$step.log"; then
        echo "FAIL: the Ardour step '$step' failed (exit code $rc)"
        exit 1
    fi
done

value() { awk -v k="$1" '$1 == k { v = $2 } END { print v }' "$K307_RESULTS"; }
failures=0
check() { # check <description> <awk condition>
    if awk "BEGIN { exit !($2) }" 2>/dev/null; then
        echo "ok:   $1"
    else
        echo "FAIL: $1"
        failures=$((failures + 1))
    fi
}
within() { echo "($1) - ($2) <= $3 && ($2) - ($1) <= $3"; } # awk condition: |a - b| <= tolerance

echo "== Checks"
check "Ardour lists both formats" "$(value LV2_found) == 1 && $(value VST3_found) == 1"
check "Ardour reads the VST3 vendor ($(value vst3_vendor))" "\"$(value vst3_vendor)\" == \"Brevandt\""
for format in LV2 VST3; do
    for run in default reload; do
        p="${format}_${run}"
        first="$(value ${p}_first_sound)"
        check "$p: two channels, every sample finite" "$(value ${p}_channels) == 2 && $(value ${p}_nonfinite) == 0"
        check "$p: sound starts at the onset $onset, latency compensated (found $first)" \
              "$first >= $onset - 2 && $first <= $onset + 8"
    done
    latency="$(value ${format}_latency)"
    check "$format: Ardour reads a latency ($latency samples, after reload $(value ${format}_reload_latency))" \
          "$latency > 0 && $latency == $(value ${format}_reload_latency)"
    level="$(value ${format}_default_rms_db)"
    check "$format: default level $level dBFS is $expected_db +- $expected_tolerance_db" \
          "$(within "$level" "$expected_db" "$expected_tolerance_db")"
    check "$format: default output in phase with the input" "$(value ${format}_default_polarity) == 1"
    change="$(awk "BEGIN { printf \"%.4f\", $(value ${format}_reload_rms_db) - ($level) }")"
    check "$format: after reload Output -6 dB still applies (level change $change dB)" \
          "$(within "$change" -6 0.05)"
    check "$format: after reload Polarity Flip still applies" "$(value ${format}_reload_polarity) == -1"
done
check "same latency in both formats" "$(value LV2_latency) == $(value VST3_latency)"
for run in default reload; do
    lv2="$(value LV2_${run}_rms_db)"
    vst3="$(value VST3_${run}_rms_db)"
    check "$run: LV2 $lv2 dBFS and VST3 $vst3 dBFS within $format_tolerance_db dB" \
          "$(within "$lv2" "$vst3" "$format_tolerance_db")"
done
for buffers in $export_buffers; do
    check "export at $buffers-sample buffers: Ardour runs $(value export_${buffers}_block_size)-sample cycles" \
          "$(value export_${buffers}_block_size) == $buffers"
    for range in from_onset after_silence; do
        lv2="$(value export_${buffers}_LV2_${range}_rms_db)"
        vst3="$(value export_${buffers}_VST3_${range}_rms_db)"
        for format in LV2 VST3; do
            level="$(value export_${buffers}_${format}_${range}_rms_db)"
            check "export at $buffers, $range, $format: two channels at $level dBFS, in-process $in_process_db +- $export_tolerance_db" \
                  "$(value export_${buffers}_${format}_${range}_channels) == 2 && $(within "$level" "$in_process_db" "$export_tolerance_db")"
        done
        check "export at $buffers, $range: LV2 $lv2 dBFS and VST3 $vst3 dBFS within $export_tolerance_db dB" \
              "$(within "$lv2" "$vst3" "$export_tolerance_db")"
    done
done
for control in Output Polarity_Flip DLY_FB; do
    got="$(value VST3_control_${control})"
    set_to="$(value VST3_control_${control}_set)"
    check "VST3 control $control reads back $got (set $set_to)" "$(within "$got" "$set_to" 0.001)"
    echo "info: Ardour's LV2 property control $control shows $(value LV2_control_${control}) after reload" \
         "(set $(value LV2_control_${control}_set))"
done

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "Ardour smoke test passed"
exit 0
