# Sourced by every end-to-end check: the start-up each one shares (its fail, what it needs, its own
# session bus, its work folder and cleanup), and for the checks that drive the real window (with
# tools/poll.sh; with tools/pulse-private.sh for sound) a demo library, a private X server, a window
# manager, a private home, a private accessibility bus and a private sound server. Each start sets
# a *_pid variable for the check's cleanup to stop; each failure returns non-zero with the reason in
# desktop_failure.

# check_fail TITLE [LOG...]: defines the check's fail REASON, which prints "FAIL TITLE: REASON", then
# each LOG of the work folder that exists (NAME: the last 30 lines of NAME.log; LABEL=FILE: all of
# FILE), then what the check's own check_fail_details prints, if it defines one (after either, the
# FAIL line again), and exits 1. With KAVRO_CHECK_KEEP=DIR a failed run's work folder is copied
# there. Also names the line of a command whose failure stops the check (the ERR trap; silent where
# the check has set +e).
check_fail() {
  check_title="$1"
  shift
  check_fail_logs=("$@")
  fail() {
    local entry more=""
    echo "FAIL $check_title: $*"
    for entry in "${check_fail_logs[@]}"; do
      case "$entry" in
        *=*) [ -f "${work:-}/${entry#*=}" ] && { more=1; echo "--- ${entry%%=*}"; cat "$work/${entry#*=}"; } ;;
        *) [ -f "${work:-}/$entry.log" ] && { more=1; echo "--- $entry"; tail -n 30 "$work/$entry.log"; } ;;
      esac
    done
    if declare -F check_fail_details >/dev/null; then more=1; check_fail_details || true; fi
    # Said again last, where a reader of a long log looks first.
    [ -z "$more" ] || echo "FAIL $check_title: $*"
    # With the files' times: a replay judges by them.
    [ -n "${KAVRO_CHECK_KEEP:-}" ] && [ -d "${work:-}" ] && cp -a "$work/." "$KAVRO_CHECK_KEEP/" 2>/dev/null
    exit 1
  }
  trap 'case $- in *e*) echo "FAIL $check_title: command at line $LINENO failed" ;; esac' ERR
}

# check_needs NEED...: fails (the check's fail) at the first NEED missing: a path must be executable
# ("is not built" under the build folder, else "is not installed"), a program on PATH (not a shell
# function: the sqlite3 one below exists without the shell), a python3-NAME importable by
# /usr/bin/python3 (python3-pil as PIL); the modules are tried together, last.
check_needs() {
  local need modules=() packages=()
  for need in "$@"; do
    case "$need" in
      python3-pil) modules+=(PIL); packages+=("$need") ;;
      python3-*) modules+=("${need#python3-}"); packages+=("$need") ;;
      "${build:-/nonexistent}"/*) [ -x "$need" ] || fail "$need is not built"; built_is_current "$need" ;;
      */*) [ -x "$need" ] || fail "$need is not installed" ;;
      *) type -P "$need" >/dev/null || fail "$need is not installed" ;;
    esac
  done
  [ "${#modules[@]}" -gt 0 ] || return 0
  local IFS=,
  /usr/bin/python3 -c "import ${modules[*]}" 2>/dev/null && return 0
  local names="${packages[*]}"
  names="${names//,/, }"
  [ "${#packages[@]}" -gt 1 ] && names="${names%, *} or ${packages[-1]}"
  fail "$names is not installed"
}

# built_is_current PROGRAM: fails when a source of the product is newer than the last build of
# PROGRAM's folder (tools/build.sh's mark, else PROGRAM itself): a check run on a build folder nobody
# rebuilt tests code that is no longer there. A program the build left alone keeps its old time, so
# the mark is what counts where there is one.
built_is_current() {
  local source="" mark="$1" dir
  dir="$(dirname "$1")"
  while [ "$dir" != / ] && [ "$dir" != . ]; do
    [ -f "$dir/.built-from-sources" ] && { mark="$dir/.built-from-sources"; break; }
    dir="$(dirname "$dir")"
  done
  source="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && find LibraryCore KavroApp KavroSupport KavroTheme Playback app \
    \( -name '*.cpp' -o -name '*.h' \) -newer "$mark" -print -quit 2>/dev/null)" || true
  [ -z "$source" ] || fail "$1 was built before $source changed: build it first (tools/build.sh)"
}

