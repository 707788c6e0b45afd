"""Resize images with the quendril-imgresize shared library (ctypes).

    import quendril_imgresize as imgresize
    imgresize.set_filter("lanczos3")
    imgresize.fit("photo.jpg", "small.png", 800, 800)
    print(imgresize.info("small.png"))   # {'width': 800, 'height': 600, ...}
    thumb = imgresize.thumbnail_bytes(upload, 128, "jpeg", quality=80)

Every operation raises ImgResizeError carrying the library's message when it
fails, and ValueError for a keyword it does not accept. Paths may be str,
bytes or os.PathLike: encoded with the file-system encoding on POSIX, as
UTF-8 on Windows (every name opens). Image data for the *_bytes functions
may be any bytes-like object; it is read in place, not copied.

The library is found, in this order: the path given to load(); the
environment variable QUENDRIL_IMGRESIZE_LIBRARY; a library file next to this
module (where `pip install` puts the one it builds); the system loader's
name for it (libquendril-imgresize.so.1, quendril-imgresize.dll,
libquendril-imgresize.1.dylib). It must be version 1.1 or later.

Threads: every operation makes a library context of its own, sets it up
from its arguments and frees it, and ctypes releases the GIL while the
library works, so calls from several threads run at once, on as many cores.
The defaults set by set_quality() and set_filter() belong to the module;
last_error() is kept per thread. The module never touches the library's
process-wide settings (those of imgresize_set_quality and the like).
"""

import ctypes
import json
import os
import sys
import threading
from typing import TYPE_CHECKING, Any, Dict, Iterator, List, Optional, Tuple, Union

if TYPE_CHECKING:
    import array
    import mmap

#: What the functions accept as a path: str, bytes or an os.PathLike.
PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

#: What the *_bytes functions accept as image data: any object with the
#: buffer protocol (collections.abc.Buffer from Python 3.12 on).
if sys.version_info >= (3, 12):
    from collections.abc import Buffer as BytesLike
else:
    BytesLike = Union[bytes, bytearray, memoryview, "array.array[Any]", "mmap.mmap",
                      "ctypes.Array[Any]"]

#: A filter by name (see FILTERS) or by code.
FilterArgument = Union[str, int]

__all__ = [
    "ImgResizeError", "load", "exact", "fit", "percent", "thumbnail", "batch",
    "info", "exact_bytes", "fit_bytes", "percent_bytes", "thumbnail_bytes", "info_bytes",
    "set_quality", "set_filter", "init", "cleanup", "last_error",
    "FILTERS", "FORMATS", "ENVIRONMENT_VARIABLE", "PathArgument", "BytesLike",
    "FilterArgument",
]

ENVIRONMENT_VARIABLE: str = "QUENDRIL_IMGRESIZE_LIBRARY"

#: Filter names accepted by set_filter() and the filter= keywords, with the
#: library's codes.
FILTERS: Dict[str, int] = {"point": 0, "bilinear": 1, "bicubic": 2, "lanczos3": 3}

#: Output format names of the *_bytes functions (any case), each with the
#: format it selects.
FORMATS: Dict[str, str] = {"png": "png", "jpeg": "jpeg", "jpg": "jpeg", "bmp": "bmp",
                           "tga": "tga"}

_DEFAULT_QUALITY = 85
_DEFAULT_FILTER = FILTERS["bicubic"]

# The reentrant family's codes (src/imgresize.h).
_RULE_EXACT, _RULE_FIT, _RULE_PERCENT, _RULE_THUMBNAIL = 0, 1, 2, 3
_OPTION_FILTER, _OPTION_QUALITY = 1, 2

_LOADER_NAMES: Tuple[str, ...]
if sys.platform == "win32":
    _LOADER_NAMES = ("quendril-imgresize.dll", "libquendril-imgresize.dll")
elif sys.platform == "darwin":
    _LOADER_NAMES = ("libquendril-imgresize.1.dylib", "libquendril-imgresize.dylib")
