#!/usr/bin/python3
"""Many player clients at once for the server's tests (Debian's python3-websockets).

Opens --count connections, starts a session on each and prints READY once every one has its
"Session" answer (or ERROR <what>). Then it waits for the server to end them and prints one line
per client, "CLIENT <n> <last message text> <close code>", and finally DONE.
"""
import argparse
import asyncio
import json

import websockets

SESSION = json.dumps({"Response": "Session", "ID": "", "PNum": 1, "PC": "00000000", "Version": "7.33",
                      "Language": 0, "SitePassword": ""})


async def open_client(url):
    ws = await websockets.connect(url, origin="http://127.0.0.1", ping_interval=None, max_size=None,
                                  compression=None, open_timeout=60)
    await ws.send(SESSION)
    # The session start may send other packets (texts, lobbies) around the "Session" answer.
    while True:
        answer = json.loads(await asyncio.wait_for(ws.recv(), 60))
        if answer.get("Command") == "Session":
            return ws


async def until_closed(ws, timeout):
    last = ""
    try:
        while True:
            message = json.loads(await asyncio.wait_for(ws.recv(), timeout))
            if message.get("Command") == "Message":
                last = message.get("Text", "")
    except websockets.exceptions.ConnectionClosed as e:
        return last, (e.rcvd.code if e.rcvd else 1006)
    except asyncio.TimeoutError:
        return last, -1


async def run(args):
    try:
        clients = await asyncio.gather(*[open_client(args.url) for _ in range(args.count)])
    except Exception as e:  # noqa: BLE001 - the test reads the reason
        print("ERROR", type(e).__name__, e, flush=True)
        return
    print("READY", flush=True)
    results = await asyncio.gather(*[until_closed(ws, args.timeout) for ws in clients])
    for n, (text, code) in enumerate(results):
        print("CLIENT", n, json.dumps(text), code, flush=True)
    print("DONE", flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--count", type=int, default=50)
    parser.add_argument("--timeout", type=float, default=60)
    asyncio.run(run(parser.parse_args()))


if __name__ == "__main__":
    main()
