#!/usr/bin/env bash
# Sourced by the tests that drive the Standalone application in a real window on a virtual display: the tools
# they need, the virtual display, the start of the application in a temporary home and the search for its
# window. The caller sets `home` and `work` (temporary folders) before it starts the application.

# Fails the test when xdotool or xwd is missing.
standalone_require_tools() {
    for tool in xdotool xwd; do
        if ! command -v "$tool" >/dev/null; then
            echo "$tool is missing (tools/install-packages.sh installs it)"
            exit 1
        fi
    done
}

# Runs the calling script again inside xvfb-run, unless it already runs there: standalone_inside_xvfb "$0" "$@".
# The display search starts at a random number: parallel tests that all start at the same number may pick the
# same free display at the same moment.
standalone_inside_xvfb() {
    if [ -z "${K307_INSIDE_XVFB:-}" ]; then
        K307_INSIDE_XVFB=1 exec xvfb-run -a -n $((200 + RANDOM % 600)) -s "-screen 0 1280x1024x24" "$@"
    fi
}

# standalone_start BINARY [NAME=VALUE ...]: starts the application in the background with its output in
# $work/log, and nothing of the real user's folders: the settings, documents, cache and trash all lie below
# $home. Further variables are added to its environment. Sets `app`; on exit the application is ended and
# both temporary folders are removed.
standalone_start() {
    local binary="$1"
    shift
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" "$@" "$binary" >"$work/log" 2>&1 &
    app=$!
    trap 'kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; rm -rf "$home" "$work"' EXIT
}

# Waits up to sixty seconds (a machine busy with other tests can take long to build the editor) for the
# application's main window to be mapped and sets `window`; fails the test with the application's output when
# none appears or the application ends first.
standalone_find_window() {
    window=""
    for _ in $(seq 1 600); do
        window="$(xdotool search --onlyvisible --name "^K307 Quiltane Tape$" 2>/dev/null | head -n 1)"
        [ -n "$window" ] && return 0
        if ! kill -0 "$app" 2>/dev/null; then
            echo "the Standalone application ended before its window appeared"
            cat "$work/log"
            exit 1
        fi
        sleep 0.1
    done
    echo "no Standalone window appeared"
    cat "$work/log"
    exit 1
}
