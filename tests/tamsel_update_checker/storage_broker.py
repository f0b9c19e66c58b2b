#!/usr/bin/env python3
"""Starts storage servers for tests that cannot start a Linux program themselves: the Windows
build's tests under Wine. It listens on 127.0.0.1 and prints "PORT n" once it does. Each
connection sends one line, the JSON list of storage_server.py's arguments (paths on this side);
the broker starts the server with them, answers with the server's "PORT n" line, and stops the
server when the connection closes."""
import json
import os
import socketserver
import subprocess
import sys

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "storage_server.py")


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        try:
            arguments = json.loads(self.rfile.readline())
        except ValueError:
            return
        if not isinstance(arguments, list) or not all(isinstance(a, str) for a in arguments):
            return
        server = subprocess.Popen([sys.executable, SERVER] + arguments,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.wfile.write(server.stdout.readline())
            self.wfile.flush()
            self.rfile.read()  # until the test closes the connection or ends
        finally:
            server.stdin.close()
            try:
                server.wait(timeout=5)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()


class Broker(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    broker = Broker(("127.0.0.1", 0), Handler)
    print("PORT %d" % broker.server_address[1], flush=True)
    broker.serve_forever()


if __name__ == "__main__":
    main()
