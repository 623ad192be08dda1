#!/usr/bin/env bash
# No output ever replaces an input, and a failure at the last step is a failure. Each row
# of the first table is an output of a run named, by another name or not, after another
# file of the run (the recording, the verdict, the windows, the replayed recording, the
# page, the summary, the standard output): refused in one line with status 2, every file
# as it was, nothing on standard output. The second table fails the verdict's document at
# each of its steps (strace's fault injection, a full device, a FIFO nobody reads): never
# status 0, --check included, and no half document under its name.
#   outputs.sh KESTRAWL-DIAG-SIM KESTRAWL-DIAG-REPORT
set -uo pipefail
sim=$1 report=$2
work=$(mktemp -d)
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
trap '[[ $BASHPID != "$$" ]] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work" || exit 1

"$sim" --cycles 2 --record card.csv 2>/dev/null || fail "could not record"
printf 'channel,min_volts,max_volts\n3,-5,5\n' >bench.csv
ln card.csv hard.csv
ln -s card.csv link.csv
ln -s bench.csv bench-link.csv
"$sim" --cycles 1 --summary-only --verdict-json old.json 2>/dev/null || fail "no document"
cp card.csv card.before && cp bench.csv bench.before && cp old.json old.before

# WORDS | the words of the line | the command, run by bash (its redirections included)
refusals=(
  "the verdict (--verdict-json) 'card.csv' is the same file as the recording (--record) 'card.csv'|$sim --cycles 1 --record card.csv --append --verdict-json card.csv"
  "the verdict (--verdict-json) 'hard.csv' is the same file as the recording (--record)|$sim --cycles 1 --record card.csv --append --verdict-json hard.csv"
  "the verdict (--verdict-json) 'link.csv' is the same file as the recording (--record)|$sim --cycles 1 --record card.csv --append --verdict-json link.csv"
  "the verdict (--verdict-json) '/dev/stdout' is the same file as the recording (--record)|$sim --cycles 1 --record card.csv --append --verdict-json /dev/stdout >>card.csv"
  "the standard output is the same file as the recording (--record)|$sim --cycles 1 --record card.csv --append --verdict-json - >>card.csv"
  "the verdict (--verdict-json) 'bench.csv' is the same file as the windows (--expect)|$sim --cycles 1 --summary-only --expect bench.csv --verdict-json bench.csv"
  "the verdict (--verdict-json) 'bench-link.csv' is the same file as the windows (--expect)|$sim --cycles 1 --summary-only --expect bench.csv --verdict-json bench-link.csv"
  "the verdict (--verdict-json) 'card.csv' is the same file as the recording replayed (--replay)|$sim --cycles 1 --summary-only --replay card.csv --verdict-json card.csv"
  "the recording (--record) 'card.csv' is the same file as the recording replayed (--replay)|$sim --cycles 1 --replay card.csv --record card.csv --append"
  "the recording (--record) 'bench-link.csv' is the same file as the windows (--expect)|$sim --cycles 1 --expect bench.csv --record bench-link.csv --append"
  "the standard output is the same file as the windows (--expect)|$sim --cycles 1 --expect bench.csv >>bench.csv"
  "the standard output is the same file as the recording replayed (--replay)|$sim --cycles 1 --replay card.csv >>card.csv"
  "the page 'bench.csv' is the same file as the windows (--expect)|$report card.csv --expect bench.csv -o bench.csv"
  "the page 'bench-link.csv' is the same file as the windows (--expect)|$report card.csv --expect bench.csv -o bench-link.csv"
  "the summary 'bench.csv' is the same file as the windows (--expect)|$report card.csv --expect bench.csv -o page.html --summary bench.csv"
  "the page (the standard output) is the same file as the windows (--expect)|$report card.csv --expect bench.csv >>bench.csv"
  "the page 'hard.csv' would replace the recording it is drawn from|$report card.csv -o hard.csv"
)
for row in "${refusals[@]}"; do
  words=${row%%|*} command=${row#*|}
  bash -c "$command" </dev/null >out 2>err
  status=$?
  [[ $status == 2 ]] || fail "'$command' ended with $status: $(cat err)"
  [[ $(wc -l <err) == 1 ]] && grep -qF -- "$words" err || fail "'$command' said: $(cat err)"
  cmp -s card.csv card.before && cmp -s bench.csv bench.before || fail "'$command' changed a file"
  [[ ! -s out && ! -e page.html ]] || fail "'$command' wrote something"
done

# The document at each step. `traced STEP ARGS...` runs the simulator under strace's fault
# injection of STEP (a system call and when it fails).
tracing=1
command -v strace >/dev/null && strace -f -o /dev/null true 2>/dev/null || tracing=0
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # no leak checker under a tracer
failing=(
  # STEP | the document's name | what the line says
  "inject=fsync:error=EIO:when=1|new.json|cannot write the verdict 'new.json': Input/output error"
  "inject=linkat:error=EIO:when=1|new.json|cannot write the verdict 'new.json': Input/output error"
  "inject=rename:error=EIO:when=1|old.json|cannot write the verdict 'old.json': Input/output error"
  # A failed write from a full device (a write injected under strace would fail a sanitizer's
  # own writes too).
  "none|/dev/full|cannot write the verdict '/dev/full': No space left on device"
)
for row in "${failing[@]}"; do
  IFS='|' read -r step name words <<<"$row"
  rm -f new.json
  if [[ $step == none ]]; then
    "$sim" --cycles 1 --summary-only --quiet --check --verdict-json "$name" </dev/null >/dev/null 2>err
  elif ((tracing)); then
    # A run with --summary-only and --quiet makes these calls for the document alone.
    strace -f -o /dev/null -e "$step" \
      "$sim" --cycles 1 --summary-only --quiet --check --verdict-json "$name" </dev/null >/dev/null 2>err
  else
    continue
  fi
  status=$?
  [[ $status == 1 ]] || fail "$step, $name: status $status: $(cat err)"
  grep -qF -- "$words" err || fail "$step, $name: it said: $(cat err)"
  [[ ! -e new.json ]] || fail "$step: a document was left under its name"
  cmp -s old.json old.before || fail "$step: the document there before was changed"
done
((tracing)) || echo "strace is not installed or cannot trace here (apt-get install strace): its steps skipped"

# The page and its summary: one that fails leaves neither behind.
"$report" card.csv -o page.html --summary /dev/full </dev/null >/dev/null 2>err
status=$?
[[ $status == 1 && ! -e page.html ]] || fail "a failed summary: status $status, page left: $(ls)"
"$report" card.csv -o /dev/full --summary summary.csv </dev/null >/dev/null 2>err
status=$?
[[ $status == 1 && ! -e summary.csv ]] || fail "a failed page: status $status, summary left: $(ls)"

# A FIFO nobody reads: SIGTERM ends the run waiting for its reader, with its status.
mkfifo nobody
"$sim" --cycles 1 --summary-only --quiet --verdict-json nobody </dev/null >/dev/null 2>err &
pid=$!
# Once it waits for the reader (the kernel's wait for a FIFO's other end).
for ((i = 0; i < 200; i++)); do
  [[ $(cat "/proc/$pid/wchan" 2>/dev/null) == wait_for_partner ]] && break
  sleep 0.05
done
kill -TERM "$pid"
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
((i < 100)) || { kill -KILL "$pid"; fail "SIGTERM did not end a run waiting for the FIFO's reader"; }
wait "$pid"
status=$?
[[ $status == 143 ]] || fail "a FIFO nobody reads: status $status: $(cat err)"
# SIGTERM during the scan: the run ends by it, writing no document to a FIFO nobody reads.
"$sim" --cycles 30 --summary-only --quiet --verdict-json nobody </dev/null >/dev/null 2>err &
pid=$!
sleep 1
kill -TERM "$pid"
for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
((i < 100)) || { kill -KILL "$pid"; fail "a run ended by SIGTERM waited for the FIFO's reader"; }
wait "$pid"
status=$?
[[ $status == 143 ]] && grep -qF "nobody reads the FIFO" err || fail "SIGTERM in the scan: status $status: $(cat err)"
echo ok
