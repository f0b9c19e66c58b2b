#!/usr/bin/env python3
"""A stand-in for the storage service's download interface, on 127.0.0.1, for the tests.

Prints "PORT <number>" once it listens and exits when its standard input closes.

What it answers is read, at every request, from the routes file: a JSON object that maps a
request target (path and query, as sent) to a response:

  status       HTTP status (200)
  contentType  Content-Type header; none when absent
  body         text, sent as UTF-8
  bodyHex      raw bytes, in hexadecimal
  file         the bytes of this file, read at the request
  size         that many bytes of the pattern 0, 1, ..., 250, 0, 1, ...
  gzip         compress the body and say so in Content-Encoding
  noLength     send no Content-Length; the body ends when the connection closes
  dropAfter    announce the whole body, send this many bytes of it, then close
  trickle      {"chunk": bytes, "delayMs": ms}: send the body in pieces with pauses
  redirects    answer with a chain of this many redirects that ends at "to"
  to           where a redirect chain ends
  location     answer with one redirect to this address

Every request target is appended to the log file, one a line, before it is answered.
Unknown targets get 404.
"""

import argparse
import gzip
import http.server
import json
import os
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

PATTERN = bytes(range(251))


def pattern(size):
    return (PATTERN * (size // len(PATTERN) + 1))[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    routes_path = None
    log_path = None

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        with open(self.log_path, "a", encoding="utf-8") as log:
            log.write(self.path + "\n")

        parsed = urllib.parse.urlsplit(self.path)
        if parsed.path.startswith("/__hop/"):
            remaining = int(parsed.path[len("/__hop/"):])
            target = urllib.parse.parse_qs(parsed.query)["to"][0]
            return self.redirect(self.next_hop(remaining, target))

        try:
            with open(self.routes_path, encoding="utf-8") as f:
                routes = json.load(f)
        except (OSError, ValueError):
            routes = {}
        route = routes.get(self.path)
        if route is None:
            return self.reply(404, b"not found", {"Content-Type": "text/plain"})
        if "location" in route:
            return self.redirect(route["location"])
        if "redirects" in route:
            return self.redirect(self.next_hop(route["redirects"], route["to"]))

        if "bodyHex" in route:
            body = bytes.fromhex(route["bodyHex"])
        elif "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        elif "size" in route:
            body = pattern(route["size"])
        else:
            body = route.get("body", "").encode("utf-8")
        headers = {}
        if route.get("contentType") is not None:
            headers["Content-Type"] = route["contentType"]
        if route.get("gzip"):
            body = gzip.compress(body)
            headers["Content-Encoding"] = "gzip"
        self.reply(route.get("status", 200), body, headers,
                   length=not route.get("noLength"),
                   drop_after=route.get("dropAfter"),
                   trickle=route.get("trickle"))

    @staticmethod
    def next_hop(remaining, target):
        if remaining <= 1:
            return target
        return "/__hop/%d?to=%s" % (remaining - 1, urllib.parse.quote(target, safe=""))

    def redirect(self, location):
        self.reply(302, b"", {"Location": location})

    def reply(self, status, body, headers, length=True, drop_after=None, trickle=None):
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            if length:
                self.send_header("Content-Length", str(len(body)))
            else:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            if drop_after is not None:
                self.wfile.write(body[:drop_after])
                self.wfile.flush()
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            if trickle:
                chunk = max(1, trickle.get("chunk", 1))
                for start in range(0, len(body), chunk):
                    self.wfile.write(body[start:start + chunk])
                    self.wfile.flush()
                    time.sleep(trickle.get("delayMs", 100) / 1000)
                return
            self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or hang up are part of the tests


def self_signed_certificate(directory):
    cert = os.path.join(directory, "cert.pem")
    key = os.path.join(directory, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", metavar="DIR", help="serve HTTPS with a new self-signed "
                        "certificate, written to DIR/cert.pem")
    args = parser.parse_args()

    Handler.routes_path = args.routes
    Handler.log_path = args.log
    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        cert, key = self_signed_certificate(args.tls)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()  # until the test closes the pipe or ends
    server.shutdown()


if __name__ == "__main__":
    main()
