#!/usr/bin/env bash
# Recordings and replays against what a host, or a hostile user, can do to them: each case
# is one fault and the sound behaviour it must meet. A signal ends every run within half a
# second whatever the output is doing; --append adds only to a sound recording, one run at
# a time; a run that recorded nothing leaves no file; every refusal is one line that cannot
# drive a terminal, short enough to keep its reason and advice.
#   durable.sh PROGRAM CASE [WORDS...]
set -uo pipefail
program=$1 case=$2
shift 2
work=$(mktemp -d)
pids=()
# This shell's alone: a background child killed before it execs runs the EXIT trap too.
cleanup() {
  [[ $BASHPID == "$$" ]] || return 0
  local pid
  for pid in "${pids[@]}" $(jobs -p); do kill -KILL "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
skip() {
  echo "SKIP: $*"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "durable.sh $case skipped: $*" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}
command -v perl >/dev/null || skip "perl is not installed (apt-get install perl-base)"

declare -A signalled=([INT]=130 [TERM]=143 [HUP]=129)

# A background job of a script starts with SIGINT and SIGQUIT ignored, which the program
# would keep; a user's program does not.
unignored() { exec perl -e '$SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV or die "$ARGV[0]: $!\n"' "$@"; }

# A sound recording of two cycles, 193 lines.
recorded() {
  "$program" --cycles 2 --record "$1" 2>/dev/null || fail "could not record $1"
}

now_ms() { echo $((${EPOCHREALTIME/./} / 1000)); }

# Waits until `pid` (a child of this shell) ends, at most 5 s; sets took (ms since `since`)
# and status.
ended() {
  local pid=$1 since=$2 i
  for ((i = 0; i < 500; i++)); do
    [[ -e /proc/$pid ]] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null || break
    sleep 0.01
  done
  took=$(($(now_ms) - since))
  ((i < 500)) || fail "still running 5 s after the signal"
  wait "$pid"
  status=$?
}

# Whatever the program wrote to standard error: lines it holds, none longer than 400 bytes,
# no control character but the line ends.
clean_lines() {
  local file=$1 lines=$2
  [[ $(wc -l <"$file") == "$lines" ]] || fail "$lines line(s) expected on standard error: $(cat -v "$file")"
  ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$file" || fail "a raw control character: $(cat -v "$file")"
  [[ $(tr -cd '\0' <"$file" | wc -c) == 0 ]] || fail "a raw NUL byte"
  [[ $(LC_ALL=C awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' "$file") -le 400 ]] ||
    fail "a line longer than 400 bytes: $(head -c 600 "$file" | cat -v)"
}

# Runs the program, which must refuse at once: `want` status, one line holding every one of
# the texts given after --, nothing on standard output.
refused() {
  local want=$1 text
  shift
  local texts=()
  while [[ $1 != -- ]]; do texts+=("$1"); shift; done
  shift
  "$@" >"$work/out" 2>"$work/err" </dev/null
  local got=$?
  [[ $got == "$want" ]] || fail "'${*:1:4}...' ended with $got, not $want: $(head -c 600 "$work/err" | cat -v)"
  clean_lines "$work/err" 1
  [[ ! -s $work/out ]] || fail "it wrote to standard output"
  for text in "${texts[@]}"; do
    grep -qF -- "$text" "$work/err" || fail "no '$text' in: $(head -c 600 "$work/err" | cat -v)"
  done
}

# A signal to the program stalled on its output (pid in $work/pid), which the reader
# reports full: it ends within half a second with the signal's status and the verdict.
signal_stalled() {
  local signal=$1 i pid
  for ((i = 0; i < 100; i++)); do
    [[ -e $work/full ]] && break
    sleep 0.05
  done
  [[ -e $work/full ]] || fail "the reader's pipe never filled"
  pid=$(<"$work/pid")
  [[ -e /proc/$pid ]] || fail "the program ended before the signal: $(cat "$work/err")"
  local since
  since=$(now_ms)
  kill -s "$signal" "$pid"
  for ((i = 0; i < 500; i++)); do
    [[ -s $work/status ]] && break
    sleep 0.01
  done
  took=$(($(now_ms) - since))
  [[ -s $work/status ]] || fail "SIG$signal did not end it within 5 s"
  status=$(<"$work/status")
  ((took <= 500)) || fail "SIG$signal took $took ms to end it"
  [[ $status == "${signalled[$signal]}" ]] || fail "SIG$signal ended it with $status"
  grep -q '^byte order: ' "$work/err" || fail "no verdict after SIG$signal: $(cat "$work/err")"
}

# A reader that takes nothing: its pipe cut to one page (F_SETPIPE_SZ), smaller than a
# cycle, which is written in one piece; $work/full once what waits in it (FIONREAD) has
# stopped growing, so that the writer is blocked in its write.
stalled_reader() {
  exec perl -e 'my $f = shift; fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!\n";
    my ($last, $same) = (0, 0);
    for (;;) { my $n = pack("i", 0); ioctl(STDIN, 0x541B, $n) or die "FIONREAD: $!\n";
      $n = unpack("i", $n); $same = $n > 0 && $n == $last ? $same + 1 : 0; $last = $n;
      last if $same == 6; select(undef, undef, undef, 0.05) }
    open(my $t, ">", $f); close $t; sleep 600' "$work/full"
}

case_stalled_pipe() {
  local signal=$1
  { unignored "$program" --cycles 100 2>"$work/err" &
    echo $! >"$work/pid"; wait $!; echo $? >"$work/status"; } | stalled_reader &
  pids+=($!)
  signal_stalled "$signal"
}

case_stalled_fifo() {
  local signal=$1
  mkfifo "$work/fifo"
  stalled_reader <"$work/fifo" &
  pids+=($!)
  { unignored "$program" --cycles 100 --record "$work/fifo" 2>"$work/err" </dev/null &
    echo $! >"$work/pid"; wait $!; echo $? >"$work/status"; } &
  signal_stalled "$signal"
}

# On screen, the same stall: Ctrl-C or a signal gives the terminal back at once, in its
# modes, with the verdict after it.
case_stalled_fifo_screen() {
  local how=$1
  . "$(dirname "$0")/../e2e/lib.sh"
  . "$(dirname "$0")/../e2e/watch.sh"
  trap '[[ $BASHPID != "$$" ]] || { e2e_cleanup; rm -rf "$E2E_DIR"; cleanup; }' EXIT
  mkfifo "$work/fifo"
  stalled_reader <"$work/fifo" &
  pids+=($!)
  e2e_start
  program="$program --record $work/fifo"
  e2e_launch
  e2e_reach_scan
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -e $work/full ]] && break
    sleep 0.05
  done
  [[ -e $work/full ]] || fail "the reader's pipe never filled"
  e2e_expect_alive "before the signal"
  if [[ $how == ctrl-c ]]; then
    e2e_type C-c
    how=INT
  else
    kill -s "$how" "$E2E_PID"
  fi
  e2e_wait_gone 5
  took=$E2E_TOOK
  ((took <= 500)) || fail "it took $took ms to end"
  e2e_expect_ending "${signalled[$how]}"
  e2e_wait_for '^byte order: ' 5
}

# A FIFO nobody reads yet: the open waits, and a signal still ends it at once.
case_fifo_without_reader() {
  local signal=$1 pid since
  mkfifo "$work/fifo"
  unignored "$program" --cycles 2 --record "$work/fifo" 2>"$work/err" </dev/null &
  pid=$!
  sleep 0.5
  [[ -e /proc/$pid ]] || fail "it did not wait for a reader: $(cat "$work/err")"
  since=$(now_ms)
  kill -s "$signal" "$pid"
  ended "$pid" "$since"
  ((took <= 500)) || fail "SIG$signal took $took ms to end it"
  [[ $status == "${signalled[$signal]}" ]] || fail "SIG$signal ended it with $status"
}

# A FIFO whose reader comes a second later gets every cycle; one whose reader is there
# gets them too.
case_fifo_with_reader() {
  local when
  for when in at-once late; do
    rm -f "$work/fifo" "$work/got"
    mkfifo "$work/fifo"
    if [[ $when == at-once ]]; then
      cat "$work/fifo" >"$work/got" &
      "$program" --cycles 2 --record "$work/fifo" 2>"$work/err" </dev/null || fail "$when: $(cat "$work/err")"
    else
      "$program" --cycles 2 --record "$work/fifo" 2>"$work/err" </dev/null &
      local pid=$!
      sleep 1
      cat "$work/fifo" >"$work/got"
      wait "$pid" || fail "$when: $(cat "$work/err")"
    fi
    wait
    [[ $(wc -l <"$work/got") == 193 ]] || fail "$when: the reader got $(wc -l <"$work/got") lines"
  done
}

# --append to anything but a sound recording written as the writer writes it: refused at
# once (status 2), the file untouched, one line saying the last good line and what to do.
case_append_broken() {
  recorded "$work/card.csv"
  local size
  size=$(stat -c %s "$work/card.csv")
  head -c $((size - 20)) "$work/card.csv" >"$work/in-row.csv"
  head -n 150 "$work/card.csv" >"$work/in-cycle.csv"
  head -c $((size - 2)) "$work/card.csv" >"$work/no-line-end.csv"
  { head -n 1 "$work/card.csv"; printf 'hello, world\r\n'; } >"$work/garbage.csv"
  { head -n 97 "$work/card.csv"; printf 'garbage\r\n'; tail -n +98 "$work/card.csv"; } >"$work/middle.csv"
  sed 's/\r$//' "$work/card.csv" >"$work/lf.csv"
  cp "$(dirname "$0")/older.csv" "$work/older.csv"
  { printf '\xEF\xBB\xBF'; cat "$work/card.csv"; } >"$work/bom.csv"
  { printf 'time,cycle,range\r\n'; tail -n +2 "$work/card.csv"; } >"$work/header.csv"
  # name: what the line must say
  local -A says=(
    [header]="(line 1: wrong header; a recording begins with $(head -n 1 "$work/card.csv" | tr -d '\r'));"
    [in-row]="first 97 lines"
    [in-cycle]="first 97 lines"
    [no-line-end]="first 97 lines"
    [garbage]="line 2"
    [middle]="line 98"
    [lf]="CR LF"
    [bom]="byte-order mark"
    [older]="older format"
  )
  local name
  for name in "${!says[@]}"; do
    cp "$work/$name.csv" "$work/before.csv"
    refused 2 "$work/$name.csv" "${says[$name]}" -- \
      "$program" --cycles 1 --append --record "$work/$name.csv"
    cmp -s "$work/before.csv" "$work/$name.csv" || fail "$name: the file was changed"
  done
  # The sound one takes a cycle more and still replays.
  "$program" --cycles 1 --append --record "$work/card.csv" 2>"$work/err" || fail "sound: $(cat "$work/err")"
  [[ $(wc -l <"$work/card.csv") == 289 ]] || fail "sound: not one cycle more"
  "$program" --replay "$work/card.csv" --cycles 1 --summary-only 2>/dev/null || fail "sound: no longer replays"
}

# A signal while --append reads a long recording through (12000 cycles, 140 MB, a second
# or more to read; each cycle after the first two a run of its own, as its time repeats)
# ends the run within half a second, the file untouched.
case_append_signalled() {
  local signal=$1 column pid since
  recorded "$work/card.csv"
  column=$(head -n 1 "$work/card.csv" | tr ',' '\n' | grep -n '^scan_cycle$' | cut -d: -f1)
  tail -n +98 "$work/card.csv" >"$work/cycle"
  { cat "$work/card.csv"
    awk -F, -v OFS=, -v column="$column" 'NR == FNR { row[FNR] = $0; next }
      END { for (c = 3; c <= 12000; c++) for (i = 1; i <= 96; i++) { $0 = row[i]; $2 = $2 c; $column = 1; print } }' \
      "$work/cycle" /dev/null; } >"$work/long.csv"
  local before
  before=$(md5sum <"$work/long.csv")
  unignored "$program" --cycles 1 --append --record "$work/long.csv" 2>"$work/err" </dev/null &
  pid=$!
  sleep 0.2
  [[ -e /proc/$pid ]] || fail "it read the file through in 0.2 s: make the file longer"
  since=$(now_ms)
  kill -s "$signal" "$pid"
  ended "$pid" "$since"
  ((took <= 500)) || fail "SIG$signal took $took ms to end it"
  [[ $status == "${signalled[$signal]}" ]] || fail "SIG$signal ended it with $status: $(cat "$work/err")"
  [[ $(md5sum <"$work/long.csv") == "$before" ]] || fail "the file was changed"
}

# Two runs on one recording: one records, the other is refused at once (status 1), and the
# file is a recording with the first run's cycles added.
case_two_appenders() {
  recorded "$work/card.csv"
  "$program" --cycles 3 --append --record "$work/card.csv" 2>"$work/err.1" </dev/null &
  local one=$!
  "$program" --cycles 3 --append --record "$work/card.csv" 2>"$work/err.2" </dev/null &
  local two=$!
  wait "$one"
  local s1=$?
  wait "$two"
  local s2=$?
  [[ "$s1 $s2" == "0 1" || "$s1 $s2" == "1 0" ]] || fail "they ended with $s1 and $s2"
  local loser=$work/err.2
  [[ $s1 == 1 ]] && loser=$work/err.1
  clean_lines "$loser" 1
  grep -q "is being recorded to by another run" "$loser" || fail "the refusal said: $(cat "$loser")"
  [[ $(wc -l <"$work/card.csv") == 481 ]] || fail "$(wc -l <"$work/card.csv") lines, not 193 + 3 cycles"
  "$program" --replay "$work/card.csv" --cycles 1 --summary-only 2>"$work/err" ||
    fail "it no longer replays: $(cat "$work/err")"
  # While a run holds it, another is refused at once, before its first cycle.
  "$program" --cycles 3 --append --record "$work/card.csv" 2>/dev/null </dev/null &
  one=$!
  sleep 0.5
  local since
  since=$(now_ms)
  refused 1 "is being recorded to by another run" -- \
    "$program" --cycles 1 --append --record "$work/card.csv"
  (($(now_ms) - since < 500)) || fail "the second run was not refused at once"
  wait "$one" || fail "the first run failed"
  [[ $(wc -l <"$work/card.csv") == 769 ]] || fail "$(wc -l <"$work/card.csv") lines, not 193 + 6 cycles"
}

# A replay of what cannot be read: the system's reason, status 1.
case_replay_unreadable() {
  refused 1 "Is a directory" -- "$program" --replay "$work" --cycles 1
  recorded "$work/card.csv"
  chmod 000 "$work/card.csv"
  if ((EUID == 0)); then
    # Root reads any file: the refusal is a user's, as nobody.
    command -v setpriv >/dev/null || skip "setpriv is not installed (apt-get install util-linux)"
    chmod 0711 "$work"
    refused 1 "Permission denied" -- \
      setpriv --reuid=65534 --regid=65534 --clear-groups "$program" --replay "$work/card.csv" --cycles 1
  else
    refused 1 "Permission denied" -- "$program" --replay "$work/card.csv" --cycles 1
  fi
}

# A first write that fails (a file-size limit): the file the run made is removed, so the
# next run may use the name; with SIGXFSZ caught, the run ends by it, with the file removed
# too.
case_first_write_fails() {
  (
    ulimit -f 4
    trap '' XFSZ
    exec "$program" --cycles 2 --record "$work/limited.csv"
  ) </dev/null >"$work/out" 2>"$work/err"
  local got=$?
  [[ $got == 1 ]] || fail "ignoring SIGXFSZ: status $got: $(cat "$work/err")"
  grep -q "writing '$work/limited.csv' failed: File too large" "$work/err" || fail "it said: $(cat "$work/err")"
  [[ ! -e $work/limited.csv ]] || fail "ignoring SIGXFSZ: the file is left ($(wc -c <"$work/limited.csv") bytes)"
  (
    ulimit -f 4
    exec "$program" --cycles 2 --record "$work/limited.csv"
  ) </dev/null >"$work/out" 2>"$work/err"
  got=$?
  [[ $got == $((128 + 25)) ]] || fail "with SIGXFSZ: status $got: $(cat "$work/err")"
  [[ ! -e $work/limited.csv ]] || fail "with SIGXFSZ: the file is left ($(wc -c <"$work/limited.csv") bytes)"
  "$program" --cycles 1 --record "$work/limited.csv" 2>/dev/null || fail "the name is still taken"
}

# A symbolic link to a missing file is refused as one, and nothing is made at its end.
case_dangling_symlink() {
  ln -s "$work/missing.csv" "$work/link.csv"
  refused 1 "'$work/link.csv'" "a symbolic link to a missing file" -- \
    "$program" --cycles 1 --record "$work/link.csv"
  refused 1 "a symbolic link to a missing file" -- \
    "$program" --cycles 1 --append --record "$work/link.csv"
  [[ ! -e $work/missing.csv ]] || fail "a file was made through the link"
}

# A NUL byte in a recording is refused at its line; nothing after it is ignored.
case_nul_byte() {
  recorded "$work/card.csv"
  { head -n 1 "$work/card.csv"; sed -n 2p "$work/card.csv" | tr -d '\r\n'; printf '\0,EXTRA,FIELDS\r\n'; tail -n +3 "$work/card.csv"; } \
    >"$work/nul.csv"
  refused 2 "'$work/nul.csv' is not a recording: line 2" -- "$program" --replay "$work/nul.csv" --cycles 1
}

# Numbers beyond their field are refused naming it, not wrapped: seconds past ten digits
# (milliseconds past 64 bits would wrap), in both formats.
case_out_of_range() {
  recorded "$work/card.csv"
  cp "$(dirname "$0")/older.csv" "$work/older.csv"
  local seconds file column
  for file in card older; do
    column=$(head -n 1 "$work/$file.csv" | tr ',' '\n' | grep -n '^seconds$' | cut -d: -f1)
    [[ -n $column ]] || fail "no seconds column in $file.csv"
    for seconds in 12345678901.000 18446744073709551.616; do
      awk -F, -v OFS=, -v column="$column" -v seconds="$seconds" 'NR == 2 { $column = seconds } { print }' \
        "$work/$file.csv" >"$work/far.csv"
      refused 2 "line 2" "seconds" -- "$program" --replay "$work/far.csv" --cycles 1
    done
  done
}

# Control characters from outside (a field, a file name, an option value, the program's
# own name) are shown escaped, and the message stays one line.
case_control_characters() {
  recorded "$work/card.csv"
  sed $'2s/,±5V,/,\e[2J,/' "$work/card.csv" >"$work/field.csv"
  # A field, as each program that reads a recording refuses it.
  refused 2 'line 2' '"\x1b[2J"' -- "$program" --replay "$work/field.csv" --cycles 1
  refused 2 'line 2' '"\x1b[2J"' -- "$program" --cycles 1 --append --record "$work/field.csv"
  refused 2 'line 2' '"\x1b[2J"' -- "${program%-sim}-report" "$work/field.csv" -o "$work/page.html"
  refused 1 '\x1b]0;title\a.csv' -- "$program" --replay "$work/"$'\e]0;title\a.csv' --cycles 1
  refused 2 "'1\\n2'" -- "$program" --cycles $'1\n2'
  refused 2 '\r\x1b[2K' -- "$program" --range $'\r\e[2K'
  refused 2 '\x1b[31m' -- "$program" $'--\e[31m'
  cp "$work/card.csv" "$work/card.csv"$'\t'
  refused 2 "cannot record to '$work/card.csv\\t'" -- \
    "$program" --cycles 1 --record "$work/card.csv"$'\t'
  ln -s "$program" "$work/"$'sim\e[2J'
  refused 2 'sim\x1b[2J: ' -- "$work/"$'sim\e[2J' --bogus
}

# A name of 100,000 characters: the message is shortened in the name, and keeps the
# reason and the advice.
case_long_name() {
  local long nines
  long=$(head -c 100000 /dev/zero | tr '\0' a)
  nines=$(head -c 100000 /dev/zero | tr '\0' 9)
  refused 1 "File name too long; check the name" -- "$program" --cycles 1 --record "$work/$long"
  refused 1 "File name too long" -- "$program" --replay "$work/$long" --cycles 1
  refused 2 "is out of range" "try '" -- "$program" --cycles "$nines"
  refused 2 "unknown option" "try '" -- "$program" "--$long"
  refused 2 "unexpected argument" "try '" -- "$program" "$long"
}

# Options a replay cannot honour, since the recording decides them: a usage error.
case_replay_options() {
  recorded "$work/card.csv"
  local option
  for option in "--card-base 300" "--byte-order swapped" "--noise 0" "--seed 2" "--stuck-bit 3" \
    "--dead-channel 1" "--channel-tag"; do
    # shellcheck disable=SC2086
    refused 2 "${option%% *}" "--replay" "try '" -- \
      "$program" --replay "$work/card.csv" --cycles 1 $option
    # shellcheck disable=SC2086
    refused 2 "${option%% *}" "--replay" -- "$program" $option --replay "$work/card.csv"
  done
}

# A replay from a pipe that never ends: it reads the cycles it replays and no more, so it
# ends with them (a pipe's rows are kept to start again from, up to a limit, but it never
# gets there).
# An endless line too: no row is longer than a few hundred bytes, so reading stops there.
case_endless_pipe() {
  recorded "$work/card.csv"
  # Whole cycles for ever, each a run of its own (its run_id numbered on), as its time repeats.
  # The replay takes one cycle and ends in a second or so; the timeout only tells a reader
  # that keeps reading the pipe from one that stops at what it replays.
  tail -n +2 "$work/card.csv" | head -n 96 >"$work/cycle"
  local column
  column=$(head -n 1 "$work/card.csv" | tr ',' '\n' | grep -n '^scan_cycle$' | cut -d: -f1)
  [[ -n $column ]] || fail "no scan_cycle column in $(head -n 1 "$work/card.csv")"
  { head -n 1 "$work/card.csv"
    awk -F, -v OFS=, -v column="$column" 'NR == FNR { row[FNR] = $0; next }
      END { for (c = 1; ; c++) for (i = 1; i <= 96; i++) { $0 = row[i]; $2 = $2 c; $column = 1; print } }' \
      "$work/cycle" /dev/null; } 2>/dev/null |
    timeout -s KILL 80 "$program" --replay /dev/stdin --cycles 1 --summary-only >"$work/out" 2>"$work/err"
  local got=${PIPESTATUS[1]}
  [[ $got == 0 ]] || fail "it ended with $got: $(head -c 600 "$work/err")"
  grep -q "^card at 200: .*(1 cycle)" "$work/err" || fail "it said: $(cat "$work/err")"
  # Bytes that never end a line are refused once past the longest row.
  refused 2 "'/dev/zero' is not a recording: line 1: too long for a row" -- \
    timeout -s KILL 10 "$program" --replay /dev/zero --cycles 1
}

# --- what the host's file system, or another program, does to a recording under way ----

# Root only: a file system of its own (a small tmpfs) to fill; skipped saying why elsewhere.
small_disk() {
  ((EUID == 0)) || skip "mounting a small tmpfs to fill needs root"
  mkdir -p "$work/disk"
  mount -t tmpfs -o "size=$1" none "$work/disk" 2>/dev/null || skip "this host cannot mount a tmpfs"
  trap '[[ $BASHPID != "$$" ]] || { umount -l "$work/disk" 2>/dev/null; cleanup; }' EXIT
}

# A sync that fails (the disk's writeback, as strace's fault injection gives it): status 1
# and one line saying the recording may not be on disk and which cycles it should hold,
# never the verdict alone with status 0; for a new file and for --append.
case_sync_fails() {
  command -v strace >/dev/null || skip "strace is not installed (apt-get install strace)"
  strace -f -o /dev/null true 2>/dev/null || skip "this host does not let strace trace a process"
  # The leak checker of a sanitizer build cannot work under a tracer.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
  # A new file is synced before it takes its name with its first cycle (the first sync),
  # and at the end (the second).
  strace -f -o /dev/null -e inject=fsync:error=EIO:when=2 "$program" --cycles 2 --record \
    "$work/new.csv" </dev/null >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == 1 ]] || fail "new file: status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "may not be on disk" "$work/err" && grep -qF "cycles 1 to 2" "$work/err" ||
    fail "new file: it said: $(cat "$work/err")"
  strace -f -o /dev/null -e inject=fsync:error=EIO:when=1 "$program" --cycles 2 --record \
    "$work/first.csv" </dev/null >/dev/null 2>"$work/err"
  got=$?
  [[ $got == 1 ]] || fail "first sync: status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "syncing '$work/first.csv' after its first cycle failed: Input/output error; nothing was recorded" \
    "$work/err" || fail "first sync: it said: $(cat "$work/err")"
  [[ ! -e $work/first.csv ]] || fail "first sync: a file was left under the name"
  recorded "$work/card.csv"
  strace -f -o /dev/null -e inject=fsync:error=EIO "$program" --cycles 1 --append --record \
    "$work/card.csv" </dev/null >/dev/null 2>"$work/err"
  got=$?
  [[ $got == 1 ]] || fail "--append: status $got: $(cat "$work/err")"
  grep -qF "may not be on disk" "$work/err" &&
    grep -qF "its 2 cycles from before and this run's cycle 1" "$work/err" ||
    fail "--append: it said: $(cat "$work/err")"
}

# A close that fails (as on a network file system): the same. Only the recording's close
# fails (strace -P), not those of the libraries as they load; a recording added to, as a
# new one is opened through its folder, without its name.
case_close_fails() {
  command -v strace >/dev/null || skip "strace is not installed (apt-get install strace)"
  strace -f -o /dev/null true 2>/dev/null || skip "this host does not let strace trace a process"
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # as for the sync
  recorded "$work/card.csv"
  strace -f -o /dev/null -P "$work/card.csv" -e inject=close:error=EIO "$program" --cycles 1 \
    --append --record "$work/card.csv" </dev/null >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == 1 ]] || fail "status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "closing '$work/card.csv' failed: Input/output error; the recording may not be on disk" \
    "$work/err" || fail "it said: $(cat "$work/err")"
}