# sqlite3 ARGS...: the sqlite3 shell with a 10 s busy timeout. The checks read and write the library
# file while Kavro writes to it in the background, and the shell alone fails at once with "database
# is locked" instead of waiting; the -cmd only counts ahead of the database path.
sqlite3() { command sqlite3 -cmd ".timeout 10000" "$@"; }

# ffmpeg ARGS...: ffmpeg, tried three times (the later tries overwrite what a failed one left): a run
# on a starved machine can fail for want of memory or time, not for its input; what it said goes to
# stderr as it would, and after a third failure a line names what it was making. The checks make
# their sounds with it, and a red check for a reason that is not the product's would say nothing.
ffmpeg() {
  local try said status=0
  said="$(mktemp)"
  for try in 1 2 3; do
    status=0
    if [ "$try" = 1 ]; then command ffmpeg "$@" 2>"$said" || status=$?; else command ffmpeg -y "$@" 2>"$said" || status=$?; fi
    [ "$status" = 0 ] && break
  done
  cat "$said" >&2
  rm -f "$said"
  [ "$status" = 0 ] || echo "ffmpeg failed 3 times (exit $status) making ${*: -1}" >&2
  return "$status"
}

# check_in_private_bus VAR [NOISE]: runs the rest of the check (this script again with its build
# folder, VAR set) inside a session bus of its own, which dbus-run-session stops when the script
# ends. The bus's start-up lines, and lines matching the pattern NOISE, are kept out of stderr (a
# filter that passes nothing is no failure: grep's status 1 would trip the ERR trap's FAIL line).
check_in_private_bus() {
  [ -z "${!1:-}" ] || return 0
  exec dbus-run-session --config-file=/usr/share/dbus-1/session.conf -- env "$1=1" "$0" "$build" \
    2> >(grep -Ev "Failed to set fd limit|transient service directory${2:+|$2}" >&2 || true)
}

# check_workdir STOP...: makes the check's work folder ($work) and, when the check exits, stops in
# order what each STOP names, then removes the work folder. A STOP is a function to call (e.g.
# pulse_private_stop, defined by then) or a variable, set empty here, for the pids (space apart) of
# processes the check starts (stop_started).
check_workdir() {
  local name
  work="$(mktemp -d)"
  check_stops=("$@")
  for name in "$@"; do declare -F "$name" >/dev/null || printf -v "$name" %s ""; done
  trap check_cleanup EXIT
}
check_cleanup() {
  local name
  for name in "${check_stops[@]}"; do
    # shellcheck disable=SC2086 # a variable may hold several pids
    if declare -F "$name" >/dev/null; then "$name"; else stop_started ${!name}; fi
  done
  rm -rf "$work"
}

# demo_library BUILD ALBUMS [--faults | --messy]: the folder of the demo library (with --faults, its
# variant with planted tag faults; with --messy, a few albums of long, foreign-script and missing
# names), made once per build folder and kept. Checks and the screenshot runs go
# side by side: a lock lets one make it while the others wait for it.
demo_library() {
  local library="$1/demo-library/$2" maker flags=()
  [ "${3:-}" = --faults ] && { library="$1/demo-library/faults-$2"; flags=(--faults); }
  [ "${3:-}" = --messy ] && { library="$1/demo-library/messy"; flags=(--messy); }
  maker="$(dirname "${BASH_SOURCE[0]}")/make-demo-library.py"
  mkdir -p "$1/demo-library"
  (
    flock 9
    if [ ! -f "$library/.complete" ]; then
      rm -rf "$library"
      /usr/bin/python3 "$maker" "${flags[@]}" "$library" "$2" >/dev/null || exit 1
      touch "$library/.complete"
    fi
  ) 9>"$library.lock" || return 1
  echo "$library"
}

