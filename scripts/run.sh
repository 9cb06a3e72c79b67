#!/usr/bin/env bash
# The main job of `make run`: a short real airfoil study on OpenFOAM, driven
# through the MCP server (`corvane mcp`) by the official MCP client as a
# language model would drive it (scripts/study/airfoil_study.mjs). The
# airfoil agent is the one built into the build tree (build/packages). The
# working root is kept afterwards, with the cases, plots and workflow file.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
work="$BUILD/airfoil-study"

if [ ! -f /usr/share/openfoam/etc/bashrc ]; then
  echo "OpenFOAM is missing: run 'make run' (it installs it) or scripts/install-deps.sh" >&2
  exit 1
fi
[ -f "$BUILD/packages/velta_airfoil/velta_airfoil.so" ] || {
  echo "the airfoil agent is not built in $BUILD/packages" >&2
  exit 1
}

# The MCP client, installed once into the build tree from the lock file.
client="$BUILD/study_client"
mkdir -p "$client"
cp "$HERE/study/package.json" "$HERE/study/package-lock.json" "$HERE/study/airfoil_study.mjs" "$client/"
if ! cmp -s "$client/package-lock.json" "$client/node_modules/.lock.installed" 2>/dev/null; then
  echo "Installing the MCP client (npm ci) ..."
  (cd "$client" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  cp "$client/package-lock.json" "$client/node_modules/.lock.installed"
fi

rm -rf "$work"
mkdir -p "$work"
unset CORVANE_RUN_MODE CORVANE_PACKAGE_PATH CORVANE_BUILTIN_PACKAGES
node "$client/airfoil_study.mjs" "$BUILD/corvane" "$work"
