"""The module on the library's reentrant interface: images from memory to
memory, per-call quality and filter, last_error() per thread, and calls
from several threads at once."""
import array
import concurrent.futures
import ctypes
import mmap
import os
import random
import threading
import tracemalloc

import pytest

from conftest import png_bomb, png_bytes, write_corrupt

import quendril_imgresize as imgresize


pytestmark = pytest.mark.usefixtures("fresh_library")


INPUT_FORMATS = ["png", "jpg", "bmp", "tga"]


@pytest.fixture(scope="module")
def inputs(tmp_path_factory, library_path):
    """A 40x30 pattern as a file of each format the library writes, by
    format name: (path, bytes)."""
    imgresize.load(library_path)
    directory = tmp_path_factory.mktemp("inputs")
    source = directory / "pattern.png"
    source.write_bytes(png_bytes(40, 30))
    made = {}
    for name in INPUT_FORMATS:
        path = directory / ("input." + name)
        imgresize.exact(source, path, 40, 30)
        made[name] = (str(path), path.read_bytes())
    return made


def _failure(call, *arguments, **keywords):
    with pytest.raises(imgresize.ImgResizeError) as caught:
        call(*arguments, **keywords)
    return str(caught.value)


# ---- memory against files -----------------------------------------------------

# The operations on the 40x30 pattern, with the sizes worked out by hand
# from the documented rounding.
OPERATIONS = [
    ("exact", (17, 9), (17, 9)),
    ("fit", (20, 20), (20, 15)),
    ("percent", (50,), (20, 15)),
    ("thumbnail", (8,), (8, 6)),
]

# Output format names and what info() calls the result.
OUTPUT_FORMATS = [("png", "png"), ("jpeg", "jpeg"), ("jpg", "jpeg"), ("bmp", "bmp"),
                  ("tga", "tga")]


@pytest.mark.parametrize("operation,arguments,size", OPERATIONS)
@pytest.mark.parametrize("format,described", OUTPUT_FORMATS)
def test_bytes_equal_the_file_written_for_every_format(tmp_path, inputs, operation, arguments,
                                                       size, format, described):
    to_file = getattr(imgresize, operation)
    to_bytes = getattr(imgresize, operation + "_bytes")
    for input_format, (path, data) in inputs.items():
        output = tmp_path / ("%s-out.%s" % (input_format, format))
        to_file(path, output, *arguments)
        result = to_bytes(data, *arguments, format)
        assert result == output.read_bytes(), (input_format, format)
        record = imgresize.info_bytes(result)
        assert (record["width"], record["height"], record["format"]) == size + (described,)


def test_the_default_output_format_is_png(inputs):
    _, data = inputs["jpg"]
    assert imgresize.fit_bytes(data, 20, 20) == imgresize.fit_bytes(data, 20, 20, "png")
    assert imgresize.fit_bytes(data, 20, 20, "PNG") == imgresize.fit_bytes(data, 20, 20, "png")


# Every image of a kind: width, height, format, channels (file_size is the
# data's length).
INFO_CASES = [
    (lambda: png_bytes(5, 4, 1), (5, 4, "png", 1)),
    (lambda: png_bytes(5, 4, 2), (5, 4, "png", 2)),
    (lambda: png_bytes(5, 4, 3), (5, 4, "png", 3)),
    (lambda: png_bytes(5, 4, 4), (5, 4, "png", 4)),
    (lambda: imgresize.exact_bytes(png_bytes(5, 4, 4), 6, 3, "tga"), (6, 3, "tga", 4)),
    (lambda: imgresize.exact_bytes(png_bytes(5, 4, 4), 6, 3, "bmp"), (6, 3, "bmp", 4)),
    (lambda: imgresize.exact_bytes(png_bytes(5, 4, 4), 6, 3, "jpeg"), (6, 3, "jpeg", 3)),
    (lambda: png_bomb(), (26754, 26754, "png", 1)),  # the header alone is described
]


@pytest.mark.parametrize("make,expected", INFO_CASES)
def test_info_bytes_describes_the_image_as_info_does(tmp_path, make, expected):
    data = make()
    record = imgresize.info_bytes(data)
    assert record == {"width": expected[0], "height": expected[1], "format": expected[2],
                      "channels": expected[3], "file_size": len(data)}
    path = tmp_path / ("image." + expected[2])
    path.write_bytes(data)
    assert imgresize.info(path) == record


# ---- what counts as data --------------------------------------------------------

