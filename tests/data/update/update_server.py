#!/usr/bin/env python3
# A loopback HTTPS update server for the application tests: answers "?update=getversion" with
# the file answer.txt and "?update=downloadversion" with installer.bin, both read from the
# folder given, on each request; "?update=endless" sends the start of answer.txt and then
# nothing more, with the connection left open, as a server that never ends its answer. Plain HTTP when no certificate and key are given. Prints its
# port on the first line of stdout.
import http.server
import os
import ssl
import sys
import time

folder = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.endswith("?update=endless"):
            with open(os.path.join(folder, "answer.txt"), "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body) * 1000))
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            time.sleep(600)
            return
        if self.path.endswith("?update=getversion"):
            name = "answer.txt"
        elif self.path.endswith("?update=downloadversion"):
            name = "installer.bin"
        else:
            self.send_error(404)
            return
        with open(os.path.join(folder, name), "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
