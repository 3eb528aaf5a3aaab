#!/usr/bin/env bash
# The board's pair (order count + first page) on the data server and on PostgreSQL, in interleaved
# rounds: each round runs bench_server's server runs (1, 50 and 200 clients) and then pgbench with the
# same statements, prepared, the same client counts and two client threads.
#
#   bench/server/compare_postgresql.sh [BIN_DIR] [ROUNDS]
#
# BIN_DIR holds bench_server, QLKBServer and make-board-db (default build-release/bin). PostgreSQL is
# reached through the usual PG* variables with psql and pgbench on the path, its user allowed to create
# tables in the database (for example `sudo -u postgres`); max_connections must let 200 clients in. The
# table orderform and the view abc of that database are replaced.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$(cd "${1:-build-release/bin}" && pwd)"
rounds="${2:-3}"
for tool in psql pgbench sqlite3; do
  command -v "$tool" >/dev/null || { echo "compare_postgresql: $tool is not installed" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The same 1,000 sample orders as bench_server's database.
"$bin/make-board-db" "$work/board.db" --sample 1000 >/dev/null
sqlite3 -csv "$work/board.db" "select id,订单编号,客户,下单日期,订单数量,交货日期,型号,紧急程度,备注,
  文本字段1,文本字段2,文本字段3,文本字段4,整数字段,小数字段,日期字段,是否字段,
  CASE WHEN 图片字段 IS NULL THEN NULL ELSE '\\x'||hex(图片字段) END,
  工序1,工序2,工序3,工序4,工序5,工序6,工序7,工序8,工序9,产线,合格数量,不合格数量 from orderform" \
  >"$work/orders.csv"
psql -q -v ON_ERROR_STOP=1 -f "$here/postgresql_board.sql" 2>/dev/null
psql -q -v ON_ERROR_STOP=1 -c "\\copy orderform FROM '$work/orders.csv' CSV"
psql -q -c "analyze orderform"
printf 'select count(*) as cnt from abc;\nselect * from abc order by 交货日期, id limit 20;\n' >"$work/pair.sql"

declare -A server pg
for ((r = 0; r < rounds; r++)); do
  QLKB_BIN_DIR="$bin" "$bin/bench_server" --idle_boards=0 --rounds=1 \
    --benchmark_filter='^server/(1|50|200)/' >"$work/server.txt" 2>&1
  for clients in 1 50 200; do
    server[$clients,$r]=$(awk -v run="server/$clients" '$1 == run { found = 1; next }
      found && $1 == "pairs/s" { print $2; exit }' "$work/server.txt")
    pg[$clients,$r]=$(pgbench -n -M prepared -c "$clients" -j 2 -T 5 -f "$work/pair.sql" 2>/dev/null |
      awk '/^tps/ { printf "%.0f", $3 }')
  done
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
printf '%-8s %14s %14s %10s   (ratio per round)\n' clients 'server pairs/s' 'pg pairs/s' 'ratio'
for clients in 1 50 200; do
  s=() p=() ratios=()
  for ((r = 0; r < rounds; r++)); do
    s+=("${server[$clients,$r]}")
    p+=("${pg[$clients,$r]}")
    ratios+=("$(awk -v a="${server[$clients,$r]}" -v b="${pg[$clients,$r]}" 'BEGIN { printf "%.2f", a / b }')")
  done
  printf '%-8s %14s %14s %10s   (%s)\n' "$clients" "$(median "${s[@]}")" "$(median "${p[@]}")" \
    "$(median "${ratios[@]}")" "${ratios[*]}"
done