# Another program changes the recording while a run writes it: the run says so (one line,
# what happened and what to do), goes on to its end, and ends with status 1. Each way: the
# file deleted, its folder removed, another file renamed over it, the file emptied, and a
# line added to it.
case_changed() {
  local how=$1 dir=$work/dir i
  mkdir "$dir"
  "$program" --cycles 4 --record "$dir/card.csv" </dev/null >/dev/null 2>"$work/err" &
  local pid=$!
  for ((i = 0; i < 100; i++)); do
    [[ $(wc -l <"$dir/card.csv" 2>/dev/null) -ge 97 ]] && break
    sleep 0.05
  done
  ((i < 100)) || fail "the first cycle was never written"
  local says
  case $how in
  deleted) rm "$dir/card.csv"; says="was deleted" ;;
  folder) rm -r "$dir"; says="was deleted" ;;
  renamed) echo other >"$work/other"; mv "$work/other" "$dir/card.csv"; says="another file took its name" ;;
  emptied) truncate -s 0 "$dir/card.csv"; says="was cut" ;;
  added) echo "hello" >>"$dir/card.csv"; says="was written to by another program" ;;
  esac
  wait "$pid"
  local got=$?
  [[ $got == 1 ]] || fail "$how: status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "$says" "$work/err" || fail "$how: it said: $(cat "$work/err")"
  grep -qF "record again" "$work/err" || fail "$how: no advice in: $(cat "$work/err")"
}

