"""The Python package as a user gets it: `pip install` of the source tree
into a fresh virtual environment, then the module used from elsewhere with
no environment variable.

The source tree is copied first, so the build leaves nothing in the
repository. IMGRESIZE_STB_SOURCE_DIR (set by CTest) points the package's
CMake build at the stb headers this build already has.
"""
import os
import shutil
import subprocess
import sys

import pytest

from conftest import REPOSITORY, png_size, write_png


def _copy_source(target):
    def ignored(directory, names):
        top = os.path.samefile(directory, REPOSITORY)
        return [name for name in names
                if name in (".git", "__pycache__") or name.endswith(".egg-info")
                or (top and (name.startswith("build") or name == "sample-out"))]
    shutil.copytree(REPOSITORY, str(target), ignore=ignored, symlinks=True)


def _clean_environment(**extra):
    """The environment of a user who set nothing up for this library."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("QUENDRIL_IMGRESIZE_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH",
                                  "PYTHONHOME")}
    environment.update(extra)
    return environment


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    """A virtual environment (with the system's site packages, for
    setuptools and wheel) into which pip installed the package offline."""
    for module, package in (("setuptools", "python3-setuptools"), ("wheel", "python3-wheel")):
        try:
            __import__(module)
        except ImportError:
            pytest.skip("%s not installed (Debian: %s)" % (module, package))
    work = tmp_path_factory.mktemp("package")
    source = work / "source"
    _copy_source(source)
    venv = work / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    if made.returncode != 0 and "ensurepip" in made.stdout + made.stderr:
        pytest.skip("no venv with pip (Debian: python3-venv)")
    assert made.returncode == 0, made.stdout + made.stderr
    python = venv / ("Scripts" if os.name == "nt" else "bin") / "python"

    extra = {}
    if os.environ.get("IMGRESIZE_STB_SOURCE_DIR"):
        extra["CMAKE_ARGS"] = "-DSTB_INCLUDE_DIR=" + os.environ["IMGRESIZE_STB_SOURCE_DIR"]
    done = subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation",
                           "--no-index", "--no-cache-dir", "--disable-pip-version-check",
                           str(source)],
                          capture_output=True, text=True, env=_clean_environment(**extra))
    assert done.returncode == 0, done.stdout + done.stderr
    # Nothing of the build leaves the copied tree's own build directory.
    shutil.rmtree(str(source))
    elsewhere = work / "elsewhere"
    elsewhere.mkdir()
    return python, elsewhere


def _run(python, directory, script):
    return subprocess.run([str(python), "-c", script], cwd=str(directory), capture_output=True,
                          text=True, env=_clean_environment())


def test_installed_module_works_from_any_directory(installed):
    python, elsewhere = installed
    write_png(str(elsewhere / "photo.png"), 40, 30)
    script = """
import os, quendril_imgresize as m
library = m.load()._name
package = os.path.dirname(m.__file__)
print(package)
print(os.path.dirname(library) == package, os.path.islink(library))
print(os.path.isfile(os.path.join(package, "py.typed")))
m.set_filter("lanczos3")
m.fit("photo.png", "small.png", 20, 20)
print(m.info("small.png")["format"])
try:
    m.fit("missing.png", "x.png", 5, 5)
except m.ImgResizeError as error:
    print(error)
"""
    done = _run(python, elsewhere, script)
    assert done.returncode == 0, done.stderr
    package, beside, typed, record, message = done.stdout.splitlines()
    assert os.path.commonpath([package, str(python.parent.parent)]) == str(python.parent.parent)
    assert beside == "True False", "the package's own library, a file of its own"
    assert typed == "True"
    assert record == "png"
    assert png_size(elsewhere / "small.png") == (20, 15)
    assert message == "Failed to inspect or load image 'missing.png': can't fopen"


def test_type_checkers_see_the_annotations(installed):
    python, elsewhere = installed
    if _run(python, elsewhere, "import mypy").returncode != 0:
        pytest.skip("mypy not installed (Debian: python3-mypy)")
    good = elsewhere / "good.py"
    good.write_text("import pathlib\n"
                    "import quendril_imgresize as m\n"
                    "m.fit(pathlib.Path('a.png'), b'b.png', 10, 10)\n"
                    "written: int = m.batch('in', 'out', 5, 5)\n"
                    "width: int = m.info('a.png')['width']\n"
                    "thumb: bytes = m.fit_bytes(bytearray(b''), 9, 9, 'jpeg', quality=80,"
                    " filter='point')\n"
                    "height: int = m.info_bytes(memoryview(thumb)[1:])['height']\n")
    bad = elsewhere / "bad.py"
    bad.write_text("import quendril_imgresize as m\n"
                   "m.fit('a.png', 'b.png', '10', 10)\n"
                   "name: str = m.batch('in', 'out', 5, 5)\n"
                   "m.fit_bytes('a.png', 10, 10)\n"
                   "m.thumbnail_bytes(b'', 10, quality='80')\n")
    check = [str(python), "-m", "mypy", "--strict", "--no-incremental",
             "--cache-dir", os.devnull]
    done = subprocess.run(check + [str(good)], cwd=str(elsewhere), capture_output=True,
                          text=True, env=_clean_environment())
    assert done.returncode == 0, done.stdout + done.stderr
    done = subprocess.run(check + [str(bad)], cwd=str(elsewhere), capture_output=True,
                          text=True, env=_clean_environment())
    assert done.returncode == 1
    assert 'bad.py:2: error: Argument 3 to "fit" has incompatible type "str"' in done.stdout
    assert 'bad.py:3: error: Incompatible types in assignment' in done.stdout
    assert 'bad.py:4: error: Argument 1 to "fit_bytes" has incompatible type "str"' in done.stdout
    assert 'bad.py:5: error: Argument "quality" to "thumbnail_bytes" has incompatible type' in done.stdout
