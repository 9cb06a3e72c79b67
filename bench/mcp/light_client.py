"""A light MCP client for the benchmark: raw JSON-RPC lines over the pipes
with buffered reads, so that the client's own cost stays far below the
servers' difference.

usage: light_client.py STARTS CALLS -- SERVER_COMMAND...
Prints one JSON object: startup_ms (median time from spawn to the tools/list
answer over STARTS spawns) and round_trip_ms (mean of CALLS sequential
tools/call get_skills over one connection), plus the tools it listed.
"""

import json
import statistics
import subprocess
import sys
import time

INIT = json.dumps({"jsonrpc": "2.0", "id": 0, "method": "initialize",
                   "params": {"protocolVersion": "2025-11-25", "capabilities": {},
                              "clientInfo": {"name": "bench", "version": "1"}}})
INITIALIZED = json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"})
LIST = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/list"})


def spawn(command):
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=1 << 16)


def send(proc, line):
    proc.stdin.write(line.encode() + b"\n")
    proc.stdin.flush()


def answer(proc, wanted_id):
    while True:
        line = proc.stdout.readline()
        if not line:
            raise RuntimeError("server closed its output")
        message = json.loads(line)
        if message.get("id") == wanted_id:
            return message


def start(command):
    """Spawns, initializes and lists the tools; returns (proc, ms, tools)."""
    begin = time.perf_counter()
    proc = spawn(command)
    send(proc, INIT)
    answer(proc, 0)
    send(proc, INITIALIZED)
    send(proc, LIST)
    tools = answer(proc, 1)["result"]["tools"]
    return proc, (time.perf_counter() - begin) * 1000.0, tools


def stop(proc):
    proc.stdin.close()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def main():
    starts, calls = int(sys.argv[1]), int(sys.argv[2])
    command = sys.argv[sys.argv.index("--") + 1:]
    startup = []
    for _ in range(starts):
        proc, ms, tools = start(command)
        startup.append(ms)
        stop(proc)
    proc, _, tools = start(command)
    for i in range(20):  # warm-up
        send(proc, json.dumps({"jsonrpc": "2.0", "id": 100 + i, "method": "tools/call",
                               "params": {"name": "get_skills", "arguments": {}}}))
        answer(proc, 100 + i)
    begin = time.perf_counter()
    for i in range(calls):
        request_id = 1000 + i
        send(proc, json.dumps({"jsonrpc": "2.0", "id": request_id, "method": "tools/call",
                               "params": {"name": "get_skills", "arguments": {}}}))
        reply = answer(proc, request_id)
        if reply["result"].get("isError"):
            raise RuntimeError(f"get_skills failed: {reply}")
    round_trip = (time.perf_counter() - begin) * 1000.0 / calls
    stop(proc)
    print(json.dumps({"startup_ms": statistics.median(startup), "round_trip_ms": round_trip,
                      "tools": tools}))


if __name__ == "__main__":
    main()
