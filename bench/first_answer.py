#!/usr/bin/env python3
"""Opens N connections to an HTTP server at once and reports how long it took until every one of
them had the first bytes of an answer (any status: a refusal is an answer too).

    bench/first_answer.py PORT [CLIENTS] [--host 127.0.0.1] [--path /] [--timeout 60]
                          [--websocket] [--silent N] [--tls]

Each client connects, sends one GET when its connection is up and waits for the first byte. The
figure printed is the time from the first connect to the last first answer; the 50th and 99th
percentile of the per-client times follow, and how many clients got no answer within the timeout.
With --websocket the GET is a WebSocket upgrade request (a close without a byte is no answer).
With --silent, N connections that never send a byte are opened first and held to the end: the
slow clients of a storm, ahead of the ones that are counted. With --tls each client shakes hands
over TLS first (the certificate is not checked), and the silent ones send no TLS byte either.
Loopback only: it refuses any other host."""
import argparse
import errno
import ipaddress
import resource
import selectors
import socket
import ssl
import sys
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("port", type=int)
    ap.add_argument("clients", type=int, nargs="?", default=10000)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--path", default="/")
    ap.add_argument("--timeout", type=float, default=60.0)
    ap.add_argument("--websocket", action="store_true")
    ap.add_argument("--silent", type=int, default=0)
    ap.add_argument("--tls", action="store_true")
    args = ap.parse_args()
    tls = None
    if args.tls:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        tls.check_hostname = False
        tls.verify_mode = ssl.CERT_NONE
    if not ipaddress.ip_address(args.host).is_loopback:
        sys.exit("first_answer.py: loopback addresses only")

    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = args.clients + args.silent + 64
    if soft < want:
        if hard != resource.RLIM_INFINITY and hard < want:
            sys.exit(f"first_answer.py: descriptor limit {hard} is below {want}")
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))

    if args.websocket:
        request = (f"GET {args.path} HTTP/1.1\r\nHost: {args.host}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nOrigin: http://{args.host}\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n").encode()
    else:
        request = (f"GET {args.path} HTTP/1.1\r\nHost: {args.host}\r\nConnection: close\r\n\r\n").encode()
    silent = []
    for _ in range(args.silent):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        if s.connect_ex((args.host, args.port)) in (0, errno.EINPROGRESS):
            silent.append(s)
        else:
            s.close()
    sel = selectors.DefaultSelector()
    started = {}
    answered = {}
    t0 = time.monotonic()
    for i in range(args.clients):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        rc = s.connect_ex((args.host, args.port))
        if rc not in (0, errno.EINPROGRESS):
            answered[i] = None
            s.close()
            continue
        started[i] = time.monotonic()
        sel.register(s, selectors.EVENT_WRITE, (i, "connect"))

    deadline = t0 + args.timeout
    pending = len(started)

    def done(s, i, at):
        nonlocal pending
        answered[i] = at
        pending -= 1
        sel.unregister(s)
        s.close()

    def send(s, i):
        try:
            s.send(request)
        except OSError:
            return done(s, i, None)
        sel.modify(s, selectors.EVENT_READ, (i, "answer"))

    def shake(s, i):
        try:
            s.do_handshake()
        except ssl.SSLWantReadError:
            return sel.modify(s, selectors.EVENT_READ, (i, "tls"))
        except ssl.SSLWantWriteError:
            return sel.modify(s, selectors.EVENT_WRITE, (i, "tls"))
        except (ssl.SSLError, OSError):
            return done(s, i, None)
        send(s, i)

    while pending > 0 and time.monotonic() < deadline:
        for key, _ in sel.select(timeout=0.5):
            s = key.fileobj
            i, stage = key.data
            if stage == "connect":
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                    done(s, i, None)
                elif tls:
                    sel.unregister(s)
                    s = tls.wrap_socket(s, do_handshake_on_connect=False)
                    sel.register(s, selectors.EVENT_WRITE, (i, "tls"))
                    shake(s, i)
                else:
                    send(s, i)
            elif stage == "tls":
                shake(s, i)
            else:
                try:
                    data = s.recv(64)
                except ssl.SSLWantReadError:
                    continue
                except OSError:
                    data = b""
                done(s, i, time.monotonic() if data else None)
    end = time.monotonic()
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    for s in silent:
        s.close()

    times = sorted(t - started[i] for i, t in answered.items() if t is not None and i in started)
    got = len(times)
    last = max((t for t in answered.values() if t is not None), default=t0) - t0
    missing = args.clients - got
    def pct(p):
        return times[min(len(times) - 1, int(len(times) * p))] if times else float("nan")
    print(f"clients {args.clients}{f' (after {len(silent)} silent)' if silent else ''}  answered {got}  unanswered {missing}  "
          f"all answered in {last:.3f} s  p50 {pct(0.5):.3f} s  p99 {pct(0.99):.3f} s  (ran {end - t0:.1f} s)")
    sys.exit(0 if missing == 0 else 1)


if __name__ == "__main__":
    main()
