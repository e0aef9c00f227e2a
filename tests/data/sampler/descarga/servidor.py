"""Loopback HTTP server for the sound-bank download tests.

Usage: servidor.py <folder>
Binds 127.0.0.1 on a free port, prints the port on the first line of stdout and
serves until it is killed. Paths (every <name> is a file of <folder>):

  /files/<name>          200 with Content-Length
  /missing/<name>        404
  /redirect/<n>/<name>   302 hops, n of them, then /files/<name>
  /tofile/<name>         302 to the file:// address of <name>
  /endless/<name>        the file, then zeros without end (no Content-Length)
  /cut/<name>            Content-Length of the whole file, half of it, then the connection closes
  /stall/<name>          headers and the first half of the file, then nothing for 120 s
  /silent                accepts the request and answers nothing for 120 s
"""
import http.server
import os
import sys
import time

FOLDER = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body_of(self, name):
        path = os.path.join(FOLDER, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def send_body(self, status, body, length=None, close=False):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        if close:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        kind, name = parts[0], parts[-1]
        try:
            if kind == "silent":
                time.sleep(120)
                return
            if kind == "redirect":
                hops = int(parts[1])
                target = "/files/" + name if hops <= 1 else "/redirect/%d/%s" % (hops - 1, name)
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if kind == "tofile":
                self.send_response(302)
                self.send_header("Location", "file://" + os.path.join(os.path.abspath(FOLDER), name))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            body = self.body_of(name)
            if body is None or kind == "missing":
                self.send_body(404, b"no", 2)
                return
            if kind == "files":
                self.send_body(200, body, len(body))
            elif kind == "endless":
                self.close_connection = True
                self.send_body(200, body, None, close=True)
                zeros = bytes(65536)
                for _ in range(1 << 20):
                    self.wfile.write(zeros)
            elif kind == "cut":
                self.close_connection = True
                self.send_body(200, body[: len(body) // 2], len(body), close=True)
            elif kind == "stall":
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                time.sleep(120)
            else:
                self.send_body(404, b"no", 2)
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
