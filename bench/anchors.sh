#!/usr/bin/env bash
# Each of the program's costs beside its anchor, measured in the same run on the same
# machine: the page of a recording beside `wc -l` and `cat` of the same file and, where
# they are installed as Node packages (@duckdb/node-api, nodejs-polars), beside DuckDB and
# polars computing each channel's lowest, highest and median volts from it, on every core
# and on two (taskset -c 0,1); the start-up to the dialogue's prompt beside `tput clear`;
# and the bytes from the start to the first whole scan screen.
#   bench/anchors.sh BUILD RECORDING [NODE_MODULES_DIR]
set -euo pipefail
build=$1 recording=$2 modules=${3:-}
runs=${RUNS:-3}
report=$build/kestrawl-diag-report sim=$build/kestrawl-diag-sim
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# The median of `runs` runs of a command: wall seconds and peak memory.
measure() {
  local name=$1
  shift
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$out/t" "$@" >/dev/null 2>&1 || { echo "$name: failed" >&2; return 1; }
    cat "$out/t"
  done | sort -n | awk -v name="$name" -v n="$runs" \
    '{ w[NR] = $1; m[NR] = $2 } END { i = int((n + 1) / 2); printf "  %-44s %7.3f s wall, peak %6.1f MB\n", name, w[i], m[i] / 1024 }'
}

echo "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')), $(du -m "$recording" | cut -f1) MB: $recording"
for cores in all 0,1 0; do
  if [[ $cores == all ]]; then pin=(); echo "on every core:"; else pin=(taskset -c "$cores"); echo "on cores $cores:"; fi
  measure "wc -l FILE" "${pin[@]}" wc -l "$recording"
  measure "cat FILE > /dev/null" "${pin[@]}" cat "$recording"
  measure "kestrawl-diag-report FILE -o PAGE" "${pin[@]}" "$report" "$recording" -o "$out/page.html"
  if [[ -n $modules && -d $modules/@duckdb/node-api ]]; then
    cat >"$out/duckdb.mjs" <<JS
import { DuckDBInstance } from '$modules/@duckdb/node-api/lib/index.js';
const db = await DuckDBInstance.create(':memory:');
const c = await db.connect();
await c.runAndReadAll("select channel, byte_order, min(volts), max(volts), median(volts) from read_csv('$recording') group by all");
JS
    measure "DuckDB: each channel's min, max, median" "${pin[@]}" node "$out/duckdb.mjs"
  fi
  if [[ -n $modules && -d $modules/nodejs-polars ]]; then
    cat >"$out/polars.cjs" <<JS
const pl = require('$modules/nodejs-polars');
pl.scanCSV('$recording').groupBy(['channel', 'byte_order'])
  .agg(pl.col('volts').min().alias('lo'), pl.col('volts').max().alias('hi'), pl.col('volts').median().alias('med')).collect();
JS
    measure "polars: each channel's min, max, median" "${pin[@]}" node "$out/polars.cjs"
  fi
done

# In a pseudo-terminal of 80 x 50, xterm-256color: the start to the prompt beside tput clear
# (medians of 41), and the bytes of the dialogue, the introduction and the scan's first
# screen with the first cycle's rows (each phase ends when the output has been quiet).
python3 - "$sim" <<'PY'
import fcntl, os, pty, select, statistics, struct, sys, termios, time
sim = sys.argv[1]
def spawn(argv, rows=50):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(TERM='xterm-256color', LC_ALL='C.UTF-8')
        os.execv(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, 80, 0, 0))
    return pid, fd
def until(fd, text, seconds=2):
    data = b''
    while text not in data:
        if not select.select([fd], [], [], seconds)[0]: break
        try: data += os.read(fd, 65536)
        except OSError: break
    return data
def quiet(fd, seconds, first=None):
    data = b''
    while select.select([fd], [], [], first if first is not None and not data else seconds)[0]:
        try: data += os.read(fd, 65536)
        except OSError: break
    return data
def end(pid, fd):
    try: os.kill(pid, 9)
    except ProcessLookupError: pass
    os.waitpid(pid, 0); os.close(fd)
def timed(argv, text):
    start = time.perf_counter(); pid, fd = spawn(argv); until(fd, text)
    took = time.perf_counter() - start; end(pid, fd); return took
prompt, clear = [], []
for _ in range(41):
    prompt.append(timed([sim], b'ENTER for')); clear.append(timed(['/usr/bin/tput', 'clear'], b'\x1b[2J'))
p, c = statistics.median(prompt) * 1000, statistics.median(clear) * 1000
print('start-up in 80 x 50 (xterm-256color): to the prompt %.2f ms, tput clear %.2f ms: %.2f x' % (p, c, p / c))
for rows in (50, 24):
    pid, fd = spawn([sim], rows)
    os.kill(pid, 28)
    dialogue = len(quiet(fd, 0.3)); os.write(fd, b'\r')
    intro = len(quiet(fd, 0.3)); os.write(fd, b' ')
    # The menu at once, then, after the cycle's second, the first cycle's tables: a frame's
    # rows at a time on the full screen, in one update on the compact one.
    scan = len(quiet(fd, 0.5)) + len(quiet(fd, 0.5, first=2.0))
    end(pid, fd)
    print('first screens in 80 x %d: dialogue %d bytes, introduction %d, scan screen with the first cycle %d: %d to the first whole scan screen'
          % (rows, dialogue, intro, scan, dialogue + intro + scan))
PY
