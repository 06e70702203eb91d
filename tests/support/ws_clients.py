#!/usr/bin/python3
"""Several WebSocket clients at once (Debian's python3-websockets), driven line by line.

Each line on standard input is one JSON command; each answer is one JSON line on standard output:
  {"op":"open","name":N,"url":U,"origin":O}    -> {"ok":true} or {"ok":false,"error":...}
  {"op":"send","name":N,"text":T}              -> {"ok":true}
  {"op":"recv","name":N,"until":C,"timeout":S} -> {"ok":true,"messages":[...],"closed":code|null,"found":bool}
        the messages received up to and including the first whose "Command" is C (any message when
        C is empty), or up to the close or the time-out
  {"op":"quiet","name":N,"wait":S}             -> the messages that arrive within S seconds
  {"op":"waitclose","name":N,"timeout":S}      -> {"ok":true,"closed":code|null,"messages":[...]}
  {"op":"drop","name":N}                       -> the TCP connection ends without a close frame
  {"op":"close","name":N}                      -> a normal close
A close without a close frame reads as code 1006.
"""
import asyncio
import json
import sys

import websockets


class Client:
    def __init__(self, ws):
        self.ws = ws
        self.queue = asyncio.Queue()
        self.closed = None
        self.task = asyncio.get_running_loop().create_task(self.reader())

    async def reader(self):
        try:
            async for message in self.ws:
                await self.queue.put(message)
        except websockets.exceptions.ConnectionClosed:
            pass
        except Exception:  # noqa: BLE001 - any failure ends the connection for the test
            pass
        rcvd = getattr(self.ws, "close_rcvd", None)
        self.closed = rcvd.code if rcvd else 1006
        await self.queue.put(None)


def command_of(message):
    try:
        return json.loads(message).get("Command", "")
    except Exception:  # noqa: BLE001
        return ""


async def collect(client, until, timeout, stop_on_match=True):
    messages, found = [], False
    loop = asyncio.get_running_loop()
    end = loop.time() + timeout
    while True:
        left = end - loop.time()
        if left <= 0:
            break
        try:
            message = await asyncio.wait_for(client.queue.get(), left)
        except asyncio.TimeoutError:
            break
        if message is None:
            await client.queue.put(None)  # stays closed for later reads
            break
        messages.append(message)
        if stop_on_match and (until == "" or command_of(message) == until):
            found = True
            break
    return messages, found


async def main():
    clients = {}
    loop = asyncio.get_running_loop()
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        cmd = json.loads(line)
        op, name = cmd.get("op"), cmd.get("name", "")
        answer = {"ok": True}
        try:
            if op == "open":
                ws = await asyncio.wait_for(
                    websockets.connect(cmd["url"], origin=cmd.get("origin"), ping_interval=None, max_size=None,
                                       compression=None), 30)
                clients[name] = Client(ws)
            elif op == "send":
                await clients[name].ws.send(cmd["text"])
            elif op in ("recv", "quiet"):
                wait = cmd.get("timeout", 30) if op == "recv" else cmd.get("wait", 1)
                messages, found = await collect(clients[name], cmd.get("until", ""), wait, op == "recv")
                await asyncio.sleep(0)
                answer.update(messages=messages, found=found, closed=clients[name].closed)
            elif op == "waitclose":
                messages, _ = await collect(clients[name], None, cmd.get("timeout", 30), False)
                try:
                    await asyncio.wait_for(asyncio.shield(clients[name].task), 1)
                except Exception:  # noqa: BLE001
                    pass
                answer.update(messages=messages, closed=clients[name].closed)
            elif op == "drop":
                clients[name].ws.transport.abort()
            elif op == "close":
                await clients[name].ws.close()
            else:
                answer = {"ok": False, "error": "unknown op"}
        except Exception as e:  # noqa: BLE001 - reported to the test
            answer = {"ok": False, "error": type(e).__name__ + ": " + str(e)}
        sys.stdout.write(json.dumps(answer, ensure_ascii=False) + "\n")
        sys.stdout.flush()


if __name__ == "__main__":
    asyncio.run(main())
