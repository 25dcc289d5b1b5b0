#!/usr/bin/env python3
"""Forwards GET requests to the local hub service at a limited rate, so a GUI test can
watch a download in progress. usage: slow-proxy.py LISTEN_PORT TARGET_PORT BYTES_PER_SECOND [RATE_FILE]
A number in RATE_FILE, read at the start of each request, takes the place of BYTES_PER_SECOND."""
import http.client
import http.server
import sys
import time

listen_port, target_port, default_rate = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rate_file = sys.argv[4] if len(sys.argv) > 4 else None


def current_rate():
    try:
        with open(rate_file) as f:
            return max(int(f.read()), 1024)
    except (TypeError, OSError, ValueError):
        return default_rate


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        upstream = http.client.HTTPConnection("127.0.0.1", target_port, timeout=30)
        headers = {name: value for name, value in self.headers.items() if name.lower() in ("range",)}
        upstream.request("GET", self.path, headers=headers)
        reply = upstream.getresponse()
        self.send_response(reply.status)
        for name in ("Content-Length", "Content-Range", "Content-Type", "Accept-Ranges"):
            if reply.getheader(name):
                self.send_header(name, reply.getheader(name))
        self.send_header("Connection", "close")
        self.end_headers()
        rate = current_rate()
        chunk = max(rate // 20, 1024)
        try:
            while True:
                data = reply.read(chunk)
                if not data:
                    break
                self.wfile.write(data)
                time.sleep(len(data) / rate)
        except (BrokenPipeError, ConnectionResetError):
            pass
        upstream.close()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", listen_port), Handler).serve_forever()
