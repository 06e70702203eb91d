#!/usr/bin/python3
"""An independent WebSocket client for the server's tests (Debian's python3-websockets).

Connects, sends the given texts in order, then prints what comes back, one line each:
  OPEN                  the handshake succeeded (the library checked the accept key)
  TEXT <payload>        a text message
  CLOSE <code>          the server closed (1006: without a close frame)
  TIMEOUT               nothing more within --timeout seconds
  ERROR <what>          the handshake or the connection failed
"""
import argparse
import asyncio
import ssl
import sys

import websockets


async def run(args):
    context = None
    if args.url.startswith("wss:"):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    try:
        ws = await asyncio.wait_for(
            websockets.connect(args.url, origin=args.origin, ssl=context, ping_interval=None,
                               max_size=None, compression=None), args.timeout)
    except Exception as e:  # noqa: BLE001 - the test reads the reason
        print("ERROR", type(e).__name__, e, flush=True)
        return
    print("OPEN", flush=True)
    try:
        for text in args.send:
            await ws.send(text)
        received = 0
        while args.read < 0 or received < args.read:
            try:
                message = await asyncio.wait_for(ws.recv(), args.timeout)
            except asyncio.TimeoutError:
                print("TIMEOUT", flush=True)
                break
            received += 1
            print("TEXT", message, flush=True)
    except websockets.exceptions.ConnectionClosed as e:
        print("CLOSE", e.rcvd.code if e.rcvd else 1006, flush=True)
    finally:
        ws.transport.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("url")
    parser.add_argument("--origin", default=None)
    parser.add_argument("--send", action="append", default=[])
    parser.add_argument("--read", type=int, default=-1, help="messages to wait for (-1: until close or time-out)")
    parser.add_argument("--timeout", type=float, default=10.0)
    asyncio.run(run(parser.parse_args()))


if __name__ == "__main__":
    sys.exit(main())