def _mapped_file(tmp_path, data):
    path = tmp_path / "mapped.png"
    path.write_bytes(data)
    with open(path, "rb") as file:
        return mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ)


def _anonymous_map(tmp_path, data):
    mapped = mmap.mmap(-1, len(data))
    mapped.write(data)
    return mapped


def _rows_of_eight(data):
    padded = data + bytes(-len(data) % 8)
    return memoryview(padded).cast("B", [len(padded) // 8, 8])


BYTES_LIKE = [
    ("bytes", lambda tmp_path, data: data),
    ("bytearray", lambda tmp_path, data: bytearray(data)),
    ("memoryview", lambda tmp_path, data: memoryview(data)),
    ("slice of a memoryview", lambda tmp_path, data: memoryview(b"head" + data + b"tail")[4:-4]),
    ("read-only view of a bytearray",
     lambda tmp_path, data: memoryview(bytearray(data)).toreadonly()),
    ("array of bytes", lambda tmp_path, data: array.array("B", data)),
    ("ctypes array", lambda tmp_path, data: (ctypes.c_ubyte * len(data)).from_buffer_copy(data)),
    ("memoryview cast to 2-D", lambda tmp_path, data: _rows_of_eight(data)),
    ("read-only file map", _mapped_file),
    ("anonymous map", _anonymous_map),
]


@pytest.mark.parametrize("kind,make", BYTES_LIKE, ids=[kind for kind, _ in BYTES_LIKE])
def test_every_bytes_like_object_is_read(tmp_path, inputs, kind, make):
    _, data = inputs["png"]
    expected = imgresize.fit_bytes(data, 20, 20, "jpeg", quality=70)
    wrapped = make(tmp_path, data)
    assert imgresize.fit_bytes(wrapped, 20, 20, "jpeg", quality=70) == expected
    record = imgresize.info_bytes(wrapped)
    assert (record["width"], record["height"]) == (40, 30)
    assert record["file_size"] == memoryview(wrapped).nbytes


def test_data_is_read_in_place_and_released_after_the_call():
    # 8 MB of data after a small image: a copy of it would show in the
    # Python allocator's peak; a hold kept after the call would make the
    # bytearray impossible to resize.
    data = bytearray(png_bytes(40, 30) + bytes(8 << 20))
    tracemalloc.start()
    try:
        imgresize.fit_bytes(data, 20, 20)
        imgresize.info_bytes(memoryview(data)[:len(data) - 1])
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 1 << 20
    data[:4] = b"JUNK"
    _failure(imgresize.fit_bytes, data, 20, 20)
    data += b"more"
    data.clear()


NOT_DATA = [
    ("non-contiguous view", lambda: memoryview(png_bytes(8, 8))[::2], TypeError),
    ("text", lambda: "\x89PNG", TypeError),
    ("None", lambda: None, TypeError),
    ("list of ints", lambda: list(png_bytes(8, 8)), TypeError),
    ("released view", lambda: _released_view(), ValueError),
]


def _released_view():
    view = memoryview(png_bytes(8, 8))
    view.release()
    return view


@pytest.mark.parametrize("kind,make,error", NOT_DATA, ids=[kind for kind, _, _ in NOT_DATA])
@pytest.mark.parametrize("call", [lambda data: imgresize.fit_bytes(data, 4, 4),
                                  lambda data: imgresize.info_bytes(data)],
                         ids=["fit_bytes", "info_bytes"])
def test_objects_that_are_not_contiguous_bytes_are_refused(kind, make, error, call):
    with pytest.raises(error):
        call(make())


# ---- failures -----------------------------------------------------------------

def _hostile_inputs():
    whole = png_bytes(40, 30)
    return [
        ("not an image", b"this is not an image at all"),
        ("cut short", whole[:len(whole) // 2]),
        ("header only", whole[:33]),
        ("bomb", png_bomb()),
    ]


@pytest.mark.parametrize("name,data", _hostile_inputs(), ids=[n for n, _ in _hostile_inputs()])
@pytest.mark.parametrize("operation,arguments", [(o, a) for o, a, _ in OPERATIONS])
def test_a_bad_image_fails_with_the_files_message_naming_memory(tmp_path, name, data, operation,
                                                               arguments):
    path = str(tmp_path / "bad.png")
    with open(path, "wb") as file:
        file.write(data)
    from_file = _failure(getattr(imgresize, operation), path, str(tmp_path / "o.png"), *arguments)
    from_memory = _failure(getattr(imgresize, operation + "_bytes"), data, *arguments)
    assert from_memory == from_file.replace("'%s'" % path, "'<memory>'")
    assert "'<memory>'" in from_memory
    assert imgresize.last_error() == from_memory


def test_empty_data_and_info_failures_carry_the_librarys_message(tmp_path):
    for empty in (b"", bytearray(), memoryview(b"abc")[3:]):
        assert _failure(imgresize.fit_bytes, empty, 4, 4) == "Input data is NULL or empty"
        assert _failure(imgresize.info_bytes, empty) == "Input data is NULL or empty"
    path = write_corrupt(str(tmp_path / "corrupt.png"))
    from_file = _failure(imgresize.info, path)
    with open(path, "rb") as file:
        from_memory = _failure(imgresize.info_bytes, file.read())
    assert from_memory == from_file.replace("'%s'" % path, "'<memory>'")
    assert from_memory.startswith("Failed to read image info for '<memory>': ")


def test_size_errors_carry_the_same_messages_as_the_files(inputs):
    _, data = inputs["png"]
    cases = [
        (lambda: imgresize.exact_bytes(data, 0, 100), "Invalid target dimensions: 0x100 (must be > 0)"),
        (lambda: imgresize.fit_bytes(data, 5, -1),
         "Invalid bounds: max_width=5, max_height=-1 (must be > 0)"),
        (lambda: imgresize.percent_bytes(data, 0), "Invalid percent: 0 (must be > 0)"),
        (lambda: imgresize.thumbnail_bytes(data, 0), "Invalid thumbnail size: 0 (must be > 0)"),
    ]
    for call, message in cases:
        assert _failure(call) == message


# Keywords and arguments the module refuses before the library runs.
BAD_ARGUMENTS = [
    ({"format": "gif"}, ValueError),
    ({"format": ""}, ValueError),
    ({"format": None}, TypeError),
    ({"filter": "sharp"}, ValueError),
    ({"filter": 4}, ValueError),
    ({"filter": -1}, ValueError),
    ({"quality": 0}, ValueError),
    ({"quality": 101}, ValueError),
    ({"quality": -85}, ValueError),
    ({"quality": 85.0}, TypeError),
    ({"quality": "85"}, TypeError),
    ({"quality": True}, TypeError),
]


@pytest.mark.parametrize("keywords,error", BAD_ARGUMENTS)
def test_bad_keywords_are_refused_and_leave_last_error_alone(tmp_path, inputs, keywords, error):
    path, data = inputs["png"]
    _failure(imgresize.fit_bytes, b"junk", 4, 4)
    before = imgresize.last_error()
    with pytest.raises(error):
        imgresize.fit_bytes(data, 4, 4, **keywords)
    if "format" not in keywords:
        with pytest.raises(error):
            imgresize.fit(path, tmp_path / "o.png", 4, 4, **keywords)
        with pytest.raises(error):
            imgresize.batch(tmp_path, tmp_path / "out", 4, 4, **keywords)
    assert not os.path.exists(tmp_path / "o.png")
    assert not os.path.exists(tmp_path / "out")
    assert imgresize.last_error() == before


def test_a_path_with_a_nul_is_refused_rather_than_cut_short(tmp_path, inputs):
    path, _ = inputs["png"]
    with pytest.raises(ValueError):
        imgresize.fit(path, str(tmp_path / "o.png\0.jpg"), 4, 4)
    with pytest.raises(ValueError):
        imgresize.info(path + "\0ignored")
    assert os.listdir(tmp_path) == []


# ---- quality and filter per call ----------------------------------------------------

def test_filter_keyword_selects_the_filter_and_overrides_the_default(inputs):
    _, data = inputs["png"]
    by_default = {}
    for name in imgresize.FILTERS:
        imgresize.set_filter(name)
        by_default[name] = imgresize.exact_bytes(data, 97, 71)
    assert len(set(by_default.values())) == 4, "the four filters must give four results"
    imgresize.set_filter("point")
    for name, code in imgresize.FILTERS.items():
        assert imgresize.exact_bytes(data, 97, 71, filter=name) == by_default[name], name
        assert imgresize.exact_bytes(data, 97, 71, filter=code) == by_default[name], name
    assert imgresize.exact_bytes(data, 97, 71, filter="Lanczos3") == by_default["lanczos3"]
    # the keyword did not change the default
    assert imgresize.exact_bytes(data, 97, 71) == by_default["point"]
    imgresize.init()
    assert imgresize.exact_bytes(data, 97, 71) == by_default["bicubic"]


def test_quality_keyword_and_the_clamped_default(inputs):
    _, data = inputs["png"]
    jpeg = {quality: imgresize.exact_bytes(data, 64, 48, "jpeg", quality=quality)
            for quality in (1, 5, 85, 95, 100)}
    assert len(jpeg[5]) < len(jpeg[95])
    assert imgresize.exact_bytes(data, 64, 48, "jpeg") == jpeg[85]
    # set_quality clamps where the keyword refuses (1 to 100)
    for setting, same_as in ((5, 5), (0, 1), (-20, 1), (101, 100), (1000, 100)):
        imgresize.set_quality(setting)
        assert imgresize.exact_bytes(data, 64, 48, "jpeg") == jpeg[same_as], setting
    assert imgresize.exact_bytes(data, 64, 48, "jpeg", quality=95) == jpeg[95]
    # quality is a JPEG setting only
    assert (imgresize.exact_bytes(data, 64, 48, quality=5)
            == imgresize.exact_bytes(data, 64, 48, quality=95))


def test_file_functions_take_the_keywords(tmp_path, inputs):
    path, data = inputs["png"]
    settings = {"quality": 7, "filter": "point"}
    imgresize.exact(path, tmp_path / "e.jpg", 30, 30, **settings)
    imgresize.fit(path, tmp_path / "f.jpg", 30, 30, **settings)
    imgresize.percent(path, tmp_path / "p.jpg", 75, **settings)
    imgresize.thumbnail(path, tmp_path / "t.jpg", 30, **settings)
    assert (tmp_path / "e.jpg").read_bytes() == imgresize.exact_bytes(data, 30, 30, "jpeg", **settings)
    assert (tmp_path / "f.jpg").read_bytes() == imgresize.fit_bytes(data, 30, 30, "jpeg", **settings)
    assert (tmp_path / "p.jpg").read_bytes() == imgresize.percent_bytes(data, 75, "jpeg", **settings)
    assert (tmp_path / "t.jpg").read_bytes() == imgresize.thumbnail_bytes(data, 30, "jpeg", **settings)
    assert (tmp_path / "f.jpg").read_bytes() != imgresize.fit_bytes(data, 30, 30, "jpeg")

    source_dir = tmp_path / "in"
    source_dir.mkdir()
    (source_dir / "a.jpg").write_bytes(data)  # PNG bytes under a JPEG name
    (source_dir / "b.png").write_bytes(data)
    assert imgresize.batch(source_dir, tmp_path / "out", 30, 30, **settings) == 2
    assert imgresize.last_error() == ""
    assert ((tmp_path / "out" / "a.jpg").read_bytes()
            == imgresize.fit_bytes(data, 30, 30, "jpeg", **settings))
    assert ((tmp_path / "out" / "b.png").read_bytes()
            == imgresize.fit_bytes(data, 30, 30, "png", **settings))


def test_batch_keeps_the_last_files_failure_in_last_error(tmp_path, inputs):
    _, data = inputs["png"]
    source_dir = tmp_path / "in"
    source_dir.mkdir()
    broken = write_corrupt(str(source_dir / "broken.png"))
    assert imgresize.batch(source_dir, tmp_path / "out", 10, 10) == 0
    assert imgresize.last_error() == "Failed to inspect or load image '%s': unknown image type" % broken


# ---- threads ------------------------------------------------------------------

def test_last_error_belongs_to_the_calling_thread(inputs):
    _, data = inputs["png"]
    failed, succeeded = threading.Event(), threading.Event()
    seen = {}

    def failing():
        _failure(imgresize.fit_bytes, b"junk", 4, 4)
        failed.set()
        succeeded.wait(30)
        seen["failing"] = imgresize.last_error()

    thread = threading.Thread(target=failing)
    thread.start()
    failed.wait(30)
    imgresize.fit_bytes(data, 4, 4)
    seen["succeeding"] = imgresize.last_error()
    succeeded.set()
    thread.join()
    assert seen == {"failing": "Failed to inspect or load image '<memory>': unknown image type",
                    "succeeding": ""}


def _read_pipe(pipe, writer):
    """Everything written into the named pipe until the writer thread ends;
    opened without waiting, so a writer that fails before opening the pipe
    cannot leave the test waiting."""
    chunks = []
    descriptor = os.open(pipe, os.O_RDONLY | os.O_NONBLOCK)
    try:
        while True:
            try:
                chunk = os.read(descriptor, 65536)
            except BlockingIOError:  # the writer is there, its data is not yet
                chunk = None
            if chunk:
                chunks.append(chunk)
            elif not writer.is_alive():
                break
            else:
                writer.join(0.01)
        while True:  # what the writer wrote after the last empty read
            chunk = os.read(descriptor, 65536)
            if not chunk:
                break
            chunks.append(chunk)
    finally:
        os.close(descriptor)
    return b"".join(chunks)


@pytest.mark.skipif(not hasattr(os, "mkfifo"), reason="needs named pipes")
def test_a_call_runs_while_another_waits_inside_the_library(tmp_path, inputs):
    # The first call writes to a named pipe: the library waits in open()
    # until a reader comes. Calls from another thread must go through
    # meanwhile; a module-wide lock would hold them until the reader came.
    path, data = inputs["png"]
    pipe = str(tmp_path / "pipe.png")
    os.mkfifo(pipe)
    waiting = threading.Thread(target=imgresize.fit, args=(path, pipe, 20, 20))
    waiting.start()
    others = concurrent.futures.ThreadPoolExecutor(1)
    try:
        meanwhile = others.submit(lambda: (imgresize.thumbnail_bytes(data, 8),
                                           imgresize.info_bytes(data)["width"],
                                           imgresize.info(path)["width"]))
        done, _ = concurrent.futures.wait([meanwhile], timeout=60)
        assert done, "calls waited for the call blocked in the library"
        assert meanwhile.result()[1:] == (40, 40)
    finally:
        written = _read_pipe(pipe, waiting)
        waiting.join()
        others.shutdown()
    assert written == imgresize.fit_bytes(data, 20, 20)


def _file_job(path, width, settings, extension):
    def job(output):
        imgresize.exact(path, output + extension, width, 7, **settings)
        with open(output + extension, "rb") as file:
            return file.read()
    return job


def _bytes_job(function, *arguments, **settings):
    return lambda output: function(*arguments, **settings)


def _outcome(job, output):
    """What a job gives (its result or its message) and last_error() after it."""
    try:
        outcome = ("ok", job(output))
    except imgresize.ImgResizeError as error:
        outcome = ("error", str(error))
    return outcome, imgresize.last_error()


def test_threads_mixing_memory_and_files_get_what_each_call_gets_alone(tmp_path, inputs):
    # Jobs of every kind with settings of their own, valid and hostile
    # inputs; each is made alone first, then all at once from eight threads,
    # in a shuffled order, three times over.
    images = {name: (path, data) for name, (path, data) in inputs.items()}
    large = tmp_path / "large.png"
    large.write_bytes(png_bytes(320, 240, 4))
    images["large"] = (str(large), large.read_bytes())
    for name, data in _hostile_inputs():
        path = tmp_path / ("%s.png" % name.replace(" ", "-"))
        path.write_bytes(data)
        images[name] = (str(path), data)
    filters = list(imgresize.FILTERS)
    formats = ["png", "jpeg", "bmp", "tga"]
    jobs = []
    for index, (name, (path, data)) in enumerate(sorted(images.items())):
        for variant in range(4):
            settings = {"quality": 10 + 25 * variant, "filter": filters[(index + variant) % 4]}
            format = formats[(index + variant) % 4]
            jobs += [
                _bytes_job(imgresize.fit_bytes, data, 17 + variant, 23, format, **settings),
                _bytes_job(imgresize.percent_bytes, data, 60 + 30 * variant, format, **settings),
                _bytes_job(imgresize.info_bytes, data),
                _file_job(path, 11 + variant, settings, "." + format),
                _bytes_job(imgresize.info, path),
            ]
    alone = [_outcome(job, str(tmp_path / ("alone-%d" % number)))
             for number, job in enumerate(jobs)]
    assert 0 < sum(outcome[0] == "error" for outcome, _ in alone) < len(jobs) // 2

    order = list(range(len(jobs))) * 3
    random.Random(21).shuffle(order)
    with concurrent.futures.ThreadPoolExecutor(8) as pool:
        futures = [(number, pool.submit(_outcome, jobs[number], str(tmp_path / ("at-once-%d" % turn))))
                   for turn, number in enumerate(order)]
        mismatched = [number for number, future in futures if future.result() != alone[number]]
    assert mismatched == []
