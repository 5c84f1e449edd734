#!/usr/bin/env bash
# End-to-end check of "reveal in the file manager" from the playback-failure overlay and from the
# track and album menus' "Show in File Manager": on a private
# session bus (dbus-run-session, gone with the check on every path) kavro-reveal-probe plays an
# unreadable file through the engine and reveals it once the model shows the failure. A stand-in
# org.freedesktop.FileManager1 (the probe in its --file-manager mode) must receive ShowItems with
# the failed file's URI; with no file manager on the bus the file's folder is opened instead, and with
# no way at all to open a folder (on a private X server) the album menu's error names that cause.
# Usage: tools/check-file-manager-reveal.sh [BUILD_DIR] (default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
probe="$build/tools/file-manager-reveal-probe/kavro-reveal-probe"

. "$root/tools/private-desktop.sh"
check_fail "file manager reveal"
check_needs "$probe" dbus-run-session Xvfb
check_in_private_bus KAVRO_REVEAL_CHECK_BUS

export QT_QPA_PLATFORM=offscreen
check_workdir stand_in_pid xvfb_pid
show_logs() { for log in "$work"/*.log; do echo "--- $(basename "$log")"; cat "$log"; done; }

# No file manager on the bus: the folder of the failed file opens instead.
mkdir "$work/alone"
"$probe" "$work/alone" >"$work/alone.log" 2>&1 || { show_logs; fail "the probe failed without a file manager"; }
grep -qx "failed file://$work/alone/not%20music.flac" "$work/alone.log" || { show_logs; fail "no failure overlay"; }
grep -qx "openUrl file://$work/alone" "$work/alone.log" || { show_logs; fail "the folder was not opened"; }

# With the stand-in file manager: ShowItems with the failed file's URI, and no folder opened.
"$probe" --file-manager >"$work/file-manager.log" 2>&1 &
stand_in_pid=$!
. "$root/tools/poll.sh"
stand_in_ready() { grep -qx ready "$work/file-manager.log"; }
until_true 60 stand_in_ready || { show_logs; fail "the stand-in file manager did not start"; }
mkdir "$work/shown"
"$probe" "$work/shown" >"$work/probe.log" 2>&1 || { show_logs; fail "the probe failed"; }
uri="file://$work/shown/not%20music.flac"
grep -qx "ShowItems $uri" "$work/file-manager.log" || { show_logs; fail "ShowItems did not carry $uri"; }
if grep -q '^openUrl' "$work/probe.log"; then show_logs; fail "the folder opened although the file manager answered"; fi

# The track menu's "Show in File Manager" reveals the row's file the same way.
mkdir "$work/menu"
"$probe" --track-menu "$work/menu" >"$work/menu.log" 2>&1 || { show_logs; fail "the track-menu probe failed"; }
uri="file://$work/menu/some%20song.flac"
grep -qx "ShowItems $uri" "$work/file-manager.log" || { show_logs; fail "the track menu's ShowItems did not carry $uri"; }
if grep -q '^openUrl' "$work/menu.log"; then show_logs; fail "the track menu opened the folder although the file manager answered"; fi

# The album menu reveals the folder holding every disc of the album, itself opened when no file
# manager answers.
mkdir "$work/album"
"$probe" --album-menu "$work/album" >"$work/album.log" 2>&1 || { show_logs; fail "the album-menu probe failed"; }
grep -qx "ShowItems file://$work/album/Record" "$work/file-manager.log" || { show_logs; fail "the album menu's ShowItems did not carry the album folder"; }
if grep -q '^openUrl\|^error' "$work/album.log"; then show_logs; fail "the album menu opened a folder or showed an error although the file manager answered"; fi
kill "$stand_in_pid"; wait "$stand_in_pid" 2>/dev/null || true; stand_in_pid=""
mkdir "$work/album-alone"
"$probe" --album-menu "$work/album-alone" >"$work/album-alone.log" 2>&1 || { show_logs; fail "the album-menu probe failed without a file manager"; }
grep -qx "openUrl file://$work/album-alone/Record" "$work/album-alone.log" || { show_logs; fail "the album folder was not opened"; }

# No file manager at all, on a real X desktop (Xvfb): nothing answers FileManager1 and nothing on the
# PATH opens folders. The album folder is there, so the error names the missing file manager, not
# missing tracks.
mkdir "$work/none"
start_private_xvfb 1371 1390 "$work/xvfb.log" || fail "$desktop_failure"
mkdir "$work/no-opener"
PATH="$work/no-opener" QT_QPA_PLATFORM=xcb "$probe" --album-menu-as-is "$work/none" >"$work/none.log" 2>&1 || true
grep -qx "error Couldn’t open the album folder: no file manager is installed." "$work/none.log" \
  || { show_logs; fail "with no file manager installed the album menu did not say so"; }
echo "file manager reveal: ok"