# A file-size limit (ulimit -f) after the first cycle: the run ends by SIGXFSZ, saying so,
# and the verdict counts the one cycle the file holds.
case_size_limit() {
  (
    ulimit -f 16
    exec "$program" --cycles 3 --record "$work/limited.csv"
  ) </dev/null >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == $((128 + 25)) ]] || fail "status $got: $(cat "$work/err")"
  [[ $(wc -l <"$work/limited.csv") == 97 ]] || fail "$(wc -l <"$work/limited.csv") lines, not one cycle"
  grep -q "(1 cycle)" "$work/err" || fail "the verdict does not count 1 cycle: $(head -2 "$work/err")"
  grep -qF "file-size limit" "$work/err" || fail "no word of the limit: $(cat "$work/err")"
}

# A run killed (kill -9) at any moment of its first cycle, or just after, leaves no file or
# a file of whole cycles that replays and that --append adds to: never an empty file that
# every reader refuses and a new --record to its name too.
case_killed_before_first_cycle() {
  local ms lines
  for ms in 0 5 10 20 40 60 80 100 120 140 160 180 200 250 300 400; do
    rm -f "$work/card.csv"
    "$program" --cycles 3 --record "$work/card.csv" --quiet </dev/null >/dev/null 2>&1 &
    local pid=$!
    sleep "$(printf '0.%03d' "$ms")"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [[ -e $work/card.csv ]]; then
      lines=$(wc -l <"$work/card.csv")
      ((lines > 1 && (lines - 1) % 96 == 0)) || fail "killed after $ms ms: $lines lines, not whole cycles"
      "$program" --cycles 1 --record "$work/card.csv" --append --quiet </dev/null >/dev/null \
        2>"$work/err" || fail "killed after $ms ms: --append refused: $(cat "$work/err")"
    else
      "$program" --cycles 1 --record "$work/card.csv" --quiet </dev/null >/dev/null 2>"$work/err" ||
        fail "killed after $ms ms: a new --record refused: $(cat "$work/err")"
    fi
    "$program" --replay "$work/card.csv" --cycles 1 --summary-only >/dev/null 2>"$work/err" ||
      fail "killed after $ms ms: it does not replay: $(cat "$work/err")"
  done
}