else:
    _LOADER_NAMES = ("libquendril-imgresize.so.1", "libquendril-imgresize.so")


class ImgResizeError(Exception):
    """An operation of the library failed; str(error) is the library's message."""


# Taken by load() only: the operations read _library once and keep the
# library object they took for the whole call.
_load_lock = threading.Lock()
_library: Optional[ctypes.CDLL] = None

# The module's defaults for calls that pass quality=None or filter=None.
# Each is a single int, read once per call.
_quality: int = _DEFAULT_QUALITY
_filter: int = _DEFAULT_FILTER

# The calling thread's last library message (last_error()).
_thread_state = threading.local()


def _declare(library: ctypes.CDLL) -> ctypes.CDLL:
    """Declares the signatures of the eleven functions and of the reentrant
    family on a loaded library."""
    c_int, c_char_p, c_void_p, c_size_t = ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t
    signatures: Dict[str, Tuple[List[Any], Any]] = {
        "imgresize_init": ([], c_int),
        "imgresize_cleanup": ([], None),
        "imgresize_set_quality": ([c_int], None),
        "imgresize_set_filter": ([c_int], None),
        # Returned texts are read as raw pointers and copied at once: they
        # belong to the library (or the context) and must never be freed.
        "imgresize_last_error": ([], c_void_p),
        "imgresize_exact": ([c_char_p, c_char_p, c_int, c_int], c_int),
        "imgresize_fit": ([c_char_p, c_char_p, c_int, c_int], c_int),
        "imgresize_percent": ([c_char_p, c_char_p, c_int], c_int),
        "imgresize_thumbnail": ([c_char_p, c_char_p, c_int], c_int),
        "imgresize_batch": ([c_char_p, c_char_p, c_int, c_int], c_int),
        "imgresize_info": ([c_char_p], c_void_p),
        # The reentrant family: a context is an opaque pointer.
        "imgresize_context_new": ([], c_void_p),
        "imgresize_context_free": ([c_void_p], None),
        "imgresize_context_set_target": ([c_void_p, c_int, c_int, c_int], c_int),
        "imgresize_context_set_option": ([c_void_p, c_int, c_int], c_int),
        "imgresize_context_set_format": ([c_void_p, c_char_p], c_int),
        "imgresize_context_error": ([c_void_p], c_void_p),
        "imgresize_resize_file": ([c_void_p, c_char_p, c_char_p], c_int),
        "imgresize_resize_memory": ([c_void_p, c_void_p, c_size_t, ctypes.POINTER(c_void_p),
                                     ctypes.POINTER(c_size_t)], c_int),
        "imgresize_batch_directory": ([c_void_p, c_char_p, c_char_p], c_int),
        "imgresize_info_file": ([c_void_p, c_char_p], c_void_p),
        "imgresize_info_memory": ([c_void_p, c_void_p, c_size_t], c_void_p),
        "imgresize_free": ([c_void_p], None),
    }
    for name, (argtypes, restype) in signatures.items():
        function = getattr(library, name)
        function.argtypes = argtypes
        function.restype = restype
    return library


def _open(path: str) -> ctypes.CDLL:
    # x64 Windows has one calling convention; WinDLL names the library's
    # __stdcall for 32-bit builds too. Both release the GIL during calls.
    loader = getattr(ctypes, "WinDLL") if sys.platform == "win32" else ctypes.CDLL
    return _declare(loader(path))


def _candidates(path: Optional[PathArgument]) -> Iterator[str]:
    if path is not None:
        yield os.fsdecode(path)
        return
    from_environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if from_environment:
        yield from_environment
        return
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _LOADER_NAMES:
        beside = os.path.join(here, name)
        if os.path.exists(beside):
            yield beside
    yield from _LOADER_NAMES


