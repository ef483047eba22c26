#!/usr/bin/env bash
# Removes what scripts/install.sh installed, as listed by the last install.
set -euo pipefail
cd "$(dirname "$0")/.."
manifest=build/install_manifest.txt
[ -f "$manifest" ] || { echo "no $manifest: nothing was installed from this checkout" >&2; exit 1; }
while IFS= read -r f; do
  rm -f -- "$f"
done < "$manifest"
# The application folder itself, once empty of installed files; the user's own
# begin.ini and tyoi.txt stay.
while IFS= read -r f; do dirname -- "$f"; done < "$manifest" | grep '/orfa-beginner' | sort -ru |
while IFS= read -r d; do
  rmdir --ignore-fail-on-non-empty -- "$d" 2>/dev/null || true
done