# one_song_albums DIR "artist|album|title"...: a one-second tone FLAC per song in DIR (song0.flac,
# song1.flac, ...), tagged as track 1 of its own album from 2020.
one_song_albums() {
  local dir="$1" i
  shift
  mkdir -p "$dir"
  for i in $(seq 0 $(($# - 1))); do
    ffmpeg -v error -f lavfi -i "sine=frequency=300:duration=1:sample_rate=22050" -ac 1 "$dir/song$i.flac" || return 1
  done
  /usr/bin/python3 - "$dir" "$@" <<'PY'
import sys
from mutagen.flac import FLAC
music = sys.argv[1]
for i, song in enumerate(sys.argv[2:]):
    artist, album, title = song.split("|")
    audio = FLAC("%s/song%d.flac" % (music, i))
    audio.update({"TITLE": title, "ARTIST": artist, "ALBUMARTIST": artist, "ALBUM": album,
                  "TRACKNUMBER": "1", "DATE": "2020"})
    audio.save()
PY
}

# seed_count_library BUILD WORK: indexes WORK/music (tools/make-count-library.py's) into the private
# home's library with BUILD's library seed tool, sets database to its file and stores beside it the
# playlist "Counted" of every fifth track (more than a page of rows) with sqlite3. Calls the check's fail.
seed_count_library() {
  timeout 600 "$1/tools/library-seed/kavro-library-seed" "$2/music" >"$2/seed.log" 2>&1 \
    || { cat "$2/seed.log"; fail "seeding the library failed"; }
  database="$(sed -n 's/^indexed .* into //p' "$2/seed.log" | sed 's|^file://||')"
  [ -f "$database" ] || fail "the seeded database '$database' is not there"
  sqlite3 -batch "$database" "INSERT INTO playlists (name, created_at, sort_order) VALUES ('Counted', '2026-01-01 00:00:00', 1);
    INSERT INTO playlist_tracks (playlist_id, track_id, position)
      SELECT (SELECT id FROM playlists WHERE name = 'Counted'), id, ROW_NUMBER() OVER (ORDER BY id)
      FROM tracks WHERE id % 5 = 0 ORDER BY id;"
}

# Every server gets this long to reach the state a check needs: generous, because two busy cores
# can take tens of seconds to start one, and each wait polls that state, so an idle machine waits
# no longer than the server takes.
desktop_start_limit="${KAVRO_DESKTOP_START_LIMIT:-120}"

# log_tail LOG: the last lines a server wrote, indented, for a failure message.
log_tail() {
  if [ -s "$1" ]; then
    echo "its log $1 ends:"
    tail -n 15 "$1" | sed 's/^/    /'
  else
    echo "its log $1 is empty"
  fi
}

# await_server NAME PID LOG COMMAND...: polls COMMAND until it succeeds, up to desktop_start_limit
# seconds, and gives up at once when the process PID has exited. On a failure desktop_failure says
# which and holds the server's log tail, and it returns non-zero.
await_server() {
  local name=$1 pid=$2 log=$3
  shift 3
  local deadline=$((SECONDS + desktop_start_limit))
  until "$@" >/dev/null 2>&1; do
    if ! server_alive "$pid"; then
      desktop_failure="$name exited before '$*' answered; $(log_tail "$log")"
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      desktop_failure="$name did not answer '$*' within $desktop_start_limit s; $(log_tail "$log")"
      return 1
    fi
    sleep 0.05
  done
}
# An exited child stays a zombie until waited for: "Z" counts as gone.
server_alive() { local state; state="$(ps -o stat= -p "$1" 2>/dev/null)" && [ "${state:0:1}" != Z ]; }

# start_private_xvfb FIRST LAST LOG: Xvfb (1920x1080x24, or KAVRO_XVFB_SCREEN) on the first free display of FIRST..LAST;
# exports DISPLAY and sets xvfb_pid. Two checks started together can pick the same number: the
# lock file names the server that won, and the one that lost moves on to the next number. The
# server never resets (-noreset): by default it does when its last client leaves, and a client that
# connects meanwhile (openbox right after the readiness probe) cannot open the display. On a failure
# desktop_failure says why, with the server's log tail.
start_private_xvfb() {
  local n lost
  desktop_failure="no free X display in $1..$2"
  for n in $(seq "$1" "$2"); do
    { [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; } && continue
    Xvfb ":$n" -screen 0 "${KAVRO_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp -noreset >"$3" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    until_true "$desktop_start_limit" xvfb_settled "$n"
    lost=""
    if xvfb_owns "$n"; then
      await_server "Xvfb on :$n" "$xvfb_pid" "$3" xdotool getdisplaygeometry && return 0
    elif xvfb_alive || [ -e "/tmp/.X$n-lock" ]; then
      lost=1
    else
      desktop_failure="Xvfb on :$n exited at start; $(log_tail "$3")"
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    [ -n "$lost" ] || return 1
  done
  return 1
}
xvfb_alive() { server_alive "$xvfb_pid"; }
xvfb_owns() { xvfb_alive && [ "$(tr -d ' ' 2>/dev/null <"/tmp/.X$1-lock")" = "$xvfb_pid" ]; }
# Ours holds the lock, or has exited because another server holds the display.
xvfb_settled() { xvfb_owns "$1" || ! xvfb_alive; }

# start_private_wm LOG: openbox on this DISPLAY (sets wm_pid), waited for until it answers wmctrl.
start_private_wm() {
  openbox >"$1" 2>&1 &
  wm_pid=$!
  await_server openbox "$wm_pid" "$1" wmctrl -m
}

# use_private_home WORK: home, settings, data, cache and runtime folders under WORK, the X
# platform, and no sound server, so the user's own are never touched.
use_private_home() {
  mkdir -p "$1/home" "$1/run"
  chmod 700 "$1/run"
  export HOME="$1/home" XDG_CONFIG_HOME="$1/home/.config" XDG_DATA_HOME="$1/home/.local/share"
  export XDG_CACHE_HOME="$1/home/.cache" XDG_RUNTIME_DIR="$1/run" QT_QPA_PLATFORM=xcb
  export PULSE_SERVER="unix:$1/no-pulse"
  seed_private_settings
}

# seed_private_settings [LINE...]: the settings file of both flavours, typed as the settings store
# writes it, with the widget's first-launch card and the analysis prompt already seen (they would
# cover the window the checks click into) and each extra "key=value:type" entry.
seed_private_settings() {
  local entry general="featureSpotlightSeenIDs=playbackFlowWidget, trackAnalysis" types="featureSpotlightSeenIDs=stringList"
  for entry in "$@"; do
    general+=$'\n'"${entry%:*}"
    types+=$'\n'"${entry%%=*}=${entry##*:}"
  done
  mkdir -p "$XDG_CONFIG_HOME/Kavro"
  for flavour in "Kavro" "Kavro Support"; do
    printf '[General]\n%s\n\n[KavroValueTypes]\n%s\n' "$general" "$types" >"$XDG_CONFIG_HOME/Kavro/$flavour.conf"
  done
}

# start_private_a11y_bus LOG: the accessibility bus on the session bus (its launcher publishes it as
# org.a11y.Bus; the registry starts on demand); sets launcher_pid. Apps then always report to it.
start_private_a11y_bus() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$1" 2>&1 &
  launcher_pid=$!
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  await_server "the accessibility bus" "$launcher_pid" "$1" private_a11y_bus_ready
}
# Asked by name only once owned: a call before would have the session bus start a launcher of its own.
private_a11y_bus_ready() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus | grep -q true \
    && dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress | grep -q unix
}

# start_private_sound WORK SINK: a private sound server (tools/pulse-private.sh, sourced too) in
# WORK/pulse whose null sink SINK (with the module arguments in pulse_sink_options, if any) is the
# default, for the private home under WORK: the home's folders stay as use_private_home set them,
# and the app plays to the sink. Sets pulse_daemon.
start_private_sound() {
  local work="$1"
  pulse_private_env "$work/pulse"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
  pulse_private_launch "$work/pulseaudio.log" "module-null-sink sink_name=$2 ${pulse_sink_options:-}" \
    || { desktop_failure="$pulse_failure"; return 1; }
  await_server pulseaudio "$pulse_daemon" "$work/pulseaudio.log" sink_listed "$2" \
    && await_server pulseaudio "$pulse_daemon" "$work/pulseaudio.log" pactl set-default-sink "$2"
}
sink_listed() { pactl list short sinks | cut -f 2 | grep -qx "$1"; }

# start_private_desktop WORK FIRST LAST [--a11y] [--sound SINK]: the desktop of a check that drives
# the real window: a private X server on the first free display of FIRST..LAST (KAVRO_XVFB_SCREEN
# sizes it), the private home under WORK and openbox (sets xvfb_pid, wm_pid), then as asked the
# accessibility bus (launcher_pid) and a private sound server with the null sink SINK as default
# (pulse_daemon). Each server's log is WORK/NAME.log. On a failure it returns non-zero with the
# reason, and the failed server's log tail, in desktop_failure.
start_private_desktop() {
  local work="$1" first="$2" last="$3" a11y="" sink=""
  shift 3
  while [ $# -gt 0 ]; do
    case "$1" in
      --a11y) a11y=1 ;;
      --sound) sink="$2"; shift ;;
      *) desktop_failure="start_private_desktop: unknown option $1"; return 1 ;;
    esac
    shift
  done
  start_private_xvfb "$first" "$last" "$work/xvfb.log" || return 1
  use_private_home "$work"
  start_private_wm "$work/openbox.log" || return 1
  if [ -n "$sink" ]; then start_private_sound "$work" "$sink" || return 1; fi
  if [ -n "$a11y" ]; then start_private_a11y_bus "$work/launcher.log" || return 1; fi
}

