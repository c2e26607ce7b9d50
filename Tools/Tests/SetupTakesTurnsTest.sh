#!/usr/bin/env bash
# Tools/setup.sh with a stand-in package system: apt-get, dpkg-query and sudo
# first on PATH, apt-get holding a lists lock of its own while it updates and
# failing as apt does ("Could not get lock", exit 100) when another holds it.
#   1. Two set-ups at once: the second waits for the first, says so, and both
#      succeed; the packages are installed once.
#   2. A lists lock held by another program: the set-up says it waits,
#      retries, and succeeds once the lock is free.
# Every wait ends at a deadline; nothing depends on how fast the machine is.
set -euo pipefail
setup=$(cd "$(dirname "$0")/.." && pwd)/setup.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/velka-setup-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $log"; cat "$log"; }
  done
  exit 1
}

mkdir -p "$work/bin" "$work/state"
export STAND_IN_STATE=$work/state
cat > "$work/bin/dpkg-query" <<'STANDIN'
#!/usr/bin/env bash
# dpkg-query -W -f=... <package>: installed when the state lists it.
package=${!#}
if grep -qx "$package" "$STAND_IN_STATE/installed" 2>/dev/null; then
  printf 'install ok installed'
else
  exit 1
fi
STANDIN
cat > "$work/bin/apt-get" <<'STANDIN'
#!/usr/bin/env bash
command=""
packages=()
for a in "$@"; do
  case $a in
    -o | -y | -qq | --no-install-recommends | DPkg::*) ;;
    update | install) command=$a ;;
    *) packages+=("$a") ;;
  esac
done
exec 8>> "$STAND_IN_STATE/lists.lock"
if ! flock -n 8; then
  echo "E: Could not get lock $STAND_IN_STATE/lists.lock. It is held by another process"
  exit 100
fi
case $command in
  update)
    echo "update $$" >> "$STAND_IN_STATE/calls"
    # Holds the lock until the test lets it go.
    touch "$STAND_IN_STATE/updating"
    for ((i = 0; i < 600; i++)); do
      [ -e "$STAND_IN_STATE/release" ] && break
      sleep 0.1
    done
    ;;
  install)
    echo "install ${packages[*]}" >> "$STAND_IN_STATE/calls"
    printf '%s\n' "${packages[@]}" >> "$STAND_IN_STATE/installed"
    ;;
esac
STANDIN
printf '#!/usr/bin/env bash\nexec "$@"\n' > "$work/bin/sudo"
chmod +x "$work/bin/"*
export PATH="$work/bin:$PATH"
export VELKA_SETUP_LOCK=$work/setup.lock VELKA_SETUP_WAIT_SECONDS=60 VELKA_SETUP_RETRY_SECONDS=0.1

# Waits (up to 60 s) until the command succeeds.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# 1. Two set-ups at once.
bash "$setup" > "$work/first.log" 2>&1 &
first=$!
wait_for test -e "$STAND_IN_STATE/updating" || fail "the first set-up did not start its update"
bash "$setup" > "$work/second.log" 2>&1 &
second=$!
waiting() { grep -q "setup: waiting for another set-up to finish with the package system ($VELKA_SETUP_LOCK)" "$work/second.log"; }
ended() { ! kill -0 "$second" 2> /dev/null; }
wait_for eval 'waiting || ended' || fail "the second set-up neither waited nor ended"
touch "$STAND_IN_STATE/release"
rc=0
wait "$first" || rc=$?
[ "$rc" -eq 0 ] || fail "the first set-up exited $rc"
rc=0
wait "$second" || rc=$?
[ "$rc" -eq 0 ] || fail "the second set-up exited $rc"
waiting || fail "the second set-up did not say that it waits"
[ "$(grep -c '^install ' "$STAND_IN_STATE/calls")" -eq 1 ] || fail "the packages were not installed exactly once: $(cat "$STAND_IN_STATE/calls")"
grep -qx libpulse0 "$STAND_IN_STATE/installed" || fail "the package list was not installed"

# 2. The lists lock held by another program.
: > "$STAND_IN_STATE/installed"
: > "$STAND_IN_STATE/calls"
rm -f "$STAND_IN_STATE/release" "$STAND_IN_STATE/updating"
flock "$STAND_IN_STATE/lists.lock" bash -c 'touch "$STAND_IN_STATE/held"; while [ ! -e "$STAND_IN_STATE/let-go" ]; do sleep 0.1; done' &
holder=$!
wait_for test -e "$STAND_IN_STATE/held" || fail "the other program did not take the lists lock"
touch "$STAND_IN_STATE/release" # the set-up's own update ends at once
bash "$setup" > "$work/busy.log" 2>&1 &
busy=$!
wait_for grep -q "setup: waiting for the package system, which another program is using (E: Could not get lock" "$work/busy.log" ||
  fail "the set-up did not say that it waits for the package system"
touch "$STAND_IN_STATE/let-go"
wait "$holder"
rc=0
wait "$busy" || rc=$?
[ "$rc" -eq 0 ] || fail "the set-up exited $rc once the lock was free"
grep -qx libpulse0 "$STAND_IN_STATE/installed" || fail "the set-up did not install after waiting"
echo "PASS"
