"""examples/thumbnail_server.py on a loopback port: photographs and hostile
files posted from several client threads at once, each answer checked
against the same call made directly; bad queries, bad requests and limits.

The images are the fuzzer's seed corpus and the hostile fixtures, written
by make_fuzz_corpus (IMGRESIZE_CORPUS_TOOL, set by CTest), and a larger
photograph-like JPEG made here."""
import concurrent.futures
import http.client
import os
import random
import re
import signal
import socket
import subprocess
import sys
import threading

import pytest

from conftest import REPOSITORY, png_bytes

import quendril_imgresize as imgresize

pytestmark = pytest.mark.usefixtures("fresh_library")

SERVER = os.path.join(REPOSITORY, "examples", "thumbnail_server.py")
MAX_BYTES = 1 << 20  # above every image posted, below the 413 case
MAX_SIDE = 1000


@pytest.fixture(scope="module")
def images(tmp_path_factory, library_path):
    """File name -> bytes: every seed and hostile fixture, and a 1200x900
    photograph-like JPEG."""
    tool = os.environ.get("IMGRESIZE_CORPUS_TOOL")
    if not tool:
        pytest.fail("IMGRESIZE_CORPUS_TOOL is not set; run these tests through ctest")
    directory = tmp_path_factory.mktemp("corpus")
    subprocess.run([tool, str(directory)], check=True, capture_output=True)
    found = {name: (directory / name).read_bytes() for name in sorted(os.listdir(directory))}
    imgresize.load(library_path)
    found["photograph.jpg"] = imgresize.exact_bytes(png_bytes(120, 90), 1200, 900, "jpeg",
                                                    quality=90)
    assert len(found) > 100 and sum(name.startswith("hostile-") for name in found) > 10
    assert max(len(data) for data in found.values()) <= MAX_BYTES
    return found


@pytest.fixture(scope="module")
def server(tmp_path_factory, library_path):
    """The server's (host, port), started with --port 0; on the way out it
    must stop cleanly on SIGTERM, having written nothing to stderr (no
    handler failed)."""
    errors_path = tmp_path_factory.mktemp("server") / "stderr"
    environment = dict(os.environ, PYTHONPATH=os.path.join(REPOSITORY, "python"),
                       QUENDRIL_IMGRESIZE_LIBRARY=library_path)
    with open(errors_path, "wb") as errors:
        process = subprocess.Popen(
            [sys.executable, SERVER, "--port", "0", "--max-bytes", str(MAX_BYTES),
             "--max-side", str(MAX_SIDE), "--jobs", "2", "--quiet"],
            stdout=subprocess.PIPE, stderr=errors, env=environment)
    try:
        line = process.stdout.readline().decode()
        match = re.fullmatch(r"Serving thumbnails on http://127\.0\.0\.1:(\d+)/\n", line)
        assert match, line + errors_path.read_text()
        yield "127.0.0.1", int(match.group(1))
    finally:
        process.send_signal(signal.SIGTERM)
        assert process.wait(timeout=60) == 0
        process.stdout.close()
        assert errors_path.read_text() == ""


def _post(connection, target, body, headers=None):
    connection.request("POST", target, body=body, headers=headers or {})
    response = connection.getresponse()
    return response.status, response.getheader("Content-Type"), response.read()


# Queries, the fit_bytes call each stands for, and the Content-Type of its
# answer.
QUERIES = [
    ("/thumbnail", (128, 128, "png", {}), "image/png"),
    ("/thumbnail?size=64&format=jpeg&quality=60", (64, 64, "jpeg", {"quality": 60}),
     "image/jpeg"),
    ("/thumbnail?size=48&format=JPG&filter=bilinear&quality=95",
     (48, 48, "jpeg", {"quality": 95, "filter": "bilinear"}), "image/jpeg"),
    ("/fit?width=80&height=40&format=bmp&filter=point", (80, 40, "bmp", {"filter": "point"}),
     "image/bmp"),
    ("/fit?height=120&width=33&format=tga&filter=LANCZOS3",
     (33, 120, "tga", {"filter": "lanczos3"}), "image/x-tga"),
]


