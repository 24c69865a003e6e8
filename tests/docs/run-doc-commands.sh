#!/usr/bin/env bash
# Runs the shell commands of README.md and docs/deploy.md as an administrator following them
# literally would, on this one machine: the packages installed from out/, the first user, the
# service's commands, the SQLite commands of the README, PostgreSQL installed with its two roles,
# the servers on it, a backup restored and a database copied, and two servers behind HAProxy on
# the loopback. Host names of other machines become this one's, and the few commands that cannot
# run here (systemd, the journal, a benchmark) are listed with the reason. A command in the
# documents that this test neither runs nor lists fails it, so the documents cannot drift from
# the product unseen. Leaves the machine as it was. Root only (it installs packages).
# Usage: run-doc-commands.sh SOURCE_DIR BUILD_DIR PACKAGE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../package/checks.sh"  # expect_equal, expect_contains, skip_unless_machine_is_ours
source_dir=$(cd "$1" && pwd) build_dir=$(cd "$2" && pwd) package_dir=$(cd "$3" && pwd)

skip_unless_machine_is_ours /var/lib/velmora /srv/backups
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
pg_version=$(basename "$(dirname "$pg_bin")")
if [ -z "$pg_bin" ] || ! pg_lsclusters -h 2>/dev/null | grep -q "^$pg_version main "; then
    echo "SKIPPED: the PostgreSQL package's cluster main is missing (scripts/install-deps.sh test installs it)"
    exit 77
fi
if pg_lsclusters -h | grep -q "^$pg_version main .* online"; then
    echo "SKIPPED: PostgreSQL's cluster main runs already; this test would change its roles"
    exit 77
fi
for port in 211 2111 2112 2211; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "SKIPPED: port $port is taken on this machine"
        exit 77
    fi
done

# The README's loopback server uses /tmp/x.db, which someone trying things may have made.
keep_x_db=
[ -e /tmp/x.db ] && keep_x_db=yes

export DEBIAN_FRONTEND=noninteractive
work=$(mktemp -d /tmp/velmora-docs-XXXXXX)
chmod 755 "$work"
# Failures are counted in a file: many checks run inside command substitutions.
fail() {
    echo "FAIL: $*" >&2
    echo "$*" >>"$work/failures"
}
finish() {
    if [ -s "$work/failures" ]; then
        echo "$(wc -l <"$work/failures") checks failed" >&2
        exit 1
    fi
    echo "all checks passed"
    exit 0
}
pg_conf=/etc/postgresql/$pg_version/main
cp -p "$pg_conf/pg_hba.conf" "$work/pg_hba.conf.orig"
servers=()
started=0

cleanup() {
    for pid in "${servers[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    [ -f "$work/haproxy.pid" ] && kill "$(cat "$work/haproxy.pid")" 2>/dev/null
    for package in velmora-server velmora; do
        dpkg-query -W "$package" >/dev/null 2>&1 && apt-get purge -y -qq "$package" >/dev/null 2>&1
    done
    if pg_lsclusters -h | grep -q "^$pg_version main .* online"; then
        runuser -u postgres -- psql -q -c 'DROP DATABASE IF EXISTS velmora WITH (FORCE)' \
            -c 'DROP DATABASE IF EXISTS velmora_restored WITH (FORCE)' -c 'DROP ROLE IF EXISTS velmora_reader' \
            -c 'DROP ROLE IF EXISTS velmora' >/dev/null 2>&1
        pg_ctlcluster "$pg_version" main stop
    fi
    cp -p "$work/pg_hba.conf.orig" "$pg_conf/pg_hba.conf"
    rm -rf /srv/backups "$work"
}
trap cleanup EXIT

# The commands of the documents' sh blocks, one a line, continuation lines joined: FILE<TAB>COMMAND.
for doc in README.md docs/deploy.md; do
    awk -v doc="$doc" '
        /^[[:space:]]*```sh[[:space:]]*$/ { inblock = 1; next }
        inblock && /^[[:space:]]*```[[:space:]]*$/ { inblock = 0; next }
        inblock {
            line = $0
            sub(/^[[:space:]]+/, "", line)
            if (line == "") next
            if (pending != "") line = pending " " line
            if (line ~ /\\$/) { sub(/[[:space:]]*\\$/, "", line); pending = line; next }
            pending = ""
            print doc "\t" line
        }' "$source_dir/$doc"
done >"$work/commands"
: >"$work/covered"

