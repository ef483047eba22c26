#!/usr/bin/env bash
# Builds the Debian package and checks it as a machine's users get it: lintian,
# the AppStream metainfo and the desktop entry, an install with apt, the
# end-to-end test of the installed program by two normal users, and a removal
# and a purge that leave no file of the package. It installs and removes the
# package, so it runs as root, after the test build (scripts/test.sh) made the
# test program: package-check.sh [TEST_BUILD_FOLDER] (default build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
test_program=${1:-build-asan}/tests/e2e/tst_installed_package
package=orfa-beginner
users=(orfa-check-1 orfa-check-2)

fail() {
  echo "package-check.sh: $*" >&2
  exit 1
}
installed() {
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'
}

[ "$(id -u)" -eq 0 ] || fail "it installs a package: run it as root"
[ -x "$test_program" ] || fail "no $test_program: build the tests first (scripts/test.sh)"
if installed; then
  echo "== $package is installed already (an earlier check?): removing it first"
  apt-get purge -y -q "$package"
fi

echo "== building the package"
deb=$(scripts/package.sh build-deb | tail -n 1)
echo "$deb"
work=$(mktemp -d)
made_users=()
cleanup() {
  rm -rf "$work"
  for u in "${made_users[@]}"; do userdel "$u" 2>/dev/null || true; done
}
trap cleanup EXIT

echo "== lintian"
# As root here, which lintian advises against; it only reads the files.
lintian_status=0
lintian_output=$(lintian --fail-on error,warning --info --display-info "${deb%.deb}.changes" 2>&1) ||
  lintian_status=$?
grep -v '^running with root privileges' <<<"$lintian_output" || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors or warnings"

echo "== the package's files"
dpkg-deb -x "$deb" "$work/root"
if dpkg-deb -c "$deb" | grep -E 'tst_|bench|probe|fuzz' ; then
  fail "the package holds files of the tests, benchmarks or probes"
fi
for f in usr/bin/orfa-beginner usr/lib/orfa-beginner/orfa-beginner usr/lib/orfa-beginner/ORFA.EXE \
  usr/lib/orfa-beginner/orfa-note-preview.so usr/share/man/man1/orfa-beginner.1.gz \
  usr/share/icons/hicolor/scalable/apps/orfa-beginner.svg; do
  [ -e "$work/root/$f" ] || fail "the package has no /$f"
done
for size in 16 24 32 48 64 128 256; do
  icon=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/orfa-beginner.png
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "no ${size} px icon"
done
echo "== appstreamcli validate"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
echo "== desktop-file-validate"
desktop-file-validate "$work/root/usr/share/applications/orfa-beginner.desktop"
echo "desktop entry valid"

echo "== installing with apt"
apt-get install -y -q "$deb"
dpkg -L "$package" | sort >"$work/files"
[ -f /usr/share/mime/application/x-orfa-score.xml ] || fail "the score file type is not known"
grep -q '^application/x-orfa-score=.*orfa-beginner.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop entry does not open score files"

echo "== the installed program, run by two users"
for u in "${users[@]}"; do
  if ! id -u "$u" >/dev/null 2>&1; then
    useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin --user-group "$u"
    made_users+=("$u")
  fi
done
status=0
OB_PACKAGE_USERS="${users[*]}" ASAN_OPTIONS=detect_leaks=0 "$test_program" || status=$?

echo "== removing and purging"
apt-get remove -y -q "$package"
left=()
while IFS= read -r f; do
  # Folders other packages share (/usr/share/man/man1) stay; ours must go.
  if [ -d "$f" ] && [ ! -L "$f" ]; then
    case $f in *orfa-beginner*) left+=("$f") ;; esac
  elif [ -e "$f" ] || [ -L "$f" ]; then
    left+=("$f")
  fi
done <"$work/files"
# A package without configuration files is gone from apt's view once removed, so
# dpkg does the purge (which does nothing when nothing is left to purge).
dpkg --purge "$package"
! installed || fail "$package is still installed"
[ ! -e /usr/lib/orfa-beginner ] || left+=(/usr/lib/orfa-beginner)
# The desktop's caches no longer know the package's score file type.
[ ! -e /usr/share/mime/application/x-orfa-score.xml ] || left+=(/usr/share/mime/application/x-orfa-score.xml)
[ ${#left[@]} -eq 0 ] || fail "the removal left: ${left[*]}"
echo "removal left no file of the package"

echo "== package check: $((SECONDS - started)) s"
[ "$status" -eq 0 ] || fail "the end-to-end test of the installed package failed"
echo "package check passed"
