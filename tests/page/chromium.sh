# Headless Chromium for the page's tests, sourced by them: `chrome ARGS...` runs it on a
# fresh profile, nothing of the machine's own, with every host name resolving to nothing,
# so that what the browser itself asks for (updates, accounts) never leaves the machine.
# Chromium's sandbox refuses to start as root, and only there is it turned off. The caller
# sets `work` (a directory for the profiles and the browser's log) and `name` (the test's,
# for the skip log) first.
skip() {
  echo "SKIP: $1"
  [[ -z ${KESTRAWL_SKIP_LOG:-} ]] || echo "$name skipped: $1" >>"$KESTRAWL_SKIP_LOG"
  exit 77
}
browser=$(command -v chromium) || skip "chromium is not installed (apt-get install chromium)"

chrome() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local args=(--headless --disable-gpu --disable-quic --no-first-run
    --disable-background-networking --disable-component-update --disable-sync
    --user-data-dir="$profile" --host-resolver-rules="MAP * ~NOTFOUND")
  ((EUID == 0)) && args+=(--no-sandbox)
  timeout 60 "$browser" "${args[@]}" "$@" 2>>"$work/chromium.err"
}
