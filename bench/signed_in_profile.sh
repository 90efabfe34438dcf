# Sourced by the benchmarks that run the app as a signed-in user who has used it
# before: a keyring of the run's own holding the session, and the shared history.

# The attributes earlier versions stored the session under, where the app looks.
session_attributes=(xdg:schema org.qt.keychain type plaintext server app.pendro user ksaoyq.ghzx.mtbpu)

# Starts a keyring of the run's own and returns once it owns its name; sets
# `keyring` to its pid. A lookup before that would have the bus start a second
# keyring daemon, one without the password, which then asks for it.
start_keyring() {
  printf 'bench-password' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
    sleep 0.1
  done
}

# Stores the session in the keyring.
#   store_session NAME   (NAME: the benchmark, for its error)
store_session() {
  for _ in $(seq 100); do
    printf 'bench-session' | secret-tool store --label=Pendro "${session_attributes[@]}" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "$1: no session could be stored in the keyring" >&2
  exit 1
}

clear_session() { secret-tool clear "${session_attributes[@]}" 2>/dev/null || true; }

#   start_signed_in_keyring NAME
start_signed_in_keyring() {
  start_keyring
  store_session "$1"
}

# Onboarding done, in the defaults file of the app's data folder DIR.
#   mark_onboarded DIR
mark_onboarded() {
  mkdir -p "$1" && chmod 700 "$1"
  sqlite3 "$1/defaults.sqlite" \
    "CREATE TABLE IF NOT EXISTS defaults (key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value BLOB NOT NULL);
     INSERT OR REPLACE INTO defaults VALUES ('pendro.onboarding.completed', 'bool', CAST('1' AS BLOB));"
  chmod 600 "$1/defaults.sqlite"
}

# The history with its newest task running, opened once before (the one-time
# move of the former layout into rows is not what is measured), onboarding done.
#   make_used_profile BIN DATA   (BIN: the build's bin folder; DATA: $XDG_DATA_HOME)
make_used_profile() {
  "$1/make_history" --pendro "$2/Pendro" >/dev/null
  "$1/pendro_switch" "$2/Pendro" load >/dev/null
  mark_onboarded "$2/Pendro"
}