# start_a11y_desktop WORK FIRST LAST: the desktop of the checks that read the window over AT-SPI
# (start_private_desktop with the accessibility bus). Calls the check's fail.
start_a11y_desktop() {
  start_private_desktop "$@" --a11y || fail "$desktop_failure"
}

# start_sound_desktop WORK FIRST LAST SINK: the desktop of the checks that play sound, with the
# accessibility bus too (start_private_desktop). On a failure it returns non-zero with the reason in
# desktop_failure.
start_sound_desktop() {
  start_private_desktop "$1" "$2" "$3" --sound "$4" --a11y
}

# stop_started PID...: ends each process this check started (empty arguments are skipped) and
# reaps it. Only a child of this shell: the pid of one that ended and was reaped may by now name a
# process of another check running beside it (pids wrap at 32768).
stop_started() {
  local pid
  for pid in "$@"; do
    [ -n "$pid" ] && own_child "$pid" || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
own_child() { [ "$(ps -o ppid= -p "$1" 2>/dev/null | tr -d ' ')" = "$$" ]; }

# watch_frames WINDOW LOG: records the window's ConfigureNotify events as the X server sends them
# (xev, in the background, its pid in xev_pid; stop it with stop_started) and reads the window
# manager's frame extents into frame_left, frame_right, frame_top and frame_bottom. A frame read
# once while a run moves the window would race it; the events hold every frame it had.
watch_frames() {
  xev -id "$1" -event structure >"$2" 2>&1 &
  xev_pid=$!
  until_true 10 xprop -id "$1" _NET_FRAME_EXTENTS || return 1
  IFS=', ' read -r frame_left frame_right frame_top frame_bottom <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //')"
}

# start_kavro_window BUILD WORK [OPTION...] [VAR=VALUE...] [-- ARG...]: starts BUILD/kavro with each
# VAR=VALUE in its environment and the ARGs (sets kavro_pid; its output in WORK/kavro.log), waits for
# its main window (sets win) and gives it 1280x800, unmaximised. Calls the check's fail. Options:
#   --program NAME   BUILD/NAME instead (kavro-support's window is found by its class)
#   --title REGEX    the main window's title, where a restored section names it ("Songs (6)")
#   --size W H       that size instead; --unsized leaves the window as it opened (no window manager)
#   --append         adds to WORK/kavro.log, for a check that starts kavro again
#   --core           runs in WORK with core dumps on, so a crash leaves its core there
start_kavro_window() {
  local build="$1" log="$2/kavro.log" program=kavro width=1280 height=800 append="" core="" env=()
  kavro_title='^Kavro($| — )' kavro_class=""
  shift 2
  while [ $# -gt 0 ]; do
    case "$1" in
      --program) program="$2"; shift ;;
      --title) kavro_title="$2"; shift ;;
      --size) width="$2" height="$3"; shift 2 ;;
      --unsized) width="" ;;
      --append) append=1 ;;
      --core) core="$(dirname "$log")" ;;
      --) shift; break ;;
      *=*) env+=("$1") ;;
      *) fail "start_kavro_window: unknown option $1" ;;
    esac
    shift
  done
  [ "$program" = kavro-support ] && kavro_class='^kavro-support$'
  [ -n "$append" ] || : >"$log"
  (
    if [ -n "$core" ]; then cd "$core" && { ulimit -c unlimited 2>/dev/null || true; }; fi
    exec env "${env[@]}" "$build/$program" "$@"
  ) >>"$log" 2>&1 &
  kavro_pid=$!
  until_true 90 main_window_shown || fail "the main window never showed"
  # A search that misses once (the window remapped as it settles) is asked again, never a silent exit.
  until_true 30 main_window_found || fail "the main window showed and then went away"
  [ -z "$width" ] || size_window "$win" "$width" "$height" \
    || fail "the window did not take ${width}x$height: $(xdotool getwindowgeometry "$win")"
}
# main_window: the window start_kavro_window waited for, by its title (not Settings' or the
# Equalizer's) or, for kavro-support, by its class.
main_window() {
  if [ -n "${kavro_class:-}" ]; then
    xdotool search --onlyvisible --classname "$kavro_class" 2>/dev/null | head -n 1
  else
    xdotool search --onlyvisible --name "${kavro_title:-^Kavro($| — )}" 2>/dev/null | head -n 1
  fi
}
main_window_shown() { [ -n "$(main_window)" ]; }
main_window_found() { win="$(main_window || true)"; [ -n "$win" ]; }

