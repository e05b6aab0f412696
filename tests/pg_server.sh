#!/usr/bin/env bash
# A private PostgreSQL server for the tests: made in a folder of its own,
# listening only on a Unix socket in that folder, no port, no other
# listener; stopped and removed by "stop".
#   tests/pg_server.sh start DIR [PID]  # DIR is made new; a server left there is stopped first
#   tests/pg_server.sh stop DIR
#   tests/pg_server.sh halt DIR     # the server stopped, its folder and data kept
#   tests/pg_server.sh resume DIR   # a halted server started again on the same socket
# With PID, a watcher stops and removes the server once that process has
# ended, whichever way it ended. With PELLINOR_PG_PASSWORD in the
# environment, the superuser postgres has that password and every
# connection must give it (scram-sha-256); otherwise none is asked.
# As root the server's programs run as the postgres user, which is given
# the folder. Debian's server programs are looked for in
# /usr/lib/postgresql/*/bin (the newest first), else on the PATH.
set -eu
command=${1:-}
dir=${2:-}
if [ -z "$command" ] || [ -z "$dir" ]; then
  echo "usage: $0 start|stop|halt|resume DIR" >&2
  exit 2
fi

bin=""
for b in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -t/ -k5 -n -r); do
  if [ -x "$b/initdb" ]; then bin=$b; break; fi
done
if [ -z "$bin" ]; then
  initdb_path=$(command -v initdb || true)
  [ -n "$initdb_path" ] && bin=$(dirname "$initdb_path")
fi
if [ -z "$bin" ]; then
  echo "$0: the PostgreSQL server programs (initdb, pg_ctl) are not installed" >&2
  exit 1
fi

as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

# Starts the server of the folder: only the socket in the folder; durability
# the tests do not need is off, unless PELLINOR_PG_DURABLE is set (the
# benchmarks).
serve() {
  durability="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  [ -n "${PELLINOR_PG_DURABLE:-}" ] && durability="-c shared_buffers=256MB"
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $dir $durability -c max_connections=200" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case "$command" in
  start)
    stop
    mkdir -p "$dir"
    chmod 700 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
    auth="-A trust"
    if [ -n "${PELLINOR_PG_PASSWORD:-}" ]; then
      printf '%s\n' "$PELLINOR_PG_PASSWORD" >"$dir/pwfile"
      if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir/pwfile"; fi
      chmod 600 "$dir/pwfile"
      auth="-A scram-sha-256 --pwfile=$dir/pwfile"
    fi
    as_server "$bin/initdb" -D "$dir/data" -U postgres $auth -E SQL_ASCII --locale=C \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    rm -f "$dir/pwfile"
    serve
    owner=${3:-}
    if [ -n "$owner" ]; then
      nohup "$0" watch "$dir" "$owner" >/dev/null 2>&1 </dev/null &
    fi
    ;;
  stop)
    stop
    ;;
  halt)
    # As a server stopped for maintenance: its sessions are told and ended.
    as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    ;;
  resume)
    serve
    ;;
  watch)
    while kill -0 "${3:?}" 2>/dev/null && [ -d "$dir" ]; do sleep 0.5; done
    stop
    ;;
  *)
    echo "$0: unknown command '$command'" >&2
    exit 2
    ;;
esac