# The signal a write meets at the last cycle (past the file-size limit; a reader gone)
# ends the run by that signal, as it does at any other cycle: --check never says 0 after a
# run that did not write all it said.
case_last_cycle_signal() {
  (
    ulimit -f 20
    exec "$program" --cycles 2 --record "$work/limited.csv" --check
  ) </dev/null >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == $((128 + 25)) ]] || fail "file-size limit: status $got: $(cat "$work/err")"
  [[ $(wc -l <"$work/limited.csv") == 97 ]] || fail "$(wc -l <"$work/limited.csv") lines, not one cycle"
  grep -qF "file-size limit" "$work/err" || fail "no word of the limit: $(cat "$work/err")"
  unignored "$program" --cycles 2 --check </dev/null 2>"$work/err" | head -c 100 >/dev/null
  got=${PIPESTATUS[0]}
  [[ $got == $((128 + 13)) ]] || fail "a reader gone: status $got: $(cat "$work/err")"
}

# Two runs that start in one second with one process id (each the first process of a PID
# namespace, as in a container started afresh) are told apart all the same: added to one
# recording, it replays both and draws as a page.
case_same_pid_same_second() {
  command -v unshare >/dev/null || skip "unshare is not installed (apt-get install util-linux)"
  unshare -pf --mount-proc true 2>/dev/null || skip "this host cannot make a PID namespace"
  local try ids
  for ((try = 0; try < 10; try++)); do
    rm -f "$work/card.csv"
    unshare -pf --mount-proc "$program" --cycles 1 --record "$work/card.csv" --quiet </dev/null &&
      unshare -pf --mount-proc "$program" --cycles 1 --record "$work/card.csv" --append --quiet \
        </dev/null || fail "a run failed"
    ids=$(tail -n +2 "$work/card.csv" | cut -d, -f2 | uniq)
    # The same second and process: what a run's id held before its random part.
    [[ $(cut -d- -f1,2 <<<"$ids" | uniq | wc -l) == 1 ]] && break
  done
  # A loaded machine may keep the two in different seconds: they must be told apart all
  # the same, which the checks below hold to either way.
  [[ $(wc -l <<<"$ids") == 2 ]] || fail "the two runs share one id: $ids"
  "$program" --replay "$work/card.csv" --cycles 2 --summary-only 2>"$work/err" ||
    fail "the recording does not replay: $(cat "$work/err")"
}

