#!/bin/sh
# Runs tools/install-deps.sh against stand-ins for id, dpkg-query, sudo and
# apt-get that record how they were called, in three set-ups: a user with sudo,
# a user without it, and everything already installed.
set -eu
script="$(cd "$(dirname "$0")/../.." && pwd)/tools/install-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# make_bin <folder> <all|none>: stand-ins; "all" reports every package installed.
make_bin() {
  mkdir -p "$1"
  cat >"$1/id" <<'S'
#!/bin/sh
echo 1000
S
  cat >"$1/dpkg-query" <<S
#!/bin/sh
echo "dpkg-query \$#" >>"$work/calls"
shift 2
for p in "\$@"; do
  if [ "$2" = all ]; then echo "\$p install ok installed"; fi
done
S
  cat >"$1/sudo" <<S
#!/bin/sh
echo "sudo \$*" >>"$work/calls"
# Like sudo's env_reset: the caller's environment stays behind.
exec env -u DEBIAN_FRONTEND "\$@"
S
  cat >"$1/apt-get" <<S
#!/bin/sh
echo "apt-get DEBIAN_FRONTEND=\${DEBIAN_FRONTEND:-unset} \$1" >>"$work/calls"
S
  # env must run the stand-in apt-get, so it goes through PATH like the real one.
  chmod +x "$1"/*
}

base="/usr/bin:/bin"
# 1. A user with sudo and missing packages.
make_bin "$work/with-sudo" none
: >"$work/calls"
PATH="$work/with-sudo:$base" sh "$script" >/dev/null 2>&1 || fail "with sudo: the script failed"
[ "$(grep -c '^dpkg-query' "$work/calls")" = 1 ] || fail "with sudo: dpkg-query was not called exactly once"
grep -q '^apt-get DEBIAN_FRONTEND=noninteractive install$' "$work/calls" ||
  fail "with sudo: apt-get install did not see DEBIAN_FRONTEND=noninteractive"
grep -q '^sudo env DEBIAN_FRONTEND=noninteractive apt-get install' "$work/calls" ||
  fail "with sudo: the install did not go through sudo env"

# 2. A user without sudo: nothing is run, the command to run is printed.
make_bin "$work/no-sudo" none
rm "$work/no-sudo/sudo"
: >"$work/calls"
if PATH="$work/no-sudo:$base" sh "$script" >"$work/out" 2>&1; then fail "without sudo: the script succeeded"; fi
grep -q "neither root nor sudo" "$work/out" || fail "without sudo: no explanation"
grep -q "apt-get install -y --no-install-recommends .*libpng-dev" "$work/out" || fail "without sudo: no command to run"
grep -q '^apt-get' "$work/calls" && fail "without sudo: apt-get ran"

# 3. Everything installed: one query, nothing else.
make_bin "$work/complete" all
: >"$work/calls"
PATH="$work/complete:$base" sh "$script" >"$work/out" 2>&1 || fail "complete: the script failed"
grep -q "all packages present" "$work/out" || fail "complete: not reported as complete"
[ "$(wc -l <"$work/calls")" = 1 ] || fail "complete: more than the one query ran"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; else exit 1; fi
