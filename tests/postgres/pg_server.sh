#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# A throw-away PostgreSQL server for the tests, everything in one folder the caller made:
#   pg_server.sh start <folder> <schema.sql>   a certificate authority and a server certificate
#                                              for localhost, a new cluster on 127.0.0.1 (TLS and
#                                              plain) and its socket in the folder, the database
#                                              velotip with the schema, and <folder>/server.env
#   pg_server.sh stop <folder>                 fast shutdown
#   pg_server.sh kill <folder>                 immediate shutdown, recovered as a crash at restart
#   pg_server.sh restart <folder>              (re)starts on the same port
#   pg_server.sh sql <folder> <SQL>            runs SQL as the superuser, prints psql -AtX output
# PostgreSQL refuses to run as root: then the folder goes to nobody, who runs the server.
set -euo pipefail

pg_bin=$(printf '%s\n' /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
[ -x "$pg_bin/postgres" ] || {
  echo "pg_server.sh: no PostgreSQL server found (install postgresql)" >&2
  exit 1
}
# Only what this script says decides where psql connects.
while read -r name; do unset "$name"; done < <(compgen -e | grep '^PG' || true)
export LC_ALL=C

die() {
  echo "pg_server.sh: $*" >&2
  exit 1
}

usage() {
  die "usage: pg_server.sh start <folder> <schema.sql> | stop|kill|restart <folder> | sql <folder> <SQL>"
}

[ $# -ge 2 ] || usage
command=$1
folder=$(cd "$2" && pwd) || die "no folder $2"
# The paths go unquoted into server.env, the server's settings and connection strings.
[[ $folder =~ ^[A-Za-z0-9/._-]+$ ]] || die "folder path $folder has characters this script does not quote"
data=$folder/data
socket=$folder/socket
tls=$folder/tls
log=$folder/server.log
superuser=postgres

# Runs a server command as the user that owns the cluster, from a folder that user can enter.
as_server() {
  if [ "$(id -u)" -eq 0 ]; then
    (cd "$folder" && setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@")
  else
    (cd "$folder" && "$@")
  fi
}

# Writes standard input into a file of the cluster's owner; append with >>.
server_writes() {
  # shellcheck disable=SC2016 # $1 is for the inner shell
  as_server sh -c "cat ${2:->}\"\$1\"" sh "$1"
}

port_of() {
  sed -n 's/^port = \([0-9]*\)$/\1/p' "$data/velotip.conf"
}

superuser_psql() {
  psql -h "$socket" -p "$(port_of)" -U "$superuser" -X -q -v ON_ERROR_STOP=1 "$@"
}

running() {
  as_server "$pg_bin/pg_ctl" -D "$data" status >/dev/null 2>&1
}

pg_start() {
  as_server "$pg_bin/pg_ctl" -D "$data" -l "$log" -w -t 30 start >/dev/null
}

make_certificates() {
  mkdir -p "$tls"
  chmod 0755 "$tls"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$tls/ca.key" -out "$tls/ca.crt" -days 30 \
    -subj "/CN=Velotip test authority" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    2>/dev/null
  openssl req -new "${ec[@]}" -keyout "$tls/server.key" -out "$tls/server.csr" \
    -subj "/CN=localhost" 2>/dev/null
  # The name only, no address: a client that checks the name must connect to "localhost".
  printf '%s\n' "subjectAltName=DNS:localhost" "basicConstraints=CA:FALSE" \
    "keyUsage=critical,digitalSignature,keyEncipherment" "extendedKeyUsage=serverAuth" \
    >"$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" \
    -CAcreateserial -days 30 -extfile "$tls/server.ext" -out "$tls/server.crt" 2>/dev/null
  chmod 0600 "$tls/ca.key" "$tls/server.key"
  chmod 0644 "$tls/ca.crt" "$tls/server.crt"
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$tls/server.key"
  fi
}

# A port nothing answers on now; the server's own bind decides in the end.
candidate_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  die "no free port found"
}

settings() {
  cat <<EOF
listen_addresses = '127.0.0.1'
port = $1
unix_socket_directories = '$socket'
ssl = on
ssl_cert_file = '$tls/server.crt'
ssl_key_file = '$tls/server.key'
fsync = off
full_page_writes = off
dynamic_shared_memory_type = mmap
lc_messages = 'C'
log_min_messages = warning
EOF
}

start() {
  local schema=$1
  [ -r "$schema" ] || die "cannot read $schema"
  [ ! -e "$data" ] || die "$folder already holds a server"
  # The socket's path must fit in sun_path with its file name.
  [ ${#socket} -le 80 ] || die "folder path too long for a Unix socket: $folder"
  chmod 0755 "$folder"
  mkdir -p "$socket"
  chmod 0755 "$socket"
  make_certificates
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$folder" "$socket"
    as_server test -w "$folder" 2>/dev/null ||
      die "nobody cannot reach $folder: every folder above it must let others in"
  fi

  as_server "$pg_bin/initdb" -D "$data" -U "$superuser" --auth=trust --encoding=UTF8 \
    --locale=C --no-sync --no-instructions >"$folder/initdb.log" 2>&1 ||
    { cat "$folder/initdb.log" >&2; die "initdb failed"; }
  server_writes "$data/pg_hba.conf" <<'EOF'
local all all trust
host all all 127.0.0.1/32 scram-sha-256
EOF
  echo "include 'velotip.conf'" | server_writes "$data/postgresql.conf" '>>'

  # A start that fails half-way leaves no server behind.
  trap 'as_server "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true' EXIT
  local port started=no
  for _ in 1 2 3 4 5; do
    port=$(candidate_port)
    settings "$port" | server_writes "$data/velotip.conf"
    if pg_start 2>/dev/null; then
      started=yes
      break
    fi
    # Taken between the probe and the bind: another port.
    grep -q 'could not bind\|could not create any TCP/IP sockets' "$log" || break
  done
  [ $started = yes ] || { cat "$log" >&2; die "the server did not start"; }

  superuser_psql -d postgres -c "CREATE DATABASE velotip" ||
    die "could not create the database"
  superuser_psql -d velotip -f - <"$schema" >/dev/null || die "the schema failed"
  local password
  password=$(openssl rand -hex 24)
  superuser_psql -d velotip -f - >/dev/null <<<"ALTER ROLE velotip_writer PASSWORD '$password';"

  (
    umask 077
    printf '%s\n' "PGPORT=$port" "CA_FILE=$tls/ca.crt" "SOCKET_DIR=$socket" \
      "PASSWORD=$password" "DATABASE=velotip" >"$folder/server.env"
  )
  trap - EXIT
}

stop_with() {
  running || return 0
  as_server "$pg_bin/pg_ctl" -D "$data" -m "$1" -w -t 30 stop >/dev/null
}

case $command in
start)
  [ $# -eq 3 ] || usage
  start "$(realpath "$3")"
  ;;
stop)
  stop_with fast
  ;;
kill)
  stop_with immediate
  ;;
restart)
  stop_with fast
  pg_start
  ;;
sql)
  [ $# -eq 3 ] || usage
  superuser_psql -d velotip -At -c "$3"
  ;;
*)
  usage
  ;;
esac