def load(path: Optional[PathArgument] = None) -> ctypes.CDLL:
    """Loads the library (see the module's text for the search order) and
    makes it the one the functions of this module call. Returns the ctypes
    library object. An explicit path or the environment variable is used
    alone: if it cannot be loaded, OSError is raised (also for a library
    older than 1.1, which lacks the reentrant functions)."""
    global _library
    errors: List[str] = []
    with _load_lock:
        for candidate in _candidates(path):
            try:
                _library = _open(candidate)
                return _library
            except (OSError, AttributeError) as error:
                errors.append("%s: %s" % (candidate, error))
        raise OSError("cannot load quendril-imgresize (set %s to its path)\n  %s"
                      % (ENVIRONMENT_VARIABLE, "\n  ".join(errors)))


def _lib() -> Any:
    library = _library
    return library if library is not None else load()


# ---- arguments ----------------------------------------------------------------

def _path(value: Optional[PathArgument], what: str) -> bytes:
    if value is None:
        raise TypeError("%s must be a path, not None" % what)
    if sys.platform == "win32":
        # The reentrant functions take UTF-8 on every platform; bytes paths
        # are UTF-8 on Windows already (PEP 529).
        value = os.fspath(value)
        encoded = value.encode("utf-8", "surrogatepass") if isinstance(value, str) else value
    else:
        encoded = os.fsencode(value)
    if b"\0" in encoded:
        # The library would read the name only up to the NUL.
        raise ValueError("embedded null byte in %s" % what)
    return encoded


def _int(value: int, what: str) -> int:
    """The library takes C ints; a value outside their range is refused
    rather than wrapped around by ctypes."""
    value = int(value)
    if not -2**31 <= value < 2**31:
        raise OverflowError("%s out of the C int range: %d" % (what, value))
    return value


def _filter_code(filter: FilterArgument) -> int:
    if isinstance(filter, str):
        try:
            return FILTERS[filter.lower()]
        except KeyError:
            raise ValueError("unknown filter %r; choose one of %s"
                             % (filter, ", ".join(FILTERS))) from None
    code = int(filter)
    if code not in FILTERS.values():
        raise ValueError("filter code must be 0 to 3, not %d" % code)
    return code


def _settings(quality: Optional[int], filter: Optional[FilterArgument]) -> Tuple[int, int]:
    """The quality and filter code of one call: its keywords, else the
    module's defaults. A per-call quality outside 1..100 is refused, not
    clamped as set_quality() clamps it: a keyword is checked where it is
    written."""
    if quality is None:
        chosen_quality = _quality
    else:
        if isinstance(quality, bool) or not isinstance(quality, int):
            raise TypeError("quality must be an int, not %s" % type(quality).__name__)
        if not 1 <= quality <= 100:
            raise ValueError("quality must be 1 to 100, not %d" % quality)
        chosen_quality = quality
    return chosen_quality, (_filter if filter is None else _filter_code(filter))


def _format_name(format: str) -> bytes:
    if not isinstance(format, str):
        raise TypeError("format must be a str, not %s" % type(format).__name__)
    try:
        return FORMATS[format.lower()].encode("ascii")
    except KeyError:
        raise ValueError("unknown format %r; choose one of png, jpeg (or jpg), bmp, tga"
                         % format) from None


def _text(address: Optional[int]) -> str:
    if not address:
        return ""
    raw = ctypes.string_at(address)
    # Messages carry paths as they were passed in.
    return raw.decode("utf-8", "replace") if sys.platform == "win32" else os.fsdecode(raw)


# ---- image data in place --------------------------------------------------------

class _PyBuffer(ctypes.Structure):
    """CPython's Py_buffer, filled by PyObject_GetBuffer."""
    _fields_ = [("buf", ctypes.c_void_p), ("obj", ctypes.c_void_p),
                ("len", ctypes.c_ssize_t), ("itemsize", ctypes.c_ssize_t),
                ("readonly", ctypes.c_int), ("ndim", ctypes.c_int),
                ("format", ctypes.c_char_p), ("shape", ctypes.c_void_p),
                ("strides", ctypes.c_void_p), ("suboffsets", ctypes.c_void_p),
                ("internal", ctypes.c_void_p)]