# A file that refuses to be cut back after a write cut short (past the file-size limit,
# SIGXFSZ ignored; the cut failed by strace's fault injection): the message says its last
# row is cut short and why, not that it is a pipe.
case_cut_back_fails() {
  command -v strace >/dev/null || skip "strace is not installed (apt-get install strace)"
  strace -f -o /dev/null true 2>/dev/null || skip "this host does not let strace trace a process"
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # as for the sync
  (
    trap '' XFSZ
    ulimit -f 16
    exec strace -f -o /dev/null -e inject=ftruncate:error=EIO "$program" --cycles 3 \
      --record "$work/limited.csv"
  ) </dev/null >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == 1 ]] || fail "status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "the last whole cycle it holds is cycle 1, and its last row is cut short (it could not be cut back: Input/output error)" \
    "$work/err" || fail "it said: $(cat "$work/err")"
}

# Standard output a file on a disk that fills: cut back to whole cycles as --record is, so
# that it replays; the message names its last whole cycle.
case_output_fills() {
  small_disk 48k
  "$program" --cycles 8 </dev/null >"$work/disk/out.csv" 2>"$work/err"
  local got=$?
  [[ $got == 1 ]] || fail "status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  local lines cycles
  lines=$(wc -l <"$work/disk/out.csv")
  cycles=$(((lines - 1) / 96))
  (((lines - 1) % 96 == 0 && cycles > 0)) || fail "$lines lines, not whole cycles"
  grep -qF "the last whole cycle it holds is cycle $cycles" "$work/err" || fail "it said: $(cat "$work/err")"
  "$program" --replay "$work/disk/out.csv" --cycles 1 --summary-only 2>"$work/err" ||
    fail "it does not replay: $(cat "$work/err")"
  # Added to (>>), a file keeps what it held before the run.
  rm "$work/disk/out.csv"
  printf 'kept\n' >"$work/disk/log"
  "$program" --cycles 8 </dev/null >>"$work/disk/log" 2>"$work/err"
  [[ $? == 1 ]] || fail ">>: $(cat "$work/err")"
  [[ $(head -n 1 "$work/disk/log") == kept ]] || fail ">>: what the file held is gone"
  (($(wc -l <"$work/disk/log") % 96 == 2)) || fail ">>: $(wc -l <"$work/disk/log") lines, not whole cycles after it"
}