# The one command of DOC that holds TEXT (or is TEXT, with --line; every one, with --all), marked
# as covered; fails when the documents no longer say it.
doc_command() {
    local how=one
    case "$1" in --line | --all) how=${1#--} && shift ;; esac
    local doc=$1 text=$2 found
    found=$(awk -F'\t' -v doc="$doc" '$1 == doc' "$work/commands" | cut -f2- |
        if [ "$how" = line ]; then grep -xF -- "$text"; else grep -F -- "$text"; fi)
    if [ -z "$found" ] || { [ "$how" != all ] && [ "$(grep -c . <<<"$found")" -ne 1 ]; }; then
        fail "$doc: expected one command holding '$text', found: ${found:-none}"
        return 1
    fi
    sed "s|^|$doc\t|" <<<"$found" >>"$work/covered"
    printf '%s\n' "$found"
}

# The blocks of another language: the SQL blocks in order, the untyped block holding TEXT.
sql_block() {
    awk -v n="$2" '/^```sql/ { k++; on = (k == n); next } /^```/ { on = 0 } on' "$source_dir/$1"
}
plain_block() {
    awk -v text="$2" '
        /^```/ {
            if (!open) { open = 1; untyped = ($0 == "```"); block = "" }
            else { open = 0; if (untyped && index(block, text)) printf "%s", block }
            next
        }
        open && untyped { block = block $0 "\n" }' "$source_dir/$1"
}

# Other machines of the documents are this one: the database host, the balancer, the servers.
localised() {
    sed -e 's/@db\.example:5432\//@localhost:5432\//g' -e 's/@db\.example\//@localhost\//g' \
        -e 's/@dbhost\//@localhost\//g' -e 's/10\.0\.0\.5/127.0.0.1/g' <<<"$1"
}

# Runs COMMAND (evaluated as the document writes it) in the current folder, with INPUT on its
# standard input; its output goes to $work/out.
run() {
    local command=$1 input=${2:-}
    echo "\$ $command"
    eval "$command" <<<"$input" >"$work/out" 2>&1
    local status=$?
    sed 's/^/    /' "$work/out" | head -n 40
    [ "$status" -eq 0 ] || fail "exit status $status: $command"
    # psql goes on after a failed statement; its ERROR lines count.
    ! grep -q '^ERROR:' "$work/out" || { fail "$command: $(grep '^ERROR:' "$work/out" | head -n 3)" && status=1; }
    return "$status"
}

# Starts the serving COMMAND in the background, waits for its "listening on" line and leaves it
# running (stopped by stop_servers or at the end).
serve() {
    started=$((started + 1))
    local command=$1 log=$work/serve.$started
    echo "\$ $command &"
    eval "exec $command" >"$log.out" 2>"$log.err" &
    servers+=($!)
    for _ in $(seq 600); do
        grep -q '^listening on ' "$log.out" && return 0
        kill -0 "$!" 2>/dev/null || break
        sleep 0.1
    done
    fail "no 'listening on' from: $command: $(cat "$log.err")"
    return 1
}
stop_servers() {
    for pid in "${servers[@]}"; do
        kill -TERM "$pid" 2>/dev/null
        wait "$pid" || fail "a server did not stop cleanly on SIGTERM"
    done
    servers=()
}
users() { runuser -u velmora -- velmora-server user list --config /etc/velmora/velmora-server.conf 2>/dev/null | cut -f1 | LC_ALL=C sort | tr '\n' ' '; }

# Commands that cannot run on this machine, and why; each must still stand in the documents.
not_here() {
    local doc=$1 text=$2 why=$3
    doc_command --all "$doc" "$text" >/dev/null && echo "not run here: $text ($why)"
}
not_here README.md "./run.sh" "starts the desktop client; ./test.sh runs this test"
not_here README.md "./test.sh" "runs this test"
not_here README.md "tests/support/pg-cluster.sh start" "the benchmark's own cluster; minutes of benchmark"
not_here README.md "psql \"\$(cat /tmp/pgbench/uri)\"" "the benchmark's own cluster"
not_here README.md "build/bench/server_bench --db" "a benchmark of minutes"
not_here README.md "tests/support/pg-cluster.sh stop" "the benchmark's own cluster"
not_here docs/deploy.md "sslmode=verify-full" "needs a certificate of the database's host name from an office CA"
not_here docs/deploy.md "systemctl reload haproxy" "no systemd here: HAProxy is started by hand below"
not_here docs/deploy.md "journalctl -u velmora-server | grep" "no systemd journal here"
not_here docs/deploy.md "journalctl -u velmora-server -f" "no systemd journal here"
not_here docs/deploy.md "systemctl status velmora-server" "no systemd here"
not_here docs/deploy.md "systemctl start velmora-server" "no systemd here"
not_here docs/deploy.md "systemctl stop velmora-server" "no systemd here; nothing serves the database"
not_here docs/deploy.md "--force-confold ./velmora-server_1.002-1_amd64.deb" \
    "an upgrade to a later version: package_install tries it with the same options"

