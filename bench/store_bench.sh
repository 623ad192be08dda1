#!/usr/bin/env bash
# Runs kestrawl-bench-store in a folder of its own, with a PostgreSQL server it starts there
# as tests/store/postgresql.sh does (as root, the server runs as nobody); without initdb
# the figures are SQLite's alone.
#
# Usage: store_bench.sh BENCH RECORDING_TOOL REPORT [CYCLES RECORDS]
set -uo pipefail
bench=$1 tool=$2 report=$3 cycles=${4:-3600} records=${5:-10000}
work=$(mktemp -d)
chmod 755 "$work"
as=()
[[ $(id -u) != 0 ]] || as=(runuser -u nobody --)
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
server() { (cd "$work" && "${as[@]}" "$bin/pg_ctl" -D "$work/data" -w -s -l "$work/pg/server.log" "$@"); }
trap '[[ -d $work/data ]] && server stop -m immediate >/dev/null 2>&1; rm -rf "$work"' EXIT
url=()
if [[ -n $bin && -x $bin/initdb ]]; then
  mkdir "$work/data" "$work/pg"
  [[ ${#as[@]} == 0 ]] || chown nobody "$work/data" "$work/pg"
  (cd "$work" && "${as[@]}" "$bin/initdb" -D "$work/data" -A trust -U kestrawl >/dev/null) &&
    server start -o "-c listen_addresses='' -c unix_socket_directories='$work/pg'" &&
    url=("postgresql://kestrawl@/postgres?host=$work/pg")
fi
[[ ${#url[@]} == 1 ]] || echo "PostgreSQL left out: initdb and pg_ctl are not installed (apt-get install postgresql)"
"$bench" "$tool" "$report" "$work" "$cycles" "$records" "${url[@]}"
