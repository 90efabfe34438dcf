# Sourced by the benchmarks that run the app as a signed-in user who has used it
# before: a keyring of the run's own holding the session, and the shared history.

# Starts the keyring and stores the session under the attributes earlier versions
# stored it with, once the keyring owns its name; sets `keyring` to its pid.
#   start_signed_in_keyring NAME   (NAME: the benchmark, for its error)
start_signed_in_keyring() {
  printf 'bench-password' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
  for _ in $(seq 100); do
    printf 'bench-session' | secret-tool store --label=Pendro xdg:schema org.qt.keychain type plaintext \
      server app.pendro user ksaoyq.ghzx.mtbpu 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$1: no session could be stored in the keyring" >&2
  exit 1
}

# The history with its newest task running, opened once before, onboarding done.
#   make_used_profile BIN DATA   (BIN: the build's bin folder; DATA: $XDG_DATA_HOME)
make_used_profile() {
  "$1/make_history" --pendro "$2/Pendro" >/dev/null
  "$1/pendro_switch" "$2/Pendro" load >/dev/null
  sqlite3 "$2/Pendro/defaults.sqlite" \
    "INSERT OR REPLACE INTO defaults VALUES ('pendro.onboarding.completed', 'bool', CAST('1' AS BLOB));"
}
