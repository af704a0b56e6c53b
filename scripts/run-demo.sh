#!/usr/bin/env bash
# make run: starts the stand-in server on a free loopback port, points the
# demo application directory's config.json at it, runs Tessivo there and
# stops the server when the application exits. The application's exit
# status is the script's. The server keeps its records in the demo folder
# (local-server-state.json), so a task still running when the application
# closes is there at the next run. Options after APP_DIR go to the server
# (make run SERVER_ARGS="--tracing-seconds 30"; see tessivo-local-server --help).
#   scripts/run-demo.sh [BUILD_DIR] [APP_DIR] [SERVER_OPTION...]
set -euo pipefail

build_dir=${1:-build}
app_dir=${2:-demo-app-dir}
shift $(( $# < 2 ? $# : 2 ))
server_bin="$build_dir/tools/local_server/tessivo-local-server"
app_bin="$build_dir/src/app/tessivo"

for bin in "$server_bin" "$app_bin"; do
  [[ -x "$bin" ]] || { echo "run-demo: $bin is missing; build first (make build)" >&2; exit 1; }
done
command -v jq >/dev/null || { echo "run-demo: jq is missing (make deps)" >&2; exit 1; }

mkdir -p "$app_dir"
app_dir=$(cd "$app_dir" && pwd)
server_out=$(mktemp)
server_pid=

stop_server() {
  if [[ -n "$server_pid" ]] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$server_out"
}
trap stop_server EXIT
trap 'exit 130' INT TERM

# Port 0: the server takes a free port and prints its address first. Later
# options win, so the extra ones can replace these.
"$server_bin" --port 0 --state-file "$app_dir/local-server-state.json" "$@" >"$server_out" &
server_pid=$!

base_url=
for _ in $(seq 1 100); do
  base_url=$(head -n 1 "$server_out" 2>/dev/null || true)
  [[ -n "$base_url" ]] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "run-demo: the stand-in server did not start" >&2; exit 1; }
  sleep 0.1
done
case "$base_url" in
  http://127.0.0.1:*) ;;
  *) echo "run-demo: unexpected server address '$base_url'" >&2; exit 1 ;;
esac
echo "run-demo: stand-in server at $base_url"

# Keep every other setting of the demo folder; replace only the two addresses.
config="$app_dir/config.json"
current='{}'
if [[ -s "$config" ]] && jq -e 'type == "object"' "$config" >/dev/null 2>&1; then
  current=$(cat "$config")
fi
jq --indent 2 --arg verify "$base_url" --arg update "$base_url/api/check_update" \
  '.verify_api_url = $verify | .update_check_url = $update' <<<"$current" >"$config.tmp"
mv "$config.tmp" "$config"

status=0
TESSIVO_APP_DIR="$app_dir" "$app_bin" || status=$?
exit "$status"