echo "== README, Installing: the packages from out/, the first user"
mkdir -p "$work/tree/out"
cp "$package_dir"/*.deb "$work/tree/out/"
ln -s "$build_dir" "$work/tree/build"
cd "$work/tree" || exit 1
echo "velmora-server velmora-server/demo-data boolean false" | debconf-set-selections
run "$(doc_command README.md 'cd out')"
run "$(doc_command README.md 'apt install ./velmora-server_')" || { finish; }
run "$(doc_command README.md 'runuser -u velmora -- velmora-server user add 管理员')" "vantu"
run "$(doc_command README.md 'apt install ./velmora_')"
expect_equal "$(users)" "管理员 " "users after the README's installation"
# The deployment guide says the same.
for text in 'cd out' 'apt install ./velmora-server_' 'apt install ./velmora_' 'user add 管理员'; do
    expect_equal "$(doc_command docs/deploy.md "$text" | sed 's/ *#.*//')" \
        "$(doc_command README.md "$text" | sed 's/ *#.*//')" "the guide's '$text'"
done

echo "== the deployment guide: certificate, backup, verify, restore of the service's database"
# cert create never replaces a certificate (the installation made one): moved away on purpose.
mkdir -p "$work/old-cert" && mv /var/lib/velmora/velmora-*.pem "$work/old-cert/"
run "$(doc_command docs/deploy.md 'cert create --name shop-server')"
run "$(doc_command docs/deploy.md 'velmora-server cert show --config')"
expect_contains "$(cat "$work/out")" "shop-server" "the new certificate's names"
run "$(doc_command docs/deploy.md 'runuser -u velmora -- velmora-server backup --config')"
run "$(doc_command docs/deploy.md 'ls -l /var/lib/velmora/backups/')"
backup=$(ls -1 /var/lib/velmora/backups/velmora-*.vbak | tail -n 1)
documented=$(doc_command docs/deploy.md 'velmora-server verify /var/lib/velmora/backups/')
run "${documented//\/var\/lib\/velmora\/backups\/velmora-20260301T020000.000Z.vbak/$backup}"
documented=$(doc_command docs/deploy.md 'velmora-server restore /var/lib/velmora/backups/')
run "${documented//\/var\/lib\/velmora\/backups\/velmora-20260301T020000.000Z.vbak/$backup}"
expect_contains "$(cat "$work/out")" "audit trail intact" "the restore's check"
expect_equal "$(users)" "管理员 " "users after the restore"

echo "== README: the server program and its commands on SQLite"
mkdir -p "$work/sqlite" && cd "$work/sqlite" && ln -s "$build_dir" build
serve "$(doc_command README.md 'build/server/velmora-server --db velmora.db --init-demo')"
serve "$(doc_command README.md 'build/server/velmora-server --port 0 --listen 127.0.0.1 --db /tmp/x.db')"
stop_servers
[ -n "$keep_x_db" ] || rm -f /tmp/x.db /tmp/x.db-wal /tmp/x.db-shm
run "$(doc_command README.md 'user list --db velmora.db')"
run "$(doc_command README.md 'user add 赵会计 --db velmora.db')" "secret 1"
run "$(doc_command README.md 'user add 钱经理 --role admin')" "secret 2"
for text in 'user passwd 赵会计' 'user role 赵会计 approver' 'user rights 李出纳 delete_orders' \
    'user rights 李出纳 preset' 'user disable 赵会计' 'user del 赵会计' 'audit verify --db velmora.db' \
    'audit export --before 2026-01-01 --db' 'audit export --before 2026-01-01 --prune'; do
    run "$(doc_command README.md "$text")"
done
run "$(doc_command README.md 'backup --db velmora.db --to /srv/backups/')"
ls /srv/backups/velmora-*.vbak >/dev/null 2>&1 || fail "no backup in /srv/backups/"

echo "== the deployment guide, section 1: PostgreSQL and its two roles"
run "$(doc_command docs/deploy.md 'apt install postgresql')"
# The package starts its cluster; without systemd (and with a policy that starts no service), by hand.
pg_ctlcluster "$pg_version" main start || fail "starting PostgreSQL's cluster main"
run "$(doc_command docs/deploy.md 'pg_lsclusters')"
run "$(doc_command --line docs/deploy.md 'runuser -u postgres -- psql')" "$(sql_block docs/deploy.md 1)"
# The line of pg_hba.conf, for this machine's servers, above the file's own.
hba=$(plain_block docs/deploy.md scram-sha-256 | sed 's|10\.0\.0\.0/24|127.0.0.1/32|')
[ -n "$hba" ] || fail "no pg_hba.conf line in the guide"
{ printf '%s\n' "$hba"; cat "$work/pg_hba.conf.orig"; } >"$pg_conf/pg_hba.conf"
run "$(doc_command docs/deploy.md "psql -c 'SELECT pg_reload_conf()'")"
run "runuser -u postgres -- psql -d velmora -v ON_ERROR_STOP=1" "$(sql_block docs/deploy.md 2)"
# Passwords off the command line, as the guide advises: a password file of the server's user.
printf 'localhost:5432:*:velmora:owner-secret\nlocalhost:5432:*:velmora_reader:reader-secret\n' >"$work/pgpass"
chmod 600 "$work/pgpass"
export PGPASSFILE=$work/pgpass

