#!/usr/bin/env bash
# End-to-end: `corvane mcp` driven by the official MCP TypeScript client
# (npm @modelcontextprotocol/sdk, pinned in tests/scripts/mcp_client), with a
# test-kit agent whose skill runs detached.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh"

# The client lives in a folder of the build, installed from the lock file.
client_dir="$BUILD/mcp_client"
mkdir -p "$client_dir"
cp "$HERE/mcp_client/package.json" "$HERE/mcp_client/package-lock.json" "$HERE/mcp_client/e2e.mjs" "$client_dir/"
if ! cmp -s "$client_dir/package-lock.json" "$client_dir/node_modules/.package-lock.json.installed" 2>/dev/null; then
  (cd "$client_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) ||
    fail "npm ci of the MCP client failed"
  cp "$client_dir/package-lock.json" "$client_dir/node_modules/.package-lock.json.installed"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
install_testkit_package "$tmp/root" velta_wing '{"WingAgent": {"name": "wing", "skills": [
  {"name": "sizing", "description": "Size a wing.", "asset_package": "velta_wing.assets",
   "input_info": {"span": {"type": "number", "description": "Span in metres."}},
   "commands": ["sleep 1; echo done > area.txt"], "detached": true},
  {"name": "slow", "description": "A run that takes long.", "commands": ["sleep 30"],
   "detached": true}]}}'
mkdir -p "$tmp/root/velta_wing/assets/precontext" "$tmp/root/velta_wing/assets/postcontext"
printf 'Ask for the span.\n' > "$tmp/root/velta_wing/assets/precontext/sizing.md"
printf 'Report the area.\n' > "$tmp/root/velta_wing/assets/postcontext/sizing.md"

node "$client_dir/e2e.mjs" "$BUILD/corvane" "$tmp/work" "$tmp/root"
