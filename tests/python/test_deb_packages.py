"""The Debian packages as a user gets them: made by 'cpack --preset deb'
(IMGRESIZE_DEB_DIR, default build-deb), checked field by field, extracted
into a scratch root, and built against there with pkg-config and CMake."""
import os
import re
import subprocess

import pytest

from conftest import REPOSITORY, header_version

DEB_DIR = os.environ.get("IMGRESIZE_DEB_DIR", os.path.join(REPOSITORY, "build-deb"))
CONSUMER = os.path.join(REPOSITORY, "tests", "consumer")


def _output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout.strip()



VERSION = header_version() + "-1"
ARCH = _output("dpkg", "--print-architecture")
MULTIARCH = _output("dpkg-architecture", "-qDEB_HOST_MULTIARCH")
LIBDIR = "usr/lib/" + MULTIARCH
MAJOR = VERSION.split(".")[0]

# Package: (section, what its Depends must hold, its files besides the
# copyright file).
PACKAGES = {
    "libquendril-imgresize" + MAJOR: ("libs", [r"libc6 \(>= [0-9.]+\)", r"zlib1g \(>= "], {
        LIBDIR + "/libquendril-imgresize.so.%s" % header_version(),
        LIBDIR + "/libquendril-imgresize.so." + MAJOR,
    }),
    "libquendril-imgresize-dev": ("libdevel", [
        re.escape("libquendril-imgresize%s (= %s)" % (MAJOR, VERSION))], {
        "usr/include/imgresize.h",
        LIBDIR + "/libquendril-imgresize.so",
        LIBDIR + "/pkgconfig/quendril-imgresize.pc",
        LIBDIR + "/cmake/quendril-imgresize/quendril-imgresize-config.cmake",
        LIBDIR + "/cmake/quendril-imgresize/quendril-imgresize-config-version.cmake",
        LIBDIR + "/cmake/quendril-imgresize/quendril-imgresize-targets.cmake",
        LIBDIR + "/cmake/quendril-imgresize/quendril-imgresize-targets-release.cmake",
    }),
    "quendril-imgresize-tools": ("graphics", [
        re.escape("libquendril-imgresize%s (= %s)" % (MAJOR, VERSION)), r"libc6 \(>= "], {
        "usr/bin/imgresize",
    }),
}


def _deb(package):
    path = os.path.join(DEB_DIR, "%s_%s_%s.deb" % (package, VERSION, ARCH))
    if not os.path.exists(path):
        pytest.fail("%s is missing: run 'cmake --workflow --preset deb' first" % path)
    return path


@pytest.fixture(scope="module")
def root(tmp_path_factory):
    """Every package extracted into one scratch root, as dpkg would lay
    them out under /."""
    root = tmp_path_factory.mktemp("root")
    for package in PACKAGES:
        subprocess.run(["dpkg-deb", "-x", _deb(package), str(root)], check=True)
    return root


@pytest.mark.parametrize("package", sorted(PACKAGES))
def test_package_fields_and_files(package):
    section, depends, files = PACKAGES[package]
    fields = dict(line.split(": ", 1) for line in
                  _output("dpkg-deb", "-f", _deb(package), "Package", "Version", "Architecture",
                          "Section", "Depends").splitlines())
    assert (fields["Package"], fields["Version"], fields["Architecture"], fields["Section"]) == \
        (package, VERSION, ARCH, section)
    for pattern in depends:
        assert re.search(pattern, fields["Depends"]), (pattern, fields["Depends"])
    contents = _output("dpkg-deb", "-c", _deb(package))
    # "mode owner size date time ./path[ -> target]" for each file and link.
    names = {re.sub(r" -> .*$", "", line.split(None, 5)[5]).lstrip("./")
             for line in contents.splitlines() if not line.startswith("d")}
    assert names == files | {"usr/share/doc/%s/copyright" % package}


@pytest.mark.parametrize("package", sorted(PACKAGES))
def test_every_package_carries_the_licence(root, package):
    with open(os.path.join(REPOSITORY, "LICENSE")) as licence:
        expected = licence.read()
    assert (root / "usr" / "share" / "doc" / package / "copyright").read_text() == expected


def test_library_package_tells_dpkg_its_soname(root):
    package = "libquendril-imgresize" + MAJOR
    shlibs = subprocess.run(["dpkg-deb", "--ctrl-tarfile", _deb(package)], check=True,
                            capture_output=True).stdout
    listing = subprocess.run(["tar", "-xO", "./shlibs"], input=shlibs, check=True,
                             capture_output=True).stdout.decode()
    assert listing.strip() == "libquendril-imgresize %s %s (>= %s)" % (MAJOR, package, VERSION)
    soname = _output("readelf", "-d", str(root / LIBDIR / ("libquendril-imgresize.so." + MAJOR)))
    assert "Library soname: [libquendril-imgresize.so.%s]" % MAJOR in soname


def test_tool_finds_the_library_in_the_system_directory(root):
    dynamic = _output("readelf", "-d", str(root / "usr" / "bin" / "imgresize"))
    assert "RUNPATH" not in dynamic and "RPATH" not in dynamic
    environment = dict(os.environ, LD_LIBRARY_PATH=str(root / LIBDIR))
    done = subprocess.run([str(root / "usr" / "bin" / "imgresize"), "--version"],
                          capture_output=True, text=True, env=environment)
    assert (done.returncode, done.stdout) == (0, "imgresize %s\n" % header_version())


@pytest.mark.parametrize("step", ["pkgconfig", "cmake"])
def test_consumer_builds_against_the_extracted_packages(root, tmp_path, step):
    command = ["cmake", "-DSTEP=" + step, "-DPREFIX=%s/usr" % root, "-DWORK=%s" % tmp_path,
               "-DSOURCE=" + CONSUMER, "-DC_COMPILER=cc", "-DLIBDIR=lib/" + MULTIARCH,
               "-DPKG_CONFIG=pkg-config", "-DGENERATOR=Unix Makefiles",
               "-P", os.path.join(CONSUMER, "check_install.cmake")]
    done = subprocess.run(command, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