echo "== README on PostgreSQL: a server with demo data, a backup restored into SQLite, a copy"
serve "$(localised "$(doc_command README.md "--db 'postgresql://velmora:owner-secret@dbhost/velmora' --init-demo")")"
stop_servers
run "$(localised "$(doc_command README.md "backup --db 'postgresql://velmora@dbhost/velmora' --to nightly.vbak")")"
run "$(doc_command README.md 'verify nightly.vbak')"
run "$(doc_command README.md 'restore nightly.vbak --db velmora.db')"
# copy fills a new database: the one the demo filled makes way.
runuser -u postgres -- psql -q -c 'DROP DATABASE velmora' -c 'CREATE DATABASE velmora OWNER velmora' ||
    fail "emptying the database velmora"
run "$(localised "$(doc_command README.md "copy --from velmora.db --to")")"

echo "== the guide, sections 2 and 6: the first start, users, a restore and a copy on PostgreSQL"
serve "$(localised "$(doc_command docs/deploy.md "reader-secret@db.example:5432/velmora'")")"
stop_servers
run "$(localised "$(doc_command docs/deploy.md "user add 赵会计 --db 'postgresql://")")" "secret 3"
run "$(localised "$(doc_command docs/deploy.md "user list --db 'postgresql://")")"
expect_contains "$(cat "$work/out")" "赵会计" "users on PostgreSQL"
run "$(doc_command docs/deploy.md 'createdb -O velmora velmora_restored')"
documented=$(localised "$(doc_command docs/deploy.md 'velmora-server restore FILE')")
run "${documented/ FILE / $work/sqlite/nightly.vbak }"
runuser -u postgres -- psql -q -c 'DROP DATABASE velmora' -c 'CREATE DATABASE velmora OWNER velmora' ||
    fail "emptying the database velmora"
run "$(localised "$(doc_command docs/deploy.md 'copy --from /var/lib/velmora/velmora.db')")"

echo "== the guide, section 3: two servers on the database behind HAProxy, on the loopback"
run "$(doc_command docs/deploy.md 'apt install haproxy')"
# The guide's servers 10.0.0.11 and .12 on port 211 and its balancer on :211 are ports of this machine.
plain_block docs/deploy.md 'backend velmora_servers' |
    sed -e 's/bind :211/bind 127.0.0.1:2211/' -e 's/10\.0\.0\.11:211/127.0.0.1:2111/' \
        -e 's/10\.0\.0\.12:211/127.0.0.1:2112/' >"$work/haproxy.cfg"
grep -q 'send-proxy-v2' "$work/haproxy.cfg" || fail "the guide's HAProxy configuration sends no PROXY header"
documented=$(doc_command docs/deploy.md 'haproxy -c -f /etc/haproxy/haproxy.cfg')
run "${documented//\/etc\/haproxy\/haproxy.cfg/$work/haproxy.cfg}"
documented=$(localised "$(doc_command docs/deploy.md 'velmora-server ... --trusted-proxy')")
database="--db postgresql://velmora@localhost/velmora --tls off --listen 127.0.0.1"
serve "${documented/.../$database --port 2111}"
serve "${documented/.../$database --port 2112}"
haproxy -f "$work/haproxy.cfg" -D -p "$work/haproxy.pid" || fail "HAProxy did not start"
# A client through the balancer: the server that takes it names the client's own connection.
for _ in $(seq 300); do
    (exec 3<>/dev/tcp/127.0.0.1/2211 && sleep 0.2) 2>/dev/null
    grep -q 'connected through the proxy 127.0.0.1' "$work"/serve.*.err && break
    sleep 0.1
done
grep -h 'connected through the proxy 127.0.0.1' "$work"/serve.*.err | head -n 2
grep -q 'connected through the proxy 127.0.0.1' "$work"/serve.*.err ||
    fail "no connection through HAProxy reached a server: $(cat "$work"/serve.*.err | tail -n 20)"
! grep -q 'PROXY protocol header from a peer not trusted' "$work"/serve.*.err ||
    fail "a server refused the balancer's header: $(grep -h 'PROXY' "$work"/serve.*.err | head -n 3)"
kill "$(cat "$work/haproxy.pid")" && rm -f "$work/haproxy.pid"
stop_servers

echo "== every command of the documents was run or named"
while IFS= read -r line; do
    grep -qxF -- "$line" "$work/covered" || fail "a command of the documents that this test neither runs nor lists: $line"
done <"$work/commands"

cd / || exit 1
finish