# Standard output a pipe whose reader goes away in the middle of a cycle (SIGPIPE ignored):
# a pipe cannot be cut back, so the message says its last row is cut. A pipe that took the
# header and none of the cycle has no row cut.
case_output_pipe_cut() {
  { trap '' PIPE; "$program" --cycles 3 2>"$work/err"; echo $? >"$work/status"; } </dev/null |
    perl -e 'fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!\n"; my $n = 0;
      while ($n < 6000) { my $r = sysread(STDIN, my $b, 6000 - $n); last unless $r; $n += $r }'
  local got
  got=$(<"$work/status")
  [[ $got == 1 ]] || fail "status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "last row is cut" "$work/err" || fail "it said: $(cat "$work/err")"
  # A FIFO filled but for the header's room, by a reader that also holds it open to write:
  # once the header fills it, the reader goes, and the cycle's first write fails.
  recorded "$work/card.csv"
  mkfifo "$work/fifo"
  perl -e 'my ($fifo, $room, $ready, $full) = @ARGV;
    open(my $f, "+<", $fifo) or die "$fifo: $!\n";
    fcntl($f, 1031, 4096) or die "F_SETPIPE_SZ: $!\n";
    my $size = fcntl($f, 1032, 0) or die "F_GETPIPE_SZ: $!\n";
    syswrite($f, "x" x ($size - $room)) == $size - $room or die "filling: $!\n";
    open(my $r, ">", $ready) or die "$ready: $!\n";
    for (1 .. 500) {
      my $held = pack("i", 0);
      ioctl($f, 0x541B, $held) or die "FIONREAD: $!\n";
      if (unpack("i", $held) == $size) { open(my $m, ">", $full) or die "$full: $!\n"; last }
      select(undef, undef, undef, 0.01);
    }' "$work/fifo" "$(head -n 1 "$work/card.csv" | wc -c)" "$work/ready" "$work/full" &
  pids+=($!)
  local i
  for ((i = 0; i < 500; i++)); do
    [[ -e $work/ready ]] && break
    sleep 0.01
  done
  [[ -e $work/ready ]] || fail "the FIFO was not filled"
  (
    trap '' PIPE
    exec "$program" --cycles 2 --record "$work/fifo"
  ) </dev/null >/dev/null 2>"$work/err"
  got=$?
  [[ -e $work/full ]] || fail "the header did not fill the FIFO: $(cat "$work/err")"
  [[ $got == 1 ]] || fail "the FIFO: status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "Broken pipe; it holds no whole cycle" "$work/err" || fail "the FIFO: it said: $(cat "$work/err")"
  ! grep -qF "cut" "$work/err" || fail "the FIFO: no row was cut, yet it said: $(cat "$work/err")"
}

