// `corvane mcp`: the MCP server on the process's standard streams.

#ifndef CORVANE_MCP_STDIO_SERVER_H_
#define CORVANE_MCP_STDIO_SERVER_H_

#include <string>

namespace corvane::mcp {

// Constructs the orchestrator on work_dir and serves stdin/stdout until
// stdin ends or SIGTERM/SIGINT arrives. Returns the exit status: 0, or 1
// after writing "<Kind>: <message>" on stderr when construction fails.
//
// The protocol streams are moved to private descriptors first, and fd 0 and
// fd 1 then point at /dev/null and stderr, so that nothing a plug-in or a
// child process prints can reach the protocol output or eat its input.
int run_stdio_server(const std::string& work_dir);

}  // namespace corvane::mcp

#endif  // CORVANE_MCP_STDIO_SERVER_H_
