#!/usr/bin/env bash
# Runs the README's test command as a new user would, on a minimal Debian 12:
# makes one with mmdebstrap (minbase, plus git and ca-certificates), copies a
# clean clone of this checkout's HEAD into it and runs `bash .ci/run` there as
# root with CI=true; or, given one, COMMAND (a bash command line, run in the
# clone), say to build the benchmarks after the test command:
#   scripts/fresh-check.sh 'bash .ci/run && cmake -S . -B build-bench -G Ninja && cmake --build build-bench' Needs root (for mmdebstrap, the mounts and chroot) and
# a few gigabytes in ${TMPDIR:-/tmp}. Prints the packages the install step
# added and the time the whole run took; exits with the run's status.
# Uncommitted changes are not part of the check: commit them first.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-check.sh: run it as root (it builds a system with mmdebstrap and enters it with chroot)" >&2
  exit 1
fi
if ! command -v mmdebstrap >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends mmdebstrap
fi

start=$(date +%s)
head=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "fresh-check.sh: uncommitted changes are left out; checking $head" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/fresh-check.XXXXXX")
root="$work/root"
mounted=()

# Unmounts innermost first, and removes the system only when nothing of the
# host is mounted in it any more: a bound /dev must never be deleted through.
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  if [ -d "$root" ] && findmnt -rn -o TARGET | grep -q "^$root"; then
    echo "fresh-check.sh: mounts are left under $root; remove $work by hand after unmounting them" >&2
    return
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The host's Debian sources and its network settings for apt (Acquire::) reach
# the new system, so it downloads from the same mirror the host does.
mirrors=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$f" ] && grep -qi debian "$f" && mirrors+=("$f")
done
aptopts=()
for f in /etc/apt/apt.conf.d/*; do
  [ -f "$f" ] && grep -q '^[[:space:]]*Acquire::' "$f" && ! grep -q 'Invoke' "$f" && aptopts+=(--aptopt="$f")
done

mmdebstrap --variant=minbase --include=git,ca-certificates "${aptopts[@]}" \
  bookworm "$root" "${mirrors[@]}"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | sort >"$work/before.txt"

bind() {
  mount "$@"
  mounted+=("${*: -1}")
}
bind -t proc proc "$root/proc"
bind -t sysfs sysfs "$root/sys"
bind --bind /dev "$root/dev"
bind --bind /dev/pts "$root/dev/pts"
bind -t tmpfs -o mode=1777 shm "$root/dev/shm"

git clone -q --no-hardlinks --no-checkout . "$root/src"
git -C "$root/src" checkout -q --detach "$head"

status=0
chroot "$root" /usr/bin/env -i HOME=/root CI=true \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c "cd /src && ${1:-bash .ci/run}" </dev/null || status=$?

dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | sort >"$work/after.txt"
added=$(comm -13 "$work/before.txt" "$work/after.txt")
echo "== fresh-check: the install step added $(printf '%s\n' "$added" | grep -c .) packages:"
printf '%s\n' "$added" | paste -sd' ' | fold -s -w 100
echo "== fresh-check: $head exited $status after $(($(date +%s) - start)) s"
exit "$status"
