#!/bin/sh
# A Firebird 3 server of its own, for tests and for trying several consoles on one database,
# without any system service: everything lives in ROOT, the server listens on 127.0.0.1:PORT.
#
#   scripts/fbserver.sh start ROOT PORT PASSWORD   starts it (SYSDBA's password is PASSWORD);
#                                                   prints the server's process id
#   scripts/fbserver.sh stop ROOT                   stops the server started in ROOT
#
# Consoles then name their database "localhost/PORT:/full/path/sirtan.gdb" (sirtan.ini,
# [Database] DatabaseName). Needs the Debian package firebird3.0-server.
set -eu

engine=""
for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
  if [ -f "$d/firebird.msg" ]; then engine=$d; break; fi
done
server=/usr/sbin/firebird
secdb=/var/lib/firebird/3.0/system/security3.fdb
isql=$(command -v isql-fb || command -v isql || true)

usage() { echo "usage: $0 start ROOT PORT PASSWORD | stop ROOT" >&2; exit 2; }

case "${1:-}" in
start)
  [ $# -eq 4 ] || usage
  root=$(realpath -m "$2"); port=$3; password=$4
  [ -n "$engine" ] && [ -x "$server" ] && [ -f "$secdb" ] && [ -n "$isql" ] || {
    echo "fbserver: firebird3.0-server is not installed" >&2; exit 1; }
  mkdir -p "$root/lock"
  for f in UDF firebird.msg lib plugins plugins.conf; do
    [ -e "$root/$f" ] || ln -s "$engine/$f" "$root/$f"
  done
  # The character sets are found only in a real copy of the intl folder (a link to it, or to
  # its library, leaves WIN1251 "not installed").
  [ -e "$root/intl" ] || cp -rL "$engine/intl" "$root/intl"
  cp "$secdb" "$root/security3.fdb"
  chmod 600 "$root/security3.fdb"
  cat > "$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
IpcName = sirtan_fb_$port
DatabaseAccess = Full
CONF
  cat > "$root/databases.conf" <<CONF
security.db = $root/security3.fdb
{
  RemoteAccess = false
}
CONF
  # SYSDBA's password in the copied security database, through the embedded engine.
  printf "create or alter user SYSDBA password '%s' using plugin Srp;\ncommit;\n" "$password" |
    FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" "$isql" -q -user SYSDBA "$root/security3.fdb" \
      > "$root/isql.log" 2>&1 || { cat "$root/isql.log" >&2; exit 1; }
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" "$server" > "$root/server.log" 2>&1 &
  echo $! > "$root/server.pid"
  echo $!
  ;;
stop)
  [ $# -eq 2 ] || usage
  root=$(realpath -m "$2")
  if [ -f "$root/server.pid" ]; then
    pid=$(cat "$root/server.pid")
    kill "$pid" 2>/dev/null || true
    i=0
    while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$root/server.pid"
  fi
  ;;
*) usage ;;
esac
