#!/usr/bin/env python3
"""Serves one file from disk on 127.0.0.1 for the download benchmark.

GET /<name of the file> answers 200 with a Content-Length and the file's bytes, handed to the
kernel with sendfile so that the server never holds the file; anything else answers 404.
Prints "PORT <number>" once it listens and exits when its standard input closes.
"""

import argparse
import http.server
import os
import sys
import threading


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    file_path = None

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        if self.path != "/" + os.path.basename(self.file_path):
            body = b"not found"
            self.send_response(404)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        try:
            with open(self.file_path, "rb") as f:
                size = os.fstat(f.fileno()).st_size
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(size))
                self.end_headers()
                self.connection.sendfile(f)
        except (BrokenPipeError, ConnectionResetError, OSError):
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--file", required=True)
    args = parser.parse_args()

    Handler.file_path = os.path.abspath(args.file)
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
