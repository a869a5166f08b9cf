#!/usr/bin/env python3
"""HTTPS server for the stand-in site, with byte ranges and per-path misbehaviour.

Serves a generated site folder. Request targets listed in <root>/routes.json (exact target,
query included) map to files; any other target is its percent-decoded path below the root.
Tests steer it through /__control (see README.md next to this file).
"""

import argparse
import email.utils
import hashlib
import json
import mimetypes
import os
import posixpath
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CHUNK = 16384
CONTROL = "/__control"
RULE_KEYS = {
    "path", "status", "body", "contentType", "redirect", "redirectStatus", "file", "stallAfter",
    "truncateAt", "endless", "trickleBytesPerSec", "delayMs", "padTo", "times", "headers",
}
NO_BODY_STATUS = {204, 304}

mimetypes.add_type("audio/mpeg", ".mp3")
mimetypes.add_type("audio/wav", ".wav")
mimetypes.add_type("application/json", ".json")


class State:
    """Rules and request log shared by all connections."""

    def __init__(self):
        self.lock = threading.Lock()
        self.rules = []
        self.log = []
        self.seq = 0
        # Set on every reset so that stalled responses let go of their connections.
        self.release = threading.Event()

    def set_rules(self, rules):
        with self.lock:
            self.rules = [dict(r, _used=0) for r in rules]

    def take_rule(self, target):
        decoded = urllib.parse.unquote(target)
        with self.lock:
            for index, rule in enumerate(self.rules):
                path = rule["path"]
                if path != target and urllib.parse.unquote(path) != decoded:
                    continue
                times = rule.get("times")
                if times is not None and rule["_used"] >= times:
                    continue
                rule["_used"] += 1
                return index, {k: v for k, v in rule.items() if not k.startswith("_")}
        return None, None

    def reset(self):
        with self.lock:
            self.rules = []
            self.log = []
            old = self.release
            self.release = threading.Event()
        old.set()

    def new_entry(self, **fields):
        with self.lock:
            self.seq += 1
            entry = dict(seq=self.seq, time=time.time(), status=None, bytesSent=0,
                         closedEarly=False, finished=False, rule=None, **fields)
            self.log.append(entry)
            return entry

    def update(self, entry, **fields):
        with self.lock:
            entry.update(fields)

    def snapshot(self):
        with self.lock:
            return [dict(e) for e in self.log]


def validate_rules(rules):
    if isinstance(rules, dict):
        rules = rules.get("rules")
    if not isinstance(rules, list):
        raise ValueError("expected a JSON array of rules")
    for rule in rules:
        if not isinstance(rule, dict) or not isinstance(rule.get("path"), str):
            raise ValueError("every rule needs a string \"path\"")
        unknown = set(rule) - RULE_KEYS
        if unknown:
            raise ValueError("unknown rule keys: " + ", ".join(sorted(unknown)))
    return rules


