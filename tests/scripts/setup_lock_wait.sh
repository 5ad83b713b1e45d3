#!/usr/bin/env bash
# scripts/setup waits while another install holds the package manager's lock,
# gives up with a clear message when the lock outlives the wait, and does not
# wait on other faults. A stand-in apt-get on PATH answers as apt does while a
# lock file of the test is held; nothing on the machine is installed or locked.
#
#   setup_lock_wait.sh PATH/TO/scripts/setup
set -euo pipefail
setup="$1"
work="$(mktemp -d)"
holder=""
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/bin"
# Every package is missing.
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
cat >"$work/bin/apt-get" <<STANDIN
#!/usr/bin/env bash
echo "\$1" >>"$work/calls"
if ! flock -n "$work/lock" true; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ -e "$work/broken" ]; then
  echo "E: Unable to locate package qt5-image-formats-plugins" >&2
  exit 100
fi
exit 0
STANDIN
chmod +x "$work/bin/"*

failures=0
fail() {
  echo "FAIL: $1" >&2
  sed 's/^/  setup: /' "$work/err" >&2
  failures=$((failures + 1))
}

# Holds the test's lock for $1 seconds in one background process.
hold_lock() {
  (exec 9>"$work/lock"; flock 9; exec sleep "$1") &
  holder=$!
  while flock -n "$work/lock" true; do sleep 0.05; done
}

release_lock() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=""
}

# Runs setup with a wait of $1 s; sets status, took (s) and calls.
run_setup() {
  rm -f "$work/calls"
  local start=$SECONDS
  status=0
  PATH="$work/bin:$PATH" LUMIVEX_SETUP_LOCK_WAIT="$1" LUMIVEX_SETUP_LOCK_POLL=0.2 \
    bash "$setup" >"$work/out" 2>"$work/err" </dev/null || status=$?
  took=$((SECONDS - start))
  calls="$(tr '\n' ' ' <"$work/calls" 2>/dev/null || true)"
}

# A lock released after 2 s: setup waits, says so, then installs.
hold_lock 2
run_setup 60
release_lock
[ "$status" -eq 0 ] || fail "a lock released after 2 s: exit $status, expected 0"
grep -q "waiting up to 60 s" "$work/err" || fail "a lock released after 2 s: no word of the wait"
[ "$took" -ge 1 ] || fail "a lock released after 2 s: setup returned after ${took} s"
case "$calls" in
  update\ update\ *install\ ) ;;
  *) fail "a lock released after 2 s: apt-get calls were '$calls', expected updates until free, then install" ;;
esac

# A lock held past the wait: a clear message and a non-zero exit, in time.
hold_lock 30
run_setup 1
release_lock
[ "$status" -ne 0 ] || fail "a lock held past the wait: exit 0"
grep -q "still holds the package manager's lock after 1 s" "$work/err" ||
  fail "a lock held past the wait: no clear message"
[ "$took" -le 10 ] || fail "a lock held past the wait: setup took ${took} s"
case "$calls" in
  *install*) fail "a lock held past the wait: install was tried" ;;
esac

# Any other fault: apt's own message and status, at once, without waiting.
touch "$work/broken"
run_setup 60
rm -f "$work/broken"
[ "$status" -eq 100 ] || fail "a missing package: exit $status, expected apt's 100"
grep -q "Unable to locate package" "$work/err" || fail "a missing package: apt's message not shown"
! grep -q "waiting" "$work/err" || fail "a missing package: setup waited"
[ "$took" -le 5 ] || fail "a missing package: setup took ${took} s"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "setup and the package manager's lock: 3 cases passed"
