# Five simulated cards recorded for the page's tests, sourced by them: a sound card at 200,
# one in the other byte order at 300, a stuck data line at 280, a dead channel at 340 and
# two dead channels at 3E0, three cycles each, as $work/NAME.csv. Needs $sim, $work, fail.
five_cards() {
  card sound 200 &
  card swapped 300 --byte-order swapped &
  card stuck 280 --stuck-bit 9 &
  card dead 340 --dead-channel 7 &
  card dead2 3E0 --dead-channel 7 --dead-channel 30 &
  local job
  for job in $(jobs -p); do wait "$job" || exit 1; done
}

card() {
  local name=$1 base=$2
  shift 2
  "$sim" --cycles 3 --base "$base" --card-base "$base" --record "$work/$name.csv" "$@" \
    2>/dev/null || fail "$name: the simulator failed"
}