_get_buffer: Any = None
_release_buffer: Any = None
if hasattr(ctypes, "pythonapi"):
    # Private prototypes, so that argtypes set elsewhere on ctypes.pythonapi
    # cannot change them. They hold the GIL; a failure raises its exception.
    _get_buffer = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.py_object, ctypes.POINTER(_PyBuffer),
                                    ctypes.c_int)(("PyObject_GetBuffer", ctypes.pythonapi))
    _release_buffer = ctypes.PYFUNCTYPE(None, ctypes.POINTER(_PyBuffer))(
        ("PyBuffer_Release", ctypes.pythonapi))

_PyBUF_SIMPLE = 0  # contiguous bytes, read-only allowed


class _Borrowed:
    """The address and length of a bytes-like object's memory, held (the
    object can be neither freed nor resized) until the block ends. A
    non-contiguous buffer is refused with TypeError."""
    __slots__ = ("data", "view", "held", "copy")

    def __init__(self, data: BytesLike) -> None:
        self.data = data
        self.view = _PyBuffer()
        self.held = False
        self.copy: Optional[bytes] = None

    def __enter__(self) -> Tuple[Any, int]:
        if _get_buffer is None:
            # Without CPython's C API (PyPy): one copy, bytes passed as they are.
            with memoryview(self.data) as view:
                if not view.c_contiguous:
                    raise TypeError("data must be a contiguous bytes-like object")
                self.copy = self.data if isinstance(self.data, bytes) else view.tobytes()
            return self.copy, len(self.copy)
        try:
            _get_buffer(self.data, ctypes.byref(self.view), _PyBUF_SIMPLE)
        except BufferError as error:
            raise TypeError("data must be a contiguous bytes-like object (%s)" % error) from None
        self.held = True
        return self.view.buf, self.view.len

    def __exit__(self, *exception: Any) -> None:
        if self.held:
            _release_buffer(ctypes.byref(self.view))
            self.held = False


# ---- one call, one context ------------------------------------------------------

class _Context:
    """A library context made for one call and freed when the block ends."""
    __slots__ = ("library", "handle")

    def __init__(self, library: Any) -> None:
        self.library = library
        self.handle = library.imgresize_context_new()
        if not self.handle:
            raise MemoryError("imgresize_context_new: out of memory")

    def __enter__(self) -> "_Context":
        return self

    def __exit__(self, *exception: Any) -> None:
        self.library.imgresize_context_free(self.handle)

    def error(self) -> str:
        return _text(self.library.imgresize_context_error(self.handle))

    def fail(self) -> None:
        message = self.error()
        _thread_state.message = message
        raise ImgResizeError(message)

    def set_up(self, rule: int, a: int, b: int, settings: Tuple[int, int],
               format: Optional[bytes] = None) -> None:
        """Target, quality, filter and output format; the module checked
        every value, so a refusal here is a fault of the arguments all the
        same."""
        library, handle = self.library, self.handle
        quality, filter_code = settings
        if not (library.imgresize_context_set_target(handle, rule, a, b)
                and library.imgresize_context_set_option(handle, _OPTION_QUALITY, quality)
                and library.imgresize_context_set_option(handle, _OPTION_FILTER, filter_code)
                and (format is None or library.imgresize_context_set_format(handle, format))):
            raise ValueError(self.error())


def _succeeded(message: str = "") -> None:
    _thread_state.message = message


def _resize_file(rule: int, a: int, b: int, input_path: PathArgument, output_path: PathArgument,
                 quality: Optional[int], filter: Optional[FilterArgument]) -> None:
    src, dst = _path(input_path, "input_path"), _path(output_path, "output_path")
    settings = _settings(quality, filter)
    library = _lib()
    with _Context(library) as context:
        context.set_up(rule, a, b, settings)
        if not library.imgresize_resize_file(context.handle, src, dst):
            context.fail()
    _succeeded()