# --append whose first write fails partway (a file-size limit, SIGXFSZ ignored): the file
# is as it was, with its two cycles, and the message says so.
case_append_write_fails() {
  recorded "$work/card.csv"
  cp "$work/card.csv" "$work/before.csv"
  local kb=$((($(stat -c %s "$work/card.csv") + 4096) / 1024))
  (
    ulimit -f "$kb"
    trap '' XFSZ
    exec "$program" --cycles 2 --append --record "$work/card.csv"
  ) </dev/null >/dev/null 2>"$work/err"
  local got=$?
  [[ $got == 1 ]] || fail "status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  cmp -s "$work/before.csv" "$work/card.csv" || fail "the file was changed"
  grep -qF "as it was before this run, with its 2 cycles" "$work/err" || fail "it said: $(cat "$work/err")"
}

# A write that fails, then the sync after it (a disk shut down mid-run, as strace's fault
# injection gives it): both said, and the cycles the file should hold are not claimed as
# on disk; never status 0.
case_write_then_sync_fails() {
  command -v strace >/dev/null || skip "strace is not installed (apt-get install strace)"
  strace -f -o /dev/null true 2>/dev/null || skip "this host does not let strace trace a process"
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0  # as for the sync
  recorded "$work/card.csv"
  local kb=$((($(stat -c %s "$work/card.csv") + 14000) / 1024)) got
  (
    ulimit -f "$kb"
    trap '' XFSZ
    exec strace -f -o /dev/null -e inject=fsync:error=EIO "$program" --cycles 3 --append \
      --record "$work/card.csv" --check
  ) </dev/null >/dev/null 2>"$work/err"
  got=$?
  [[ $got == 1 ]] || fail "status $got: $(cat "$work/err")"
  clean_lines "$work/err" 1
  grep -qF "writing '$work/card.csv' failed: File too large; it holds its 2 cycles from before and this run's cycle 1; syncing it failed too (Input/output error), so the disk may hold less" \
    "$work/err" || fail "it said: $(cat "$work/err")"
}

