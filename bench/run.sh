#!/usr/bin/env bash
# Builds and runs the benchmarks; prints one table per benchmark.
# Usage: bench/run.sh [rows ...]   (default 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh
echo "== table store =="
build/bench/bench_store "$@"
echo
echo "== ledger view =="
XDG_CONFIG_HOME="$(mktemp -d)" QT_QPA_PLATFORM=offscreen build/bench/bench_view "$@"
echo
echo "== income and expense trends =="
build/bench/bench_trend "$@"
echo
echo "== budgets and account balances =="
build/bench/bench_accounts
echo "== change history =="
build/bench/bench_history "$@"
echo
echo "== bill import =="
XDG_CONFIG_HOME="$(mktemp -d)" QT_QPA_PLATFORM=offscreen build/bench/bench_import
echo
echo "== family ledger sync =="
build/bench/bench_sync "$@"
echo
echo "== verified backups =="
build/bench/bench_backup "$@"
echo
echo "== print preview and CSV export =="
XDG_CONFIG_HOME="$(mktemp -d)" QT_QPA_PLATFORM=offscreen build/bench/bench_output "$@"
echo
echo "== funds =="
XDG_CONFIG_HOME="$(mktemp -d)" QT_QPA_PLATFORM=offscreen build/bench/bench_funds
