#!/usr/bin/env bash
# A throwaway PostgreSQL for tests, the demo and the benchmarks: a new cluster in a temporary
# folder, run by its own unprivileged user, listening on a free loopback port only.
#
#   scripts/pg-throwaway.sh start [DIR]   prints the cluster's address on standard output:
#                                         postgresql://vanta@127.0.0.1:PORT/postgres?passfile=DIR/pgpass
#                                         (DIR: where to put it; default a new folder under /tmp)
#   scripts/pg-throwaway.sh stop DIR      stops the cluster and removes DIR
#
# When the cluster's user cannot reach DIR (as root, a folder of mktemp -d inside a folder only
# root may enter), the cluster lives in a folder of its own under /tmp that DIR names in its file
# "cluster"; stop removes that too.
# As root the cluster runs as the user "postgres" (initdb refuses root); otherwise as the
# caller. Connections over TCP log in with scram-sha-256 passwords as on a real server: the owner
# "vanta" has a random password, kept in DIR/pgpass (mode 600) that the address names. The cluster
# runs without fsync: it holds test data only (PG_THROWAWAY_DURABLE=1 keeps fsync on, for
# benchmarks that compare with a syncing storage).
set -euo pipefail

pg_bin() {
  local d
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && { echo "$d"; return 0; }
  done
  command -v initdb >/dev/null 2>&1 && { dirname "$(command -v initdb)"; return 0; }
  return 1
}

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

# A port below the system's range for outgoing connections (those of busy tests and benchmarks
# would otherwise hold it now and then), not listened on.
free_port() {
  local p low
  low="$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || echo 32768)"
  [ "$low" -gt 11000 ] 2>/dev/null || low=32768
  for _ in $(seq 1 50); do
    p=$((10000 + RANDOM % (low - 10000)))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}

cmd="${1:-}"
case "$cmd" in
start)
  bin="$(pg_bin)" || { echo "pg-throwaway: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 3; }
  if [ "$(id -u)" -eq 0 ] && ! id postgres >/dev/null 2>&1; then
    echo "pg-throwaway: running as root but there is no user postgres to run the cluster" >&2
    exit 3
  fi
  dir="${2:-$(mktemp -d /tmp/vanta-pg.XXXXXX)}"
  mkdir -p "$dir"
  chmod 700 "$dir"
  # Where the cluster lives: DIR, or a folder of its own when its user cannot reach DIR.
  home="$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$dir"
    if ! runuser -u postgres -- test -w "$dir" 2>/dev/null; then
      home="$(mktemp -d /tmp/vanta-pg-cluster.XXXXXX)"
      chown postgres: "$home"
      chmod 700 "$home"
      echo "$home" >"$dir/cluster"
    fi
  fi
  password="$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
  printf '%s\n' "$password" >"$home/initpw"
  [ "$(id -u)" -eq 0 ] && chown postgres: "$home/initpw"
  as_owner "$bin/initdb" -D "$home/data" -U vanta --auth-local=trust --auth-host=scram-sha-256 --pwfile="$home/initpw" \
    -E UTF8 --locale=C.UTF-8 --no-sync >"$home/initdb.log" 2>&1 ||
    { rm -f "$home/initpw"; echo "pg-throwaway: initdb failed, see $home/initdb.log" >&2; exit 3; }
  rm -f "$home/initpw"
  sync="-c fsync=off -c full_page_writes=off"
  [ "${PG_THROWAWAY_DURABLE:-0}" = 1 ] && sync="-c fsync=on"
  # A port taken between the check and the start: another port, a few times.
  for attempt in 1 2 3 4 5; do
    port="$(free_port)" || { echo "pg-throwaway: no free port" >&2; exit 3; }
    if as_owner "$bin/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 30 \
      -o "-p $port -k $home -c listen_addresses=127.0.0.1 $sync -c max_connections=200 -c shared_buffers=128MB" \
      start >/dev/null; then
      break
    fi
    if [ "$attempt" = 5 ] || ! grep -q "could not bind\|could not create any TCP/IP sockets" "$home/server.log"; then
      echo "pg-throwaway: the server did not start:" >&2
      tail -n 5 "$home/server.log" >&2
      exit 3
    fi
  done
  echo "$port" >"$dir/port"
  (umask 077 && printf '127.0.0.1:%s:*:vanta:%s\n' "$port" "$password" >"$dir/pgpass")
  echo "postgresql://vanta@127.0.0.1:$port/postgres?passfile=$dir/pgpass"
  echo "pg-throwaway: cluster in $dir (stop with: $0 stop $dir)" >&2
  ;;
stop)
  dir="${2:?usage: $0 stop DIR}"
  bin="$(pg_bin)"
  home="$dir"
  [ -f "$dir/cluster" ] && home="$(cat "$dir/cluster")"
  [ -d "$home/data" ] && as_owner "$bin/pg_ctl" -D "$home/data" -m immediate -w stop >/dev/null 2>&1 || true
  case "$home" in
  /tmp/vanta-pg-cluster.*) [ "$home" != "$dir" ] && rm -rf "$home" ;;
  esac
  case "$dir" in
  /tmp/*) rm -rf "$dir" ;;
  *) echo "pg-throwaway: left $dir in place (not under /tmp)" >&2 ;;
  esac
  ;;
*)
  echo "usage: $0 start [DIR] | stop DIR" >&2
  exit 2
  ;;
esac
