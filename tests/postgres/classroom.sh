#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: The Velotip developers
# The classroom set-up of README.md, followed command by command on a cluster of its own made
# with pg_createcluster (Debian's defaults: pg_hba.conf, localhost alone), with TLS, two rooms
# and a teacher. Every command run here is first looked up, word for word, in README.md; only
# the values of the variables, and paths of the installed package that lead into this test's
# folders, differ. velotip-records --check runs after the set-up and around each mistake an
# administrator can make, and must name each one. Runs as root (pg_createcluster, runuser).
#   classroom.sh <source dir> <velotip-records> [file that keeps the outputs]
set -euo pipefail
top=$(cd "$1" && pwd)
writer=$(realpath "$2")
keep=${3:-}
readme=$top/README.md

fail() {
  echo "classroom: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "needs root, to make a PostgreSQL cluster and run commands as postgres"
command -v pg_createcluster >/dev/null || fail "no pg_createcluster (install postgresql-common)"

work=$(mktemp -d)
chmod 755 "$work"
pg=$(pg_config --version 2>/dev/null | sed -nE 's/^PostgreSQL ([0-9]+).*/\1/p')
[ -n "$pg" ] || pg=$(ls /usr/lib/postgresql | sort -V | tail -n 1)
cluster=velotip-classroom-$$
# A port nobody listens on: pg_createcluster knows only the clusters it made itself.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cleanup() {
  pg_dropcluster --stop "$pg" "$cluster" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
# A UTF-8 cluster, as on a Debian server with a UTF-8 locale.
pg_createcluster --locale=C.UTF-8 "$pg" "$cluster" -p "$port" >"$work/createcluster.log" 2>&1 ||
  fail "pg_createcluster: $(cat "$work/createcluster.log")"
pg_ctlcluster "$pg" "$cluster" start || fail "the new cluster does not start"
# Every client below (psql through Debian's wrapper, libpq in velotip-records) finds the port here.
export PGPORT=$port

# What the package installs, in this test's folders: the SQL, and a machine's /etc/velotip.
sql=$work/share/velotip-records.sql
install -D -m 0644 "$top/data/velotip-records.sql" "$sql"
etc=$work/etc
install -d -m 0755 "$etc"
install -m 0640 "$top/data/records.conf" "$etc/records.conf"
install -d -m 0770 "$work/machine"
store=$work/machine/registry.sqlite3

# Runs a README command: it must be there word for word; then the installed paths are moved
# into the test's folders and it runs in this shell, with the variables set here.
doc() {
  local command=$1 line
  while IFS= read -r line; do
    grep -qxF -- "$line" "$readme" || fail "README.md has no line: $line"
  done <<<"$command"
  run_installed "$command"
}
# Runs a command of the README's text (looked up by the caller).
run_installed() {
  local command=$1
  command=${command//\/usr\/share\/velotip\/velotip-records.sql/$sql}
  command=${command//\/etc\/velotip\//$etc/}
  command=${command//\/usr\/libexec\/velotip\/velotip-records/$writer --config=$etc/records.conf --store=$store}
  eval "$command"
}

# The README's connection line, with another value in place of one of its pairs (key=value) or
# with pairs added.
readme_connection=$(grep -m1 '^connection = host=' "$readme")
[ -n "$readme_connection" ] || fail "README.md shows no connection line"
connection() { # sed substitutions, applied to the README's line
  local line=${readme_connection//\/etc\/velotip\//$etc/}
  line=${line/host=records.school.example/host=$host}
  # velotip-records clears its environment: the cluster's port goes into the line.
  sed -e "${1:-}" -e "s/\$/ port=$port/" <<<"$line"
}
configure() { # the connection line
  printf '# a room\nstore = postgresql\n%s\n' "$1" >"$etc/records.conf"
}

outputs=$work/outputs.txt
: >"$outputs"
# Runs --check as the README says, saves its output under a title, and checks its last line.
check() { # title, wanted result ("passed" or "failed"), then lines the output must hold
  local title=$1 wanted=$2 out status=0 want
  shift 2
  out=$(doc "/usr/libexec/velotip/velotip-records --check" 2>&1) || status=$?
  printf '== %s\n$ velotip-records --check\n%s\n(exit status %s)\n\n' "$title" "$out" "$status" >>"$outputs"
  if [ "$wanted" = passed ]; then
    [ "$status" = 0 ] && [[ "$out" == *"result: every step passed" ]] ||
      fail "$title: --check did not pass: $out"
  else
    [ "$status" = 1 ] && [[ "$out" == *"FAILED"* ]] || fail "$title: --check passed: $out"
  fi
  for want in "$@"; do
    grep -qF -- "$want" <<<"$out" || fail "$title: --check does not say '$want': $out"
  done
  echo "classroom: $title: --check $wanted as it should"
}

# The machine before any of it: its own store, which --check names.
"$writer" --config="$etc/records.conf" --store="$store" --init || fail "--init of the machine's store"
check "the machine keeps its own records" passed "store = local" "store: ok, $store"

# The server, as README.md sets it up.
start=$SECONDS
doc 'export PGCLUSTER=$pg/$cluster      # psql and createdb below talk to that cluster'
doc 'conf=/etc/postgresql/$pg/$cluster'
host=localhost address=127.0.0.1 network=127.0.0.1/32 db=velotip
doc 'cd $conf
openssl req -x509 -new -nodes -days 3650 -subj "/CN=Velotip records CA" -keyout velotip-ca.key -out velotip-ca.crt
openssl req -new -nodes -subj "/CN=$host" -addext "subjectAltName=DNS:$host" -keyout velotip-server.key -out velotip-server.csr
openssl x509 -req -days 3650 -in velotip-server.csr -CA velotip-ca.crt -CAkey velotip-ca.key -CAcreateserial -copy_extensions copy -out velotip-server.crt
chmod 0600 velotip-ca.key velotip-server.key
chown postgres:postgres velotip-server.key velotip-server.crt' >"$work/openssl.log" 2>&1 ||
  fail "making the certificates: $(cat "$work/openssl.log")"
cd "$work"
doc 'cat >$conf/conf.d/velotip.conf <<END
listen_addresses = '"'"'localhost, $address'"'"'
ssl = on
ssl_cert_file = '"'"'$conf/velotip-server.crt'"'"'
ssl_key_file = '"'"'$conf/velotip-server.key'"'"'
END
pg_ctlcluster $pg $cluster restart' || fail "the cluster does not restart with TLS"
[ "$(stat -c '%U %a' "$conf/velotip-server.key")" = "postgres 600" ] ||
  fail "the server's key is $(stat -c '%U %a' "$conf/velotip-server.key")"

room() { # the room's database, its tables and its pg_hba.conf lines, as README.md makes them
  doc 'runuser -u postgres -- createdb $db'
  doc 'runuser -u postgres -- psql -d $db -v ON_ERROR_STOP=1 -f /usr/share/velotip/velotip-records.sql' \
    >"$work/sql.log" 2>&1 || fail "velotip-records.sql in $db: $(cat "$work/sql.log")"
}
room
doc 'runuser -u postgres -- psql -c "ALTER ROLE velotip_writer PASSWORD '"'secret'"'"' >/dev/null
hba() {
  doc 'sed -i "1i hostssl $db velotip_writer $network scram-sha-256\nhostnossl $db all all reject" $conf/pg_hba.conf
pg_ctlcluster $pg $cluster reload'
}
hba
echo "classroom: the server set up in $((SECONDS - start)) s"

# The machine, as README.md sets it up.
(cd "$conf" && doc 'install -m 0644 velotip-ca.crt /etc/velotip/server-ca.crt')
right=$(connection '')
configure "$right"
check "the room set up as README.md says" passed "tls: ok, encrypted" "tables: ok" \
  "delete: ok, rolled back"
[ "$(runuser -u postgres -- psql -d velotip -AtXc 'SELECT count(*) FROM velotip.levels')" = 0 ] ||
  fail "--check left rows behind"

# Mistakes, each made, seen by --check, and undone.
configure "$(connection 's/password=secret/password=wrong/')"
check "a wrong password" failed "connection: FAILED, auth at localhost" "ALTER ROLE"
configure "$(connection 's/dbname=velotip/dbname=velotip_aula9/')"
check "a wrong database name" failed "connection: FAILED, database at localhost" \
  '"velotip_aula9" does not exist' "dbname="
configure "$right"
install -m 0600 "$conf/velotip-ca.crt" "$etc/server-ca.crt"
check "the certificate authority copied with mode 0600" failed \
  "files: FAILED, $etc/server-ca.crt is mode 0600" "install -m 0644"
install -m 0644 "$conf/velotip-ca.crt" "$etc/server-ca.crt"
# A password with a blank: unquoted, libpq cannot read the line, and nothing of it is shown.
runuser -u postgres -- psql -qc "ALTER ROLE velotip_writer PASSWORD 'open sesame'"
configure "$(connection 's/password=secret/password=open sesame/')"
check "a password with a blank, unquoted" failed "connection: FAILED, connection-string" \
  "between single quotes"
! grep -q sesame <<<"$(tail -n 20 "$outputs")" || fail "--check showed part of the password"
configure "$(connection "s/password=secret/password='open sesame'/")"
check "the same password between quotes" passed "connection: ok"
runuser -u postgres -- psql -qc "ALTER ROLE velotip_writer PASSWORD 'secret'"
configure "$right"
# Without TLS: the room's lines above Debian's own turn it away...
configure "$(connection 's/sslmode=verify-full/sslmode=disable/')"
check "a machine asking for no TLS" failed "connection: FAILED, denied" "pg_hba.conf"
# ...which, put below them, let it in, as --check says.
cp "$conf/pg_hba.conf" "$work/pg_hba.conf"
grep -v " $db " "$work/pg_hba.conf" >"$conf/pg_hba.conf"
grep " $db " "$work/pg_hba.conf" >>"$conf/pg_hba.conf"
pg_ctlcluster "$pg" "$cluster" reload
check "the room's pg_hba.conf lines below Debian's" failed "tls: FAILED, the connection is not encrypted"
cp "$work/pg_hba.conf" "$conf/pg_hba.conf"
pg_ctlcluster "$pg" "$cluster" reload
configure "$right"
# The writer's rights: a revoked deletion is a choice, a revoked insertion a fault.
runuser -u postgres -- psql -qd velotip -c "REVOKE INSERT ON velotip.level_values FROM velotip_writer"
check "the writer may not add values" failed "add: FAILED" "GRANT INSERT ON velotip.levels, velotip.level_values TO velotip_writer"
runuser -u postgres -- psql -qd velotip -c "GRANT INSERT ON velotip.level_values TO velotip_writer"
doc 'runuser -u postgres -- psql -d $db -c "REVOKE DELETE ON velotip.levels FROM velotip_writer"' >/dev/null
check "deleting revoked, as README.md shows" passed "delete: note, refused" "Cancella Record"
runuser -u postgres -- psql -qd velotip -c "GRANT DELETE ON velotip.levels TO velotip_writer"

# A second room on the same server: its database without the tables first, then as README.md
# says; the roles are there already, and the SQL takes them.
db=velotip_aula2
runuser -u postgres -- createdb "$db"
configure "$(connection "s/dbname=velotip/dbname=$db/")"
check "a second room's database without the tables" failed "tables: FAILED" "velotip-records.sql"
runuser -u postgres -- dropdb "$db"
room
hba
check "the second room set up as README.md says" passed "to database $db"
[ "$(runuser -u postgres -- psql -AtXc "SELECT count(*) FROM pg_roles WHERE rolname LIKE 'velotip%'")" = 3 ] ||
  fail "the roles: $(runuser -u postgres -- psql -AtXc "SELECT rolname FROM pg_roles")"

# Records from the first room's machines, and --move-in from a machine with its own.
db=velotip
configure "$right"
offer() { # level, speed, its holder's bytes in hex, rate as a hexadecimal fraction, its holder
  printf 'speed 1 %s %s\nrate 1 %s %s\n' "$2" "$3" "$4" "$5" |
    "$writer" --config="$etc/records.conf" --store="$store" 1 offer "$1" | tail -n 1
}
[ "$(offer Easy 412 4e69636f6cf2 1.4p+1 426561)" = "offered 1 1" ] || fail "storing on the server"
[ "$(offer Hard 198 5a6feb 1.ap+3 416461)" = "offered 1 1" ] || fail "storing on the server"
# A machine with a Medium record of its own moves it in; its own store keeps it, and a second
# --move-in brings it back after "Cancella Record" deleted the room's records.
install -m 0640 "$top/data/records.conf" "$etc/records.conf"
[ "$(offer Medium 250 436964 1p+0 436964)" = "offered 1 1" ] || fail "storing on the machine"
configure "$right"
move_in='/usr/libexec/velotip/velotip-records --move-in'
grep -qF -- "\`$move_in\`" "$readme" || fail "README.md does not show $move_in"
moved=$(run_installed "$move_in" 2>&1) || fail "--move-in: $moved"
printf '== --move-in\n$ velotip-records --move-in\n%s\n\n' "$moved" >>"$outputs"
grep -qx 'Medium: speed moved in, error rate moved in' <<<"$moved" || fail "--move-in said: $moved"
local_medium() {
  "$writer" --config="$top/data/records.conf" --store="$store" 1 read Medium | tail -n 1 | cut -d' ' -f1-4
}
[ "$(local_medium)" = "level Medium present 4:fa000000" ] ||
  fail "after --move-in the machine's store holds: $(local_medium)"
"$writer" --config="$etc/records.conf" --store="$store" 1 delete-all >/dev/null || fail "deleting"
[ "$(runuser -u postgres -- psql -d velotip -AtXc 'SELECT count(*) FROM velotip.levels')" = 0 ] ||
  fail "the room's records were not deleted"
moved=$(run_installed "$move_in" 2>&1) || fail "--move-in again: $moved"
grep -qx 'Medium: speed moved in, error rate moved in' <<<"$moved" || fail "--move-in again: $moved"
[ "$(offer Easy 412 4e69636f6cf2 1.4p+1 426561)" = "offered 1 1" ] || fail "storing on the server"
[ "$(offer Hard 198 5a6feb 1.ap+3 416461)" = "offered 1 1" ] || fail "storing on the server"

# The teacher, as README.md lets her in, reads the room's records over TLS.
doc 'runuser -u postgres -- psql -c "CREATE ROLE rossi LOGIN PASSWORD '"'teacher-secret'"' IN ROLE velotip_reader"' >/dev/null
doc 'sed -i "1i hostssl $db +velotip_reader $network scram-sha-256" $conf/pg_hba.conf
pg_ctlcluster $pg $cluster reload'
select=$(grep -m1 '^psql "host=records.school.example dbname=velotip user=rossi' "$readme")
[ -n "$select" ] || fail "README.md shows no teacher's SELECT"
teacher=${select//host=records.school.example/host=$host}
teacher=${teacher//\/etc\/velotip\//$etc/}
said=$(export PGPASSWORD=teacher-secret PGCLIENTENCODING=UTF8 && eval "$teacher" 2>&1) ||
  fail "the teacher's SELECT: $said"
printf '== the teachers'"'"' SELECT\n$ %s\n%s\n\n' "$select" "$said" >>"$outputs"
expected=" level  | speed | speed_holder | error_rate | error_holder 
--------+-------+--------------+------------+--------------
 Easy   |   412 | Nicolò       |        2.5 | Bea
 Medium |   250 | Cid          |          1 | Cid
 Hard   |   198 | Zoë          |         13 | Ada
(3 rows)"
[ "$said" = "$expected" ] || fail "the teacher saw:
$said
not:
$expected"
# The teacher reads, and nothing else.
denied=$(PGPASSWORD=teacher-secret psql "host=$host dbname=$db user=rossi sslmode=verify-full sslrootcert=$etc/server-ca.crt" \
  -c "SELECT * FROM velotip.level_values" 2>&1) && fail "the teacher read the table: $denied"
[[ "$denied" == *"permission denied"* ]] || fail "the teacher's table read: $denied"
echo "classroom: the teacher's SELECT shows the room's records"

if [ -n "$keep" ]; then
  cp "$outputs" "$keep"
  echo "classroom: outputs kept in $keep"
fi
echo "classroom: passed"