def test_every_image_gets_its_thumbnail_or_the_librarys_message(server, images):
    # Every image with every query, from eight client threads at once, each
    # on a connection of its own kept open between requests.
    jobs = [(name, query) for name in images for query in QUERIES]
    random.Random(5).shuffle(jobs)
    connections = threading.local()

    def ask(job):
        if not hasattr(connections, "value"):
            connections.value = http.client.HTTPConnection(*server, timeout=60)
        return _post(connections.value, job[1][0], images[job[0]])

    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        answers = list(pool.map(ask, jobs))

    problems = []
    statuses = set()
    for (name, (target, (width, height, format, keywords), content_type)), answer in zip(jobs, answers):
        status, answered_type, body = answer
        statuses.add(status)
        try:
            expected = imgresize.fit_bytes(images[name], width, height, format, **keywords)
        except imgresize.ImgResizeError as error:
            if answer != (422, "text/plain; charset=utf-8", (str(error) + "\n").encode()):
                problems.append((name, target, answer[:2], body[:200]))
            continue
        if answer != (200, content_type, expected):
            problems.append((name, target, answer[:2], body[:200]))
            continue
        record = imgresize.info_bytes(body)
        fits = record["width"] <= width and record["height"] <= height
        touches = record["width"] == width or record["height"] == height
        if not (fits and touches and record["format"] == format):
            problems.append((name, target, record))
    assert problems == []
    assert statuses == {200, 422}


def test_a_connection_stays_open_after_a_bad_image(server, images):
    connection = http.client.HTTPConnection(*server, timeout=60)
    assert _post(connection, "/thumbnail", b"not an image")[0] == 422
    first = connection.sock
    assert _post(connection, "/thumbnail?size=10", images["png-rgb-8bit.png"])[0] == 200
    assert connection.sock is first
    connection.close()


# Requests refused before the library runs: status, the start of the
# answer's text and the Allow header where one is due. Each closes the
# connection.
BAD_REQUESTS = [
    ("POST", "/thumbnail?size=abc", 400, "size must be a whole number from 1 to 1000, not 'abc'",
     None),
    ("POST", "/thumbnail?size=0", 400, "size must be a whole number from 1 to 1000, not '0'",
     None),
    ("POST", "/thumbnail?size=1001", 400, "size must be a whole number from 1 to 1000", None),
    ("POST", "/thumbnail?size=%2B5", 400, "size must be a whole number from 1 to 1000, not '+5'",
     None),
    ("POST", "/fit?width=10", 400, "/fit needs width and height", None),
    ("POST", "/thumbnail?format=gif", 400,
     "format must be png, jpeg (or jpg), bmp or tga, not 'gif'", None),
    ("POST", "/thumbnail?quality=0", 400, "quality must be a whole number from 1 to 100", None),
    ("POST", "/thumbnail?quality=", 400, "quality must be a whole number from 1 to 100", None),
    ("POST", "/thumbnail?filter=sharp", 400,
     "filter must be one of point, bilinear, bicubic, lanczos3, not 'sharp'", None),
    ("POST", "/thumbnail?size=5&size=6", 400, "query key 'size' given twice", None),
    ("POST", "/thumbnail?width=5", 400, "unknown query key 'width' for /thumbnail", None),
    ("POST", "/resize?size=5", 404, "no such path: /resize", None),
    ("GET", "/thumbnail", 405, "/thumbnail takes POST, not GET", "POST"),
    ("PUT", "/thumbnail", 405, "/thumbnail takes POST, not PUT", "POST"),
    ("DELETE", "/", 405, "/ takes GET, HEAD, not DELETE", "GET, HEAD"),
]


@pytest.mark.parametrize("method,target,status,text,allow", BAD_REQUESTS)
def test_bad_requests_are_refused_with_what_is_wrong(server, images, method, target, status,
                                                     text, allow):
    connection = http.client.HTTPConnection(*server, timeout=60)
    connection.request(method, target, body=images["png-rgb-8bit.png"])
    response = connection.getresponse()
    body = response.read().decode()
    assert (response.status, response.getheader("Content-Type")) == (
        status, "text/plain; charset=utf-8")
    assert body.startswith(text), body
    assert response.getheader("Allow") == allow
    assert response.getheader("Connection") == "close"
    connection.close()


def test_an_empty_body_gets_the_librarys_message(server):
    connection = http.client.HTTPConnection(*server, timeout=60)
    assert _post(connection, "/thumbnail", b"") == (422, "text/plain; charset=utf-8",
                                                   b"Input data is NULL or empty\n")
    connection.close()


