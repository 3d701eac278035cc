#!/bin/sh
# Runs the official MCP TypeScript SDK client against the fixture server, over HTTP and through the
# stdio bridge. The SDK and ajv are installed from the npm registry into <build>/node-mcp on first use.
#   run-sdk-check.sh BUILD_DIR FIXTURE_SERVER PELTO
set -eu
if ! command -v node >/dev/null 2>&1; then
    echo "McpSdkClient: SKIPPED - node is not installed, so the official MCP SDK client cannot run"
    exit 77
fi
modules="$1/node-mcp"
if [ ! -d "$modules/node_modules/@modelcontextprotocol/sdk" ] || [ ! -d "$modules/node_modules/ajv" ]; then
    mkdir -p "$modules"
    npm install --no-save --no-audit --no-fund --prefix "$modules" \
        @modelcontextprotocol/sdk@1.32.2 ajv@8.20.0 >&2
fi
exec node "$(dirname "$0")/sdk-check.mjs" "$modules" "$2" "$3"
