#!/usr/bin/python3
"""A web server for the end-to-end tests of what browsers drag: serves one
folder on 127.0.0.1 at a port of the system's choosing.

    content_server.py FOLDER

It prints "port N" once it listens, then one line per request:
"request PATH USER-AGENT". Nothing else on the machine is reached."""

import http.server
import sys
from functools import partial


class Handler(http.server.SimpleHTTPRequestHandler):

    def log_message(self, *_args):
        pass  # each request is reported once, below

    def send_head(self):
        agent = self.headers.get("User-Agent", "-")
        print("request", self.path, agent, flush=True)
        return super().send_head()


def main():
    server = http.server.ThreadingHTTPServer(
        ("127.0.0.1", 0), partial(Handler, directory=sys.argv[1]))
    print("port", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