def _resize_bytes(rule: int, a: int, b: int, data: BytesLike, format: str,
                  quality: Optional[int], filter: Optional[FilterArgument]) -> bytes:
    format_name = _format_name(format)
    settings = _settings(quality, filter)
    library = _lib()
    output = ctypes.c_void_p()
    output_size = ctypes.c_size_t()
    with _Context(library) as context, _Borrowed(data) as (address, size):
        context.set_up(rule, a, b, settings, format_name)
        ok = library.imgresize_resize_memory(context.handle, address, size,
                                             ctypes.byref(output), ctypes.byref(output_size))
        try:
            if not ok:
                context.fail()
            result = ctypes.string_at(output, output_size.value)
        finally:
            library.imgresize_free(output)
    _succeeded()
    return result


def _record(context: _Context, address: Optional[int]) -> Dict[str, Any]:
    record = _text(address)
    if not record:
        context.fail()
    parsed: Dict[str, Any] = json.loads(record)
    return parsed


# ---- files ----------------------------------------------------------------------

def exact(input_path: PathArgument, output_path: PathArgument, width: int, height: int, *,
          quality: Optional[int] = None, filter: Optional[FilterArgument] = None) -> None:
    """Resizes to exactly width x height pixels (the aspect ratio is not kept).
    The output's format follows its extension (.png, .jpg/.jpeg, .bmp, .tga;
    PNG otherwise). quality (JPEG, 1 to 100) and filter (a name of FILTERS
    or its code) apply to this call; None takes the module's default."""
    _resize_file(_RULE_EXACT, _int(width, "width"), _int(height, "height"), input_path,
                 output_path, quality, filter)


def fit(input_path: PathArgument, output_path: PathArgument, max_width: int,
        max_height: int, *, quality: Optional[int] = None,
        filter: Optional[FilterArgument] = None) -> None:
    """Resizes to fit within max_width x max_height, keeping the aspect ratio
    of the picture as displayed (EXIF orientation applied); enlarges as well
    as shrinks. quality and filter: see exact()."""
    _resize_file(_RULE_FIT, _int(max_width, "max_width"), _int(max_height, "max_height"),
                 input_path, output_path, quality, filter)


def percent(input_path: PathArgument, output_path: PathArgument, percent: int, *,
            quality: Optional[int] = None, filter: Optional[FilterArgument] = None) -> None:
    """Scales by a percentage (50 halves, 200 doubles). quality and filter:
    see exact()."""
    _resize_file(_RULE_PERCENT, _int(percent, "percent"), 0, input_path, output_path,
                 quality, filter)


def thumbnail(input_path: PathArgument, output_path: PathArgument, size: int, *,
              quality: Optional[int] = None, filter: Optional[FilterArgument] = None) -> None:
    """Fits the image within a size x size square. quality and filter: see
    exact()."""
    _resize_file(_RULE_THUMBNAIL, _int(size, "size"), 0, input_path, output_path,
                 quality, filter)


def batch(input_dir: PathArgument, output_dir: PathArgument, max_width: int,
          max_height: int, *, quality: Optional[int] = None,
          filter: Optional[FilterArgument] = None) -> int:
    """Fits every .png/.jpg/.jpeg/.bmp/.tga file directly in input_dir (any
    case) within the bounds, writing each under its own name into output_dir
    (created when missing, one level). Returns the number of files written.
    A file that fails does not stop the batch and is not counted; compare the
    count with the number of files you expect (last_error() names the last
    file's failure if that file failed). Raises ImgResizeError only when the
    batch cannot start. quality and filter: see exact()."""
    src, dst = _path(input_dir, "input_dir"), _path(output_dir, "output_dir")
    bounds = _int(max_width, "max_width"), _int(max_height, "max_height")
    settings = _settings(quality, filter)
    library = _lib()
    with _Context(library) as context:
        context.set_up(_RULE_FIT, bounds[0], bounds[1], settings)
        written: int = library.imgresize_batch_directory(context.handle, src, dst)
        if written < 0:
            context.fail()
        _succeeded(context.error())
    return written