# A header alone is a recording not yet begun, as an empty file is: --append adds to it,
# for a card with a label or without one.
case_append_header_only() {
  recorded "$work/card.csv"
  local label
  for label in "" SN-1004; do
    head -n 1 "$work/card.csv" >"$work/header.csv"
    "$program" --cycles 1 ${label:+--label "$label"} --append --record "$work/header.csv" \
      </dev/null >/dev/null 2>"$work/err" || fail "'$label': refused: $(cat "$work/err")"
    [[ $(wc -l <"$work/header.csv") == 97 ]] ||
      fail "'$label': $(wc -l <"$work/header.csv") lines, not a header and a cycle"
    [[ $(tail -n 1 "$work/header.csv") == *",$label"$'\r' ]] || fail "'$label': its rows name another card"
    "$program" --replay "$work/header.csv" --cycles 1 --summary-only 2>/dev/null ||
      fail "'$label': it does not replay"
  done
}

# One card a recording: a run at another base is refused, the file untouched.
case_append_other_base() {
  recorded "$work/card.csv"
  cp "$work/card.csv" "$work/before.csv"
  refused 2 "'$work/card.csv'" "card at 200" "to a new file" -- \
    "$program" --cycles 1 --base 300 --append --record "$work/card.csv"
  cmp -s "$work/before.csv" "$work/card.csv" || fail "the file was changed"
}

# A page its owner made read-only is refused as the shell's > refuses it, and kept.
case_page_read_only() {
  local report=${program%-sim}-report
  recorded "$work/card.csv"
  "$report" "$work/card.csv" -o "$work/page.html" 2>/dev/null || fail "no page"
  # A page replaced keeps its permissions, as the shell's > leaves them.
  chmod 0604 "$work/page.html"
  "$report" "$work/card.csv" -o "$work/page.html" 2>/dev/null || fail "no page the second time"
  [[ $(stat -c %a "$work/page.html") == 604 ]] || fail "the replaced page is $(stat -c %a "$work/page.html")"
  chmod 0400 "$work/page.html"
  cp -p "$work/page.html" "$work/before.html"
  local as=()
  if ((EUID == 0)); then
    command -v setpriv >/dev/null || skip "setpriv is not installed (apt-get install util-linux)"
    chown 65534:65534 "$work" "$work/page.html" "$work/card.csv"
    chmod 0755 "$work"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  refused 1 "'$work/page.html'" "Permission denied" -- "${as[@]}" "$report" "$work/card.csv" -o "$work/page.html"
  cmp -s "$work/before.html" "$work/page.html" || fail "the page was replaced"
  [[ $(stat -c %a "$work/page.html") == 400 ]] || fail "the page is now $(stat -c %a "$work/page.html")"
}

# A page on a full disk: the advice is to make room, not to check the name.
case_page_disk_full() {
  small_disk 16k
  local report=${program%-sim}-report
  recorded "$work/card.csv"
  refused 1 "No space left on device" "free some space" -- "$report" "$work/card.csv" -o "$work/disk/page.html"
}

# --- what the reader refuses across rows, and how it says so --------------------------

# A recording changed by hand or joined wrongly is refused at the line where it goes wrong,
# saying what the file is and what to do; a time of day a millisecond off (a tool's
# rounding) is read.
case_run_checks() {
  recorded "$work/card.csv"
  local last
  last=$(wc -l <"$work/card.csv")
  edit() { awk -F, -v OFS=, -v RS='\r\n' -v ORS='\r\n' -v last="$last" "$1" "$work/card.csv" >"$work/$2.csv"; }
  edit 'NR >= 98 { $14 = "0x300" } { print }' base
  edit 'NR == 150 { $3 = "0.000" } { print }' back
  edit 'NR == last { $3 = sprintf("%.3f", $3 + 0.002) } { print }' late
  edit 'NR == last { $3 = sprintf("%.3f", $3 + 0.001) } { print }' rounded
  cat "$work/card.csv" "$work/card.csv" >"$work/joined.csv"
  head -c -30 "$work/card.csv" >"$work/cut.csv"
  { head -n 1 "$work/card.csv"; printf 'garbage\r\n'; } >"$work/garbage.csv"
  { printf 'time,cycle,range\r\n'; tail -n +2 "$work/card.csv"; } >"$work/header.csv"
  # name: the texts the one line must hold
  local -A says=(
    [header]="line 1: wrong header; a recording begins with $(head -n 1 "$work/card.csv" | tr -d '\r')"
    [base]="line 98: the base goes from 200 to 300 within run|a file of its own"
    [back]="line 150: seconds run back within run|sorted or joined by hand"
    [late]="line $last: time_utc|is not the start of run|plus its seconds|the file was edited"
    [joined]="line $((last + 1)): a second header|tail -n +2"
    [cut]="line $last: 12 fields, a reading has 17: the file ends there, inside a row|the 1 whole cycle before it is a recording: keep it (head -n 97)"
    [garbage]="line 2: 1 field, a reading has 17"
  )
  local name texts
  for name in "${!says[@]}"; do
    IFS='|' read -ra texts <<<"${says[$name]}"
    # The page reads the whole file before it writes (a replay reads on as it scans).
    refused 2 "'$work/$name.csv' is not a recording" "${texts[@]}" -- \
      "${program%-sim}-report" "$work/$name.csv" -o "$work/page.html"
  done
  "$program" --replay "$work/rounded.csv" --cycles 1 --summary-only 2>"$work/err" ||
    fail "a millisecond off is refused: $(cat "$work/err")"
}

"case_${case//-/_}" "$@"
echo "ok ($case $*${took:+: ended in $took ms})"