class ClientGone(Exception):
    pass


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandinSite/1"
    timeout = 120

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("standin-site: " + (fmt % args) + "\n")

    # --- dispatch -------------------------------------------------------------------------

    def do_GET(self):
        self.dispatch(head=False)

    def do_HEAD(self):
        self.dispatch(head=True)

    def do_POST(self):
        if self.path.startswith(CONTROL + "/"):
            self.control("POST")
        else:
            self.simple(405, "method not allowed\n")

    def dispatch(self, head):
        if self.path.startswith(CONTROL + "/"):
            self.control(self.command)
            return
        state = self.server.state
        entry = state.new_entry(method=self.command, path=self.path,
                                range=self.headers.get("Range"),
                                host=self.headers.get("Host"))
        index, rule = state.take_rule(self.path)
        state.update(entry, rule=index)
        try:
            self.serve(entry, rule or {}, head)
        except ClientGone:
            state.update(entry, closedEarly=True)
            self.close_connection = True
        finally:
            state.update(entry, finished=True)

    # --- control endpoint -------------------------------------------------------------------

    def control(self, method):
        state = self.server.state
        what = self.path[len(CONTROL) + 1:]
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        try:
            if method == "POST" and what == "rules":
                rules = validate_rules(json.loads(body.decode("utf-8") or "null"))
                state.set_rules(rules)
                self.json_reply(200, {"ok": True, "rules": len(rules)})
            elif method == "GET" and what == "rules":
                with state.lock:
                    rules = [{k: v for k, v in r.items() if not k.startswith("_")}
                             for r in state.rules]
                self.json_reply(200, rules)
            elif method == "POST" and what == "reset":
                state.reset()
                self.json_reply(200, {"ok": True})
            elif method == "POST" and what == "clear-log":
                with state.lock:
                    state.log = []
                self.json_reply(200, {"ok": True})
            elif method == "GET" and what == "log":
                self.json_reply(200, state.snapshot())
            else:
                self.json_reply(404, {"ok": False, "error": "unknown control request"})
        except (ValueError, UnicodeDecodeError) as error:
            self.json_reply(400, {"ok": False, "error": str(error)})

    def json_reply(self, status, value):
        data = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def simple(self, status, text, head=False, entry=None, extra=()):
        data = text.encode("utf-8") if status not in NO_BODY_STATUS else b""
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        if status not in NO_BODY_STATUS:
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if entry is not None:
            self.server.state.update(entry, status=status)
        if not head and data:
            self.write(entry, data)

    # --- content ----------------------------------------------------------------------------

    def resolve(self, target):
        """Maps a request target to a file below the root, or None."""
        routes = self.server.routes
        if target in routes:
            name = routes[target]
        else:
            path = urllib.parse.urlsplit(target).path
            name = urllib.parse.unquote(path, errors="strict")
        name = posixpath.normpath("/" + name.lstrip("/"))
        if name.startswith("/..") or "/../" in name:
            return None
        full = os.path.join(self.server.root, name.lstrip("/"))
        if os.path.isdir(full):
            full = os.path.join(full, "index.html")
        return full if os.path.isfile(full) else None

    def serve(self, entry, rule, head):
        delay = rule.get("delayMs")
        if delay:
            time.sleep(delay / 1000.0)

        if "redirect" in rule:
            status = int(rule.get("redirectStatus", 302))
            self.simple(status, "moved\n", head, entry, [("Location", rule["redirect"])])
            return

        status = int(rule.get("status", 200))
        if "body" in rule:
            data = rule["body"].encode("utf-8")
            content_type = rule.get("contentType", "text/plain; charset=utf-8")
        else:
            full = self.resolve(rule.get("file", self.path))
            if full is None:
                if status == 200:
                    status = 404
                self.simple(status, "not found\n", head, entry)
                return
            if not (200 <= status < 300):
                self.simple(status, "status %d\n" % status, head, entry)
                return
            with open(full, "rb") as f:
                data = f.read()
            content_type = rule.get("contentType") or self.type_of(full)
            validators = self.validators(full, data)
            if status == 200 and "file" not in rule and self.unchanged(validators):
                self.simple(304, "", head, entry, list(validators.items()))
                return
        if "padTo" in rule and len(data) < int(rule["padTo"]):
            data = data + b" " * (int(rule["padTo"]) - len(data))

        extra = list((rule.get("headers") or {}).items())
        if "body" not in rule and "file" not in rule:
            names = {name.lower() for name, _ in extra}
            extra += [(k, v) for k, v in validators.items() if k.lower() not in names]
        if rule.get("endless"):
            self.send_endless(entry, data, content_type, head, status, extra, rule)
            return
        if status in NO_BODY_STATUS:
            self.simple(status, "", head, entry, extra)
            return

        start, end = 0, len(data)
        wanted = self.headers.get("Range")
        if wanted and status == 200:
            span = parse_range(wanted, len(data))
            if span == "unsatisfiable":
                self.simple(416, "range not satisfiable\n", head, entry,
                            [("Content-Range", "bytes */%d" % len(data))])
                return
            if span is not None:
                start, end = span
                status = 206

        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(end - start))
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, len(data)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.server.state.update(entry, status=status)
        if head:
            return
        self.send_shaped(entry, memoryview(data)[start:end], rule)

    @staticmethod
    def validators(full, data):
        """ETag (from the content) and Last-Modified (the file's time) of a served file."""
        mtime = os.stat(full).st_mtime
        return {"ETag": '"%s"' % hashlib.sha1(data).hexdigest()[:16],
                "Last-Modified": email.utils.formatdate(mtime, usegmt=True)}

    def unchanged(self, validators):
        """A conditional request the file still matches (304)."""
        tags = self.headers.get("If-None-Match")
        if tags is not None:
            return any(t.strip() in (validators["ETag"], "*") for t in tags.split(","))
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            return (email.utils.parsedate_to_datetime(since)
                    >= email.utils.parsedate_to_datetime(validators["Last-Modified"]))
        except (TypeError, ValueError):
            return False

    @staticmethod
    def type_of(full):
        guessed, _ = mimetypes.guess_type(full)
        if guessed is None:
            return "application/octet-stream"
        if guessed.startswith("text/") or guessed == "application/json":
            return guessed + "; charset=utf-8"
        return guessed

    def send_endless(self, entry, data, content_type, head, status, extra, rule):
        # No length and a closing connection: the body ends only when the client gives up.
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Connection", "close")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.close_connection = True
        self.server.state.update(entry, status=status)
        if head:
            return
        block = bytes(data) if data else b" " * CHUNK
        rate = rule.get("trickleBytesPerSec")
        while True:
            if rate:
                self.send_shaped(entry, memoryview(block), {"trickleBytesPerSec": rate})
            else:
                self.write(entry, block)

    def send_shaped(self, entry, body, rule):
        """Writes the body, honouring stall, truncation and trickle rules."""
        limit = len(body)
        stall = rule.get("stallAfter")
        truncate = rule.get("truncateAt")
        if stall is not None:
            limit = min(limit, int(stall))
        if truncate is not None:
            limit = min(limit, int(truncate))
        rate = rule.get("trickleBytesPerSec")
        release = self.server.state.release
        sent = 0
        while sent < limit:
            if rate:
                piece = max(1, int(rate) // 20)
                self.write(entry, body[sent:min(limit, sent + piece)])
                sent = min(limit, sent + piece)
                if release.wait(0.05):
                    raise ClientGone()
            else:
                self.write(entry, body[sent:min(limit, sent + CHUNK)])
                sent = min(limit, sent + CHUNK)
        if stall is not None and limit < len(body):
            self.hold(entry, release)
        if truncate is not None and limit < len(body):
            self.server.state.update(entry, truncated=True)
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def hold(self, entry, release):
        """Keeps a stalled response open until the client closes it or the rules are reset."""
        self.server.state.update(entry, stalled=True)
        self.close_connection = True
        sock = self.connection
        while not release.is_set():
            readable, _, _ = select.select([sock], [], [], 0.1)
            if not readable:
                continue
            try:
                if sock.recv(4096) == b"":
                    raise ClientGone()
            except ssl.SSLWantReadError:
                continue
            except (OSError, ssl.SSLError):
                raise ClientGone()

    def write(self, entry, data):
        try:
            self.wfile.write(data)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            raise ClientGone()
        if entry is not None:
            state = self.server.state
            with state.lock:
                entry["bytesSent"] += len(data)


def parse_range(header, size):
    """Returns (start, end) for one byte range, None to ignore it, or "unsatisfiable"."""
    unit, _, spec = header.partition("=")
    if unit.strip().lower() != "bytes" or "," in spec:
        return None
    first, _, last = spec.strip().partition("-")
    try:
        if first == "":
            count = int(last)
            if count <= 0:
                return "unsatisfiable"
            return max(0, size - count), size
        start = int(first)
        end = int(last) + 1 if last else size
    except ValueError:
        return None
    if start >= size or end <= start:
        return "unsatisfiable"
    return start, min(end, size)


class TLSServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, state, root, routes, verbose):
        super().__init__(address, Handler)
        self.context = context
        self.state = state
        self.root = root
        self.routes = routes
        self.verbose = verbose

    def finish_request(self, request, client_address):
        # The handshake runs in the connection's own thread so one silent client blocks nobody.
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (OSError, ssl.SSLError):
            request.close()
            return
        tls.settimeout(Handler.timeout)
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def shutdown_request(self, request):
        try:
            request.close()
        except OSError:
            pass

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)


def make_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return context


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=443)
    parser.add_argument("--also-port", type=int,
                        help="a second listener with the same certificate, rules and log")
    parser.add_argument("--untrusted-cert")
    parser.add_argument("--untrusted-key")
    parser.add_argument("--untrusted-port", type=int)
    parser.add_argument("--ready-file")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    root = os.path.abspath(args.root)
    routes = {}
    routes_file = os.path.join(root, "routes.json")
    if os.path.isfile(routes_file):
        with open(routes_file, encoding="utf-8") as f:
            routes = json.load(f)

    state = State()
    servers = [TLSServer((args.bind, args.port), make_context(args.cert, args.key), state, root,
                         routes, args.verbose)]
    if args.also_port:
        servers.append(TLSServer((args.bind, args.also_port), make_context(args.cert, args.key),
                                 state, root, routes, args.verbose))
    if args.untrusted_port:
        servers.append(TLSServer((args.bind, args.untrusted_port),
                                 make_context(args.untrusted_cert, args.untrusted_key), state,
                                 root, routes, args.verbose))
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    if args.ready_file:
        with open(args.ready_file, "w") as f:
            f.write("%d\n" % os.getpid())
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
