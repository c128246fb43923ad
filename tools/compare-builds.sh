#!/usr/bin/env bash
# Runs the same command-line session with two builds of Tevrin and compares
# every output, exit status and file they leave, byte for byte: a refactoring
# must not change what the tool says or writes.
#   tools/compare-builds.sh OLD_BUILD NEW_BUILD
# Each build folder holds tevrin-cli and tevrin-chart-server somewhere below it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 OLD_BUILD NEW_BUILD" >&2; exit 2; }
WORK=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; [ -n "${KEEP:-}" ] || rm -rf "$WORK"' EXIT

session() { # build out
  local build=$1 out=$2 cli server port data
  cli=$(find "$build" -name tevrin-cli -type f -perm -u+x | head -1)
  server=$(find "$build" -name tevrin-chart-server -type f -perm -u+x | head -1)
  mkdir -p "$out/data"
  "$server" --port 0 --root testdata/site >"$out/server.log" 2>&1 &
  for _ in $(seq 100); do
    port=$(grep -o '127.0.0.1:[0-9]*' "$out/server.log" | head -1 | cut -d: -f2) && [ -n "$port" ] && break
    sleep 0.1
  done
  export TEVRIN_CHART_URL="http://127.0.0.1:$port" TEVRIN_SITE_URL="http://127.0.0.1:$port"
  data="$out/data"
  run() { # name args...
    local name=$1
    shift
    set +e
    "$cli" "$@" >"$out/$name.out" 2>"$out/$name.err" </dev/null
    echo $? >"$out/$name.status"
    set -e
  }
  run list list
  run help --help
  run bad scan 99 --lang rus --base "$data"
  run nolang scan 5 --base "$data"
  for index in $(seq 1 18); do
    run "scan$index" scan "$index" --lang rus,ukr --base "$data"
    run "csv$index" scan "$index" --lang rus,bel --csv --base "$data"
    run "export$index" scan "$index" --lang rus --out "$data/export$index.csv" --base "$data"
  done
  run compare-first scan 5 --lang rus --compare --base "$data"
  run save-all scan --all --lang rus --save --base "$data"
  run json-all scan --all --lang rus,ukr --compare --json --base "$data"
  run no-overwrite scan 5 --lang rus --save --no-overwrite --base "$data"
  for index in $(seq 1 18); do
    run "show$index" show "$index" --base "$data"
    run "ntv$index" show "$index" --ntv --tri --base "$data"
  done
  run watch-add watch --add 5 --base "$data"
  run watch-add2 watch --add "Astra 1G 31.5°E" --base "$data"
  run watch-list watch --list --base "$data"
  run watch watch --lang rus,ukr --base "$data"
  run changes changes --base "$data"
  run changes-json changes --json --base "$data"
  kill %1 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$out/server.log"
  # Only the run's own folder and the change log's clock may differ.
  find "$out" -type f \( -name '*.out' -o -name '*.err' -o -name '*.jsonl' \) -exec \
    sed -i -E -e "s#$out#RUN#g" -e 's/"time":"[^"]*"/"time":"T"/g' \
      -e 's/[0-9]{2}\.[0-9]{2}\.[0-9]{4} [0-9]{2}:[0-9]{2}(:[0-9]{2})?/TIME/g' {} +
}

session "$1" "$WORK/old"
session "$2" "$WORK/new"
# The change log and the saved tables carry the time of the run.
if diff -r "$WORK/old" "$WORK/new" >"$WORK/diff.txt"; then
  echo "compare-builds: $(find "$WORK/old" -type f | wc -l) outputs and files, byte for byte the same"
else
  cat "$WORK/diff.txt" | head -60 >&2
  echo "compare-builds: the builds differ" >&2
  exit 1
fi
