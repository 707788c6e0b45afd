#!/usr/bin/env python3
"""An HTTP service that answers an uploaded image with its thumbnail.

    python3 examples/thumbnail_server.py [--host HOST] [--port PORT]
        [--max-bytes N] [--max-side N] [--jobs N] [--quiet]

POST the image file as the request body; the answer is the resized image:

    curl --data-binary @photo.jpg -o thumb.jpg \\
         'http://127.0.0.1:8080/thumbnail?size=256&format=jpeg&quality=80'
    curl --data-binary @photo.jpg -o small.png 'http://127.0.0.1:8080/fit?width=800&height=600'

Query keys:
  /thumbnail  size=N            fit within N x N (default 128)
  /fit        width=W&height=H  fit within W x H (both needed)
  both        format=F          png (default), jpeg (or jpg), bmp or tga
              quality=Q         JPEG quality 1 to 100 (default 85)
              filter=NAME       point, bilinear, bicubic (default) or lanczos3
Sizes are whole numbers from 1 to --max-side. The picture is taken as
displayed (EXIF orientation applied) and enlarged as well as shrunk.

Answers:
  200  the image (Content-Type image/png, image/jpeg, image/bmp, image/x-tga)
  400  a bad query, Content-Length or body (text/plain: what is wrong)
  404  another path; 405 another method (GET / gives this text)
  411  no Content-Length (chunked uploads are not taken)
  413  a body above --max-bytes, answered before any of it is read (send
       "Expect: 100-continue", as curl does for large bodies, and nothing
       is sent in vain)
  422  a body the library cannot read or resize (text/plain: its message)
Errors before the body is read close the connection (after reading and
dropping what the client still sends for up to 2 seconds, so that it gets
the answer); others keep it open.

Every request runs on a thread of its own and the library's calls run side
by side, at most --jobs at once (default: one per processor), which bounds
the memory of images being resized. The body is read into one buffer that
the library reads in place. Needs the quendril_imgresize package (pip
install it, or put the repository's python/ on PYTHONPATH).
"""
import argparse
import http.server
import os
import signal
import socket
import sys
import threading
import time
from urllib.parse import parse_qsl, urlsplit

import quendril_imgresize as imgresize

CONTENT_TYPES = {"png": "image/png", "jpeg": "image/jpeg", "bmp": "image/bmp",
                 "tga": "image/x-tga"}

# Query keys of each path: the sizes it needs (with their defaults, None for
# none) and the settings every path takes.
ROUTES = {"/thumbnail": {"size": 128}, "/fit": {"width": None, "height": None}}
SETTINGS = ("format", "quality", "filter")

LINGER_SECONDS = 2


class RequestError(Exception):
    """A request refused before the library runs: (status, text)."""

    def __init__(self, status, text):
        super().__init__(text)
        self.status = status


def _whole_number(key, text, lowest, highest):
    if not (text.isascii() and text.isdigit()) or not lowest <= int(text) <= highest:
        raise RequestError(400, "%s must be a whole number from %d to %d, not %r"
                           % (key, lowest, highest, text))
    return int(text)


def parse_query(route, query, max_side):
    """The resize a query asks for: (sizes, format, keywords)."""
    pairs = parse_qsl(query, keep_blank_values=True)
    known = tuple(ROUTES[route]) + SETTINGS
    given = {}
    for key, value in pairs:
        if key not in known:
            raise RequestError(400, "unknown query key %r for %s (keys: %s)"
                               % (key, route, ", ".join(known)))
        if key in given:
            raise RequestError(400, "query key %r given twice" % key)
        given[key] = value
    sizes = []
    for key, default in ROUTES[route].items():
        if key not in given and default is None:
            raise RequestError(400, "%s needs %s" % (route, " and ".join(ROUTES[route])))
        sizes.append(_whole_number(key, given[key], 1, max_side) if key in given else default)
    format = given.get("format", "png").lower()
    if format not in imgresize.FORMATS:
        raise RequestError(400, "format must be png, jpeg (or jpg), bmp or tga, not %r"
                           % given["format"])
    keywords = {}
    if "quality" in given:
        keywords["quality"] = _whole_number("quality", given["quality"], 1, 100)
    if "filter" in given:
        if given["filter"].lower() not in imgresize.FILTERS:
            raise RequestError(400, "filter must be one of %s, not %r"
                               % (", ".join(imgresize.FILTERS), given["filter"]))
        keywords["filter"] = given["filter"].lower()
    return sizes, imgresize.FORMATS[format], keywords


def make_image(route, sizes, format, keywords, body):
    if route == "/thumbnail":
        return imgresize.thumbnail_bytes(body, sizes[0], format, **keywords)
    return imgresize.fit_bytes(body, sizes[0], sizes[1], format, **keywords)


class ThumbnailHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "quendril-thumbnail/1.0"
    timeout = 30  # seconds a client may stay silent while sending a request

    # ---- answers --------------------------------------------------------------

    def _send(self, status, body, content_type, close=False, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("X-Content-Type-Options", "nosniff")
        for name, value in headers:
            self.send_header(name, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
        if close:
            self._linger()

    def _linger(self):
        """After an answer given before the body was read: ends the sending
        side, then drops what the client still sends, for a few seconds at
        most, before the connection closes. Closing a socket with unread
        data resets the connection, and the client could lose the answer."""
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_WR)
            self.connection.settimeout(LINGER_SECONDS)
            deadline = time.monotonic() + LINGER_SECONDS
            while time.monotonic() < deadline and self.connection.recv(65536):
                pass
        except OSError:
            pass  # the client went away first, or stayed silent

    def _send_text(self, status, text, close=False, headers=()):
        self._send(status, (text + "\n").encode("utf-8"), "text/plain; charset=utf-8",
                   close, headers)

    # ---- requests -------------------------------------------------------------

    def _route(self):
        return urlsplit(self.path).path

    def _checked_request(self):
        """(route, sizes, format, keywords, length) of an acceptable request;
        RequestError otherwise. Nothing of the body is read."""
        route = self._route()
        if route not in ROUTES:
            raise RequestError(404, "no such path: %s (POST to %s)" % (route, " or ".join(ROUTES)))
        sizes, format, keywords = parse_query(route, urlsplit(self.path).query,
                                              self.server.max_side)
        if "Transfer-Encoding" in self.headers:
            raise RequestError(411, "send the image with a Content-Length, not chunked")
        length = self.headers.get("Content-Length")
        if length is None:
            raise RequestError(411, "Content-Length required")
        if not (length.isascii() and length.isdigit()):
            raise RequestError(400, "bad Content-Length: %r" % length)
        if int(length) > self.server.max_bytes:
            raise RequestError(413, "image of %s bytes is above the limit of %d bytes"
                               % (length, self.server.max_bytes))
        return route, sizes, format, keywords, int(length)

    def handle_expect_100(self):
        # Refuse before the client sends the body, rather than after.
        if self.command == "POST":
            try:
                self._checked_request()
            except RequestError as error:
                self._send_text(error.status, str(error), close=True)
                return False
        return super().handle_expect_100()

    def _read_body(self, length):
        body = bytearray(length)
        received = 0
        with memoryview(body) as view:
            while received < length:
                count = self.rfile.readinto(view[received:])
                if not count:
                    raise RequestError(400, "body ended after %d of %d bytes"
                                       % (received, length))
                received += count
        return body

    def do_POST(self):
        try:
            route, sizes, format, keywords, length = self._checked_request()
            body = self._read_body(length)
        except RequestError as error:
            self._send_text(error.status, str(error), close=True)
            return
        except OSError as error:  # the client went silent or away
            self.log_error("reading the body: %s", error)
            self.close_connection = True
            return
        try:
            with self.server.slots:
                image = make_image(route, sizes, format, keywords, body)
        except imgresize.ImgResizeError as error:
            self._send_text(422, str(error))
            return
        self._send(200, image, CONTENT_TYPES[format])

    def do_GET(self):
        if self._route() == "/":
            self._send_text(200, __doc__.strip())
        else:
            self._not_allowed()

    do_HEAD = do_GET

    def _not_allowed(self):
        allowed = "GET, HEAD" if self._route() == "/" else "POST"
        self._send_text(405, "%s takes %s, not %s" % (self._route(), allowed, self.command),
                        close=True, headers=[("Allow", allowed)])

    do_PUT = do_DELETE = do_PATCH = do_OPTIONS = _not_allowed

    def log_message(self, format, *arguments):
        if not self.server.quiet:
            super().log_message(format, *arguments)


class ThumbnailServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, max_bytes, max_side, jobs, quiet):
        if ":" in address[0]:
            self.address_family = socket.AF_INET6
        self.max_bytes = max_bytes
        self.max_side = max_side
        self.slots = threading.BoundedSemaphore(jobs)
        self.quiet = quiet
        super().__init__(address, ThumbnailHandler)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1",
                        help="address to listen on (default 127.0.0.1; 0.0.0.0 for all)")
    parser.add_argument("--port", type=int, default=8080,
                        help="port (default 8080; 0 takes a free one, printed at start)")
    parser.add_argument("--max-bytes", type=int, default=20 * 1000 * 1000,
                        help="largest body taken, in bytes (default 20000000)")
    parser.add_argument("--max-side", type=int, default=4096,
                        help="largest size, width or height asked for (default 4096)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="images resized at once (default: one per processor)")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    arguments = parser.parse_args(argv)
    for name in ("max_bytes", "max_side", "jobs"):
        if getattr(arguments, name) < 1:
            parser.error("--%s must be at least 1" % name.replace("_", "-"))
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    try:
        imgresize.load()
    except OSError as error:
        print("thumbnail_server: %s" % error, file=sys.stderr)
        return 2
    server = ThumbnailServer((arguments.host, arguments.port), arguments.max_bytes,
                             arguments.max_side, arguments.jobs, arguments.quiet)
    # A stop request (kill, a service manager) ends the loop like Ctrl-C.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    host, port = server.server_address[:2]
    print("Serving thumbnails on http://%s:%d/" % (host if ":" not in host else "[%s]" % host,
                                                   port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
