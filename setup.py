"""Builds the Python package: the ctypes module plus the shared library.

The library is built with this project's CMake build (CMake 3.25 and a C++17
compiler; the stb headers are fetched by the configure, or taken from
CMAKE_ARGS=-DSTB_INCLUDE_DIR=...) and copied into the package under the
name the module looks for beside itself. The wheel is tagged for the
platform but not for a Python version: the module reaches the library
through ctypes and has no compiled part of its own.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel: pip builds wheels only with it
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = "quendril_imgresize"

if sys.platform == "win32":
    # The DLL, and the name the module loads it by.
    LIBRARY_FILES = [("quendril-imgresize.dll", "quendril-imgresize.dll")]
elif sys.platform == "darwin":
    LIBRARY_FILES = [("libquendril-imgresize.1.dylib", "libquendril-imgresize.1.dylib")]
else:
    LIBRARY_FILES = [("libquendril-imgresize.so.1", "libquendril-imgresize.so.1")]


def header_version():
    """The library's version, from its header."""
    with open(os.path.join(HERE, "src", "imgresize.h")) as header:
        match = re.search(r'#define IMGRESIZE_VERSION_STRING "([^"]+)"', header.read())
    if match is None:
        raise RuntimeError("src/imgresize.h defines no IMGRESIZE_VERSION_STRING")
    return match.group(1)


class BuildWithLibrary(build_py):
    """build_py, then the shared library into the package."""

    def run(self):
        super().run()
        cmake = shutil.which("cmake")
        if cmake is None:
            raise RuntimeError("building quendril-imgresize needs CMake 3.25 or later "
                               "(Debian: apt-get install cmake g++ zlib1g-dev)")
        build_dir = os.path.join(os.path.abspath(self.get_finalized_command("build").build_base),
                                 "cmake")
        configure = [cmake, "-S", HERE, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DIMGRESIZE_BUILD_TESTS=OFF", "-DIMGRESIZE_BUILD_EXAMPLES=OFF",
                     "-DIMGRESIZE_BUILD_CLI=OFF", "-DIMGRESIZE_INSTALL=OFF"]
        configure += shlex.split(os.environ.get("CMAKE_ARGS", ""))
        subprocess.check_call(configure)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")
        subprocess.check_call([cmake, "--build", build_dir, "--config", "Release",
                               "--target", "quendril-imgresize", "--parallel", jobs])
        target = os.path.join(self.build_lib, PACKAGE)
        for built_name, package_name in LIBRARY_FILES:
            built = self._find(build_dir, built_name)
            # The file itself, not a symbolic link: wheels hold no links.
            shutil.copyfile(os.path.realpath(built), os.path.join(target, package_name))

    @staticmethod
    def _find(build_dir, name):
        for directory in (build_dir, os.path.join(build_dir, "bin"),
                          os.path.join(build_dir, "Release"),
                          os.path.join(build_dir, "bin", "Release")):
            candidate = os.path.join(directory, name)
            if os.path.exists(candidate):
                return candidate
        raise RuntimeError("the CMake build in %s made no %s" % (build_dir, name))


commands = {"build_py": BuildWithLibrary}
if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """A wheel for this platform and any Python 3."""

        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            return ("py3", "none") + tuple(super().get_tag()[2:])

    commands["bdist_wheel"] = PlatformWheel

setup(version=header_version(), cmdclass=commands)
