"""The Windows release zip as a user gets it: made by CPack from the
cross build, unpacked into an empty folder and used from there under Wine
with nothing else on the path. CTest sets IMGRESIZE_BUILD_DIR (the Windows
build), IMGRESIZE_CPACK, IMGRESIZE_EMULATOR (the Wine command, '|'
between its words), IMGRESIZE_NM (the target's nm) and IMGRESIZE_EXPORTS
(the eleven function names)."""
import os
import re
import subprocess
import zipfile

import pytest

from conftest import REPOSITORY, TREE_FAILED, TREE_WRITTEN, header_version, png_size, write_png


def _environment(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail("%s is not set; run this test through ctest in the Windows build" % name)
    return value



VERSION = header_version()
EXPECTED_ENTRIES = {
    "bin/quendril-imgresize.dll",
    "bin/imgresize.exe",
    "lib/quendril-imgresize.lib",
    "lib/libquendril-imgresize.dll.a",
    "include/imgresize.h",
    "lib/cmake/quendril-imgresize/quendril-imgresize-config.cmake",
    "lib/cmake/quendril-imgresize/quendril-imgresize-config-version.cmake",
    "lib/cmake/quendril-imgresize/quendril-imgresize-targets.cmake",
    "lib/cmake/quendril-imgresize/quendril-imgresize-targets-release.cmake",
    "lib/pkgconfig/quendril-imgresize.pc",
    "README.md",
    "LICENSE",
} | {"docs/" + name for name in os.listdir(os.path.join(REPOSITORY, "docs"))}


@pytest.fixture(scope="module")
def release_zip(tmp_path_factory):
    build = _environment("IMGRESIZE_BUILD_DIR")
    packages = tmp_path_factory.mktemp("packages")
    done = subprocess.run([_environment("IMGRESIZE_CPACK"), "-G", "ZIP",
                           "--config", os.path.join(build, "CPackConfig.cmake"),
                           "-B", str(packages)], capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr
    path = packages / ("quendril-imgresize-%s-win64.zip" % VERSION)
    assert path.is_file(), sorted(os.listdir(str(packages)))
    return path


@pytest.fixture(scope="module")
def unpacked(release_zip, tmp_path_factory):
    folder = tmp_path_factory.mktemp("unpacked")
    assert os.listdir(str(folder)) == []
    with zipfile.ZipFile(str(release_zip)) as archive:
        archive.extractall(str(folder))
    return folder


def _windows(folder, *arguments):
    """Runs a program of the unpacked folder under Wine, from that folder,
    with nothing on Wine's search path."""
    emulator = _environment("IMGRESIZE_EMULATOR").split("|")
    environment = dict(os.environ, WINEPATH="")
    return subprocess.run(emulator + [str(a) for a in arguments], cwd=str(folder),
                          capture_output=True, text=True, env=environment, timeout=300)


def test_zip_holds_the_release_files_and_nothing_else(release_zip):
    with zipfile.ZipFile(str(release_zip)) as archive:
        names = {name for name in archive.namelist() if not name.endswith("/")}
        license_text = archive.read("LICENSE").decode()
    assert names == EXPECTED_ENTRIES
    assert license_text.startswith("MIT License")


def test_unpacked_tool_runs_with_the_unpacked_dll(unpacked):
    done = _windows(unpacked, "bin\\imgresize.exe", "--version")
    assert (done.returncode, done.stdout.replace("\r", "")) == (0, "imgresize %s\n" % VERSION), \
        done.stderr
    write_png(str(unpacked / "photo.png"), 40, 30)
    done = _windows(unpacked, "bin\\imgresize.exe", "fit", "photo.png", "small.png", 20, 20)
    assert (done.returncode, done.stderr) == (0, "")
    assert png_size(unpacked / "small.png") == (20, 15)


def test_unpacked_tool_fits_a_tree_in_worker_processes(unpacked, photo_tree):
    done = _windows(unpacked, "bin\\imgresize.exe", "-r", "-j", "2", "batch", photo_tree,
                    unpacked / "tree-out", 10, 10)
    assert done.returncode == 1, done.stderr
    lines = done.stderr.replace("\r", "").splitlines()
    # Names below the given folder are joined with backslashes.
    assert sorted(lines[:-1]) == sorted(
        "imgresize: Failed to inspect or load image '%s\\%s': unknown image type"
        % (photo_tree, name.replace(os.sep, "\\")) for name in TREE_FAILED)
    assert lines[-1] == "imgresize: 2 of 6 files failed"
    for name, size in TREE_WRITTEN.items():
        assert png_size(unpacked / "tree-out" / name) == size, name


def test_msvc_import_library_names_every_exported_function(unpacked):
    with open(_environment("IMGRESIZE_EXPORTS")) as listing:
        expected = sorted(line.strip() for line in listing if line.strip())
    # The eleven and the reentrant family.
    assert len(expected) == 23
    assert {"imgresize_exact", "imgresize_info", "imgresize_resize_memory"} <= set(expected)
    library = unpacked / "lib" / "quendril-imgresize.lib"
    done = subprocess.run([_environment("IMGRESIZE_NM"), str(library)], capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    code = sorted(re.findall(r" T (\S+)$", done.stdout, re.MULTILINE))
    imports = sorted(re.findall(r" I __imp_(\S+)$", done.stdout, re.MULTILINE))
    assert code == expected
    assert imports == expected
    # Each import names the DLL that the zip ships.
    assert b"quendril-imgresize.dll" in library.read_bytes()
