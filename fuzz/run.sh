#!/usr/bin/env bash
# Runs each libFuzzer target for SECONDS, all side by side (on fewer cores
# than targets they share them: each still runs SECONDS), each growing its own corpus in fuzz/corpus-run/TARGET (seeded from
# fuzz/corpus). A crash, leak or timeout fails the run; the input that
# caused it is kept in fuzz/corpus-run/crashes/ and named in the log.
#   fuzz/run.sh BUILD_DIR SECONDS TARGET...
set -uo pipefail
cd "$(dirname "$0")/.."
# Absolute paths: a target may change its working folder (ipc_fuzz does).
build=$(realpath "$1") seconds=$2
shift 2
out=$PWD/fuzz/corpus-run
mkdir -p "$out/crashes"
slots=$#

declare -A pid_of=()
failed=()

# Waits for one running target and notes how it ended.
reap() {
  local done_pid status=0 t
  wait -n -p done_pid || status=$?
  for t in "${!pid_of[@]}"; do
    [[ ${pid_of[$t]} == "$done_pid" ]] || continue
    unset "pid_of[$t]"
    if ((status == 0)); then
      echo "fuzz: $t: $(grep -E '^Done [0-9]+ runs' "$out/$t.log" | tail -1)"
    else
      failed+=("$t")
      echo "fuzz: $t FAILED (exit $status); its log:"
      tail -n 60 "$out/$t.log"
      ls "$out/crashes/$t-"* 2>/dev/null | sed 's/^/fuzz: the failing input: /'
    fi
  done
}

for t in "$@"; do
  while ((${#pid_of[@]} >= slots)); do reap; done
  mkdir -p "$out/$t"
  "$build/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$out/crashes/$t-" "$out/$t" "$PWD/fuzz/corpus" >"$out/$t.log" 2>&1 &
  pid_of[$t]=$!
done
while ((${#pid_of[@]} > 0)); do reap; done

if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
echo "fuzz: $# targets ran ${seconds} s each without a failure"