def _exchange(server, request, close_writing=False):
    """Sends raw bytes; returns (status line, headers, body) of the answer
    and whether the server closed the connection after it."""
    with socket.create_connection(server, timeout=60) as client:
        client.sendall(request)
        if close_writing:
            client.shutdown(socket.SHUT_WR)
        response = http.client.HTTPResponse(client)
        response.begin()
        body = response.read()
        closed = client.recv(1) == b""
    return response.status, response.getheader("Content-Length"), body.decode(), closed


RAW_REQUESTS = [
    ("no length", b"POST /thumbnail HTTP/1.1\r\nHost: t\r\n\r\n", False,
     411, "Content-Length required\n"),
    ("chunked", b"POST /thumbnail HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n"
     b"5\r\nabcde\r\n0\r\n\r\n", False,
     411, "send the image with a Content-Length, not chunked\n"),
    ("negative length", b"POST /thumbnail HTTP/1.1\r\nHost: t\r\nContent-Length: -5\r\n\r\n",
     False, 400, "bad Content-Length: '-5'\n"),
    ("above the limit", b"POST /thumbnail HTTP/1.1\r\nHost: t\r\nContent-Length: 1048577\r\n\r\n",
     False, 413, "image of 1048577 bytes is above the limit of 1048576 bytes\n"),
    ("far above the limit",
     b"POST /thumbnail HTTP/1.1\r\nHost: t\r\nContent-Length: 99999999999999999999999\r\n\r\n",
     False, 413, "image of 99999999999999999999999 bytes is above the limit of 1048576 bytes\n"),
    ("body cut short", b"POST /thumbnail HTTP/1.1\r\nHost: t\r\nContent-Length: 100\r\n\r\n"
     + b"x" * 40, True, 400, "body ended after 40 of 100 bytes\n"),
]


@pytest.mark.parametrize("name,request_bytes,close_writing,status,text", RAW_REQUESTS,
                         ids=[case[0] for case in RAW_REQUESTS])
def test_lengths_are_checked_before_the_body_is_read(server, name, request_bytes,
                                                     close_writing, status, text):
    answer = _exchange(server, request_bytes, close_writing)
    assert answer == (status, str(len(text)), text, True)


def _expecting(size, length):
    return (b"POST /thumbnail?size=%d HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\n"
            b"Content-Length: %d\r\n\r\n" % (size, length))


def test_expect_continue_is_answered_by_the_checks(server, images):
    data = images["png-rgb-8bit.png"]
    with socket.create_connection(server, timeout=60) as client:
        client.sendall(_expecting(16, len(data)))
        interim = b""
        while len(interim) < 25 and not interim.endswith(b"\r\n\r\n"):
            interim += client.recv(25 - len(interim)) or b"<closed>"
        assert interim == b"HTTP/1.1 100 Continue\r\n\r\n"
        client.sendall(data)
        response = http.client.HTTPResponse(client)
        response.begin()
        assert (response.status, response.read()) == (200, imgresize.fit_bytes(data, 16, 16))
    for size, length, status in ((16, MAX_BYTES + 1, 413), (0, len(data), 400)):
        with socket.create_connection(server, timeout=60) as client:
            client.sendall(_expecting(size, length))
            response = http.client.HTTPResponse(client)
            response.begin()
            assert response.status == status  # at once: no 100 Continue first


def test_get_and_head_of_the_root_give_the_usage(server):
    connection = http.client.HTTPConnection(*server, timeout=60)
    connection.request("GET", "/")
    response = connection.getresponse()
    text = response.read().decode()
    assert response.status == 200
    assert "/thumbnail" in text and "/fit" in text and "413" in text
    connection.request("HEAD", "/")
    response = connection.getresponse()
    assert (response.status, response.getheader("Content-Length"), response.read()) == (
        200, str(len(text.encode())), b"")
    connection.close()


def test_a_client_that_sends_too_much_anyway_still_gets_413(server):
    # http.client sends the whole body before it reads the answer: the
    # server answers first, then reads and drops the rest before closing.
    connection = http.client.HTTPConnection(*server, timeout=60)
    status, content_type, body = _post(connection, "/thumbnail", bytes(3 * MAX_BYTES))
    assert (status, body) == (413, b"image of 3145728 bytes is above the limit of 1048576 bytes\n")
    connection.close()