def info(path: PathArgument) -> Dict[str, Any]:
    """Returns the image's record as a dict: width, height, format ("png",
    "jpeg", "bmp", "gif", "webp", "tga" or "unknown"), file_size and
    channels (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA). Width and height are
    those of the picture as displayed: a photograph with an EXIF orientation
    that turns it a quarter reports its sides swapped."""
    encoded = _path(path, "path")
    library = _lib()
    with _Context(library) as context:
        record = _record(context, library.imgresize_info_file(context.handle, encoded))
    _succeeded()
    return record


# ---- memory ---------------------------------------------------------------------

def exact_bytes(data: BytesLike, width: int, height: int, format: str = "png", *,
                quality: Optional[int] = None,
                filter: Optional[FilterArgument] = None) -> bytes:
    """exact() from memory to memory: `data` holds an image file (any
    bytes-like object, read in place); returns the resized image encoded as
    `format` ("png", "jpeg" or "jpg", "bmp", "tga"), the same bytes exact()
    would write to a file of that format."""
    return _resize_bytes(_RULE_EXACT, _int(width, "width"), _int(height, "height"), data,
                         format, quality, filter)


def fit_bytes(data: BytesLike, max_width: int, max_height: int, format: str = "png", *,
              quality: Optional[int] = None,
              filter: Optional[FilterArgument] = None) -> bytes:
    """fit() from memory to memory; see exact_bytes()."""
    return _resize_bytes(_RULE_FIT, _int(max_width, "max_width"),
                         _int(max_height, "max_height"), data, format, quality, filter)


def percent_bytes(data: BytesLike, percent: int, format: str = "png", *,
                  quality: Optional[int] = None,
                  filter: Optional[FilterArgument] = None) -> bytes:
    """percent() from memory to memory; see exact_bytes()."""
    return _resize_bytes(_RULE_PERCENT, _int(percent, "percent"), 0, data, format, quality,
                         filter)


def thumbnail_bytes(data: BytesLike, size: int, format: str = "png", *,
                    quality: Optional[int] = None,
                    filter: Optional[FilterArgument] = None) -> bytes:
    """thumbnail() from memory to memory; see exact_bytes()."""
    return _resize_bytes(_RULE_THUMBNAIL, _int(size, "size"), 0, data, format, quality,
                         filter)


def info_bytes(data: BytesLike) -> Dict[str, Any]:
    """info() of an image file held in memory (any bytes-like object):
    width, height, format, file_size (the length of data) and channels."""
    library = _lib()
    with _Context(library) as context, _Borrowed(data) as (address, size):
        record = _record(context, library.imgresize_info_memory(context.handle, address, size))
    _succeeded()
    return record


# ---- settings -------------------------------------------------------------------

def set_quality(quality: int) -> None:
    """Sets the module's default JPEG quality (calls with quality=None);
    clamped into 1 to 100 (0 and below give 1, above 100 gives 100)."""
    global _quality
    _quality = min(100, max(1, _int(quality, "quality")))


def set_filter(filter: FilterArgument) -> None:
    """Sets the module's default resampling filter (calls with filter=None):
    "point", "bilinear", "bicubic" (the default) or "lanczos3", or its code
    0 to 3."""
    global _filter
    _filter = _filter_code(filter)


def init() -> None:
    """Loads the library if needed and restores the module's defaults:
    quality 85, filter bicubic; empties the calling thread's last_error()."""
    global _quality, _filter
    _lib()
    _quality, _filter = _DEFAULT_QUALITY, _DEFAULT_FILTER
    _succeeded()


def cleanup() -> None:
    """The same as init(): the module and the library hold nothing else
    between calls."""
    init()


def last_error() -> str:
    """The library's message of the calling thread's last operation: "" after
    a success (and before any operation), else the failure's message (the
    same text as the ImgResizeError it raised). After batch() it names the
    last file's failure if that file failed. Errors of the arguments
    (ValueError, TypeError, OverflowError) leave it alone."""
    message: str = getattr(_thread_state, "message", "")
    return message