# size_window WINDOW WIDTH HEIGHT: unmaximises the window and asks for the size until it has it (30 s
# at most). The window manager can apply the unmaximise after the resize and give the old size back,
# so a single request may be lost on a busy machine.
size_window() {
  local win="$1" width="$2" height="$3"
  has_size() {
    local geometry
    geometry="$(xdotool getwindowgeometry --shell "$win")" && grep -qx "WIDTH=$width" <<<"$geometry" && grep -qx "HEIGHT=$height" <<<"$geometry"
  }
  ask_size() {
    has_size && return 0
    wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
    xdotool windowsize "$win" "$width" "$height"
    try_for 3 has_size
  }
  until_true 30 ask_size
}

# read_with READER WORK MODE ARGS...: one step of the AT-SPI reader script READER against the
# window "Kavro" (sets reader_pid while it runs); its output lands in WORK/step.txt and is kept in
# WORK/reader.log. Calls the check's fail when the step fails.
read_with() {
  local reader="$1" work="$2"
  /usr/bin/python3 "$reader" "$3" Kavro "${@:4}" >"$work/step.txt" 2>&1 &
  reader_pid=$!
  if ! wait "$reader_pid"; then
    reader_pid=""
    cat "$work/step.txt" >>"$work/reader.log"
    fail "the reader's '$3' step failed: $(tail -n 3 "$work/step.txt")"
  fi
  reader_pid=""
  cat "$work/step.txt" >>"$work/reader.log"
}

# open_settings_window WINDOW: Ctrl+, on the main window WINDOW, waited for until the "Kavro
# Settings" window shows. Calls the check's fail.
open_settings_window() {
  xdotool windowactivate "$1" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+comma
  until_true 30 settings_window_shown || fail "Ctrl+, did not open Settings"
}
settings_window_shown() { [ -n "$(xdotool search --onlyvisible --name '^Kavro Settings$' | head -n 1)" ]; }
