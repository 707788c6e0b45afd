"""examples/dask_batch.py on a local Dask cluster of two worker processes,
and on a cluster that was already running, over a generated tree."""
import os
import subprocess
import sys

import pytest

from conftest import REPOSITORY, TREE_FAILED, TREE_WRITTEN, png_size

distributed = pytest.importorskip("distributed", reason="Debian: python3-distributed")

RECIPE = os.path.join(REPOSITORY, "examples", "dask_batch.py")


@pytest.fixture(scope="module")
def running_cluster():
    """A cluster started elsewhere: its workers find the module and the
    library through this process's environment (PYTHONPATH, the library
    variable), as a cluster's workers would through their installation."""
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None)
    yield cluster.scheduler_address
    cluster.close()


def _run_recipe(arguments, library_path):
    environment = dict(os.environ, PYTHONPATH=os.path.join(REPOSITORY, "python"),
                       QUENDRIL_IMGRESIZE_LIBRARY=library_path)
    return subprocess.run([sys.executable, RECIPE] + [str(a) for a in arguments],
                          capture_output=True, text=True, env=environment, timeout=600)


@pytest.mark.parametrize("where", ["local", "running"])
def test_recipe_fits_the_tree_and_names_every_failure(request, library_path, tmp_path,
                                                      photo_tree, where):
    out = tmp_path / "out"
    if where == "local":
        cluster_options = ["--workers", "2"]
    else:
        cluster_options = ["--scheduler", request.getfixturevalue("running_cluster")]
    done = _run_recipe([photo_tree, out, 10, 10, "--filter", "lanczos3"] + cluster_options,
                       library_path)
    assert done.returncode == 1, done.stderr
    assert done.stdout == "4 of 6 files written to %s\n" % out
    for name in TREE_FAILED:
        assert ("dask_batch: Failed to inspect or load image '%s': unknown image type\n"
                % (photo_tree / name)) in done.stderr
    assert "dask_batch: 2 of 6 files failed\n" in done.stderr
    written = {os.path.relpath(os.path.join(directory, name), str(out))
               for directory, _, files in os.walk(str(out)) for name in files}
    assert written == set(TREE_WRITTEN)
    for name, size in TREE_WRITTEN.items():
        assert png_size(out / name) == size, name


def test_recipe_writes_what_the_tool_writes(library_path, cli_path, tmp_path, photo_tree):
    for name in TREE_FAILED:
        os.remove(str(photo_tree / name))
    done = _run_recipe([photo_tree, tmp_path / "dask", 12, 12, "--quality", "30",
                        "--workers", "2"], library_path)
    assert done.returncode == 0, done.stderr
    subprocess.run([cli_path, "-r", "-j", "1", "--quality", "30", "batch", str(photo_tree),
                    str(tmp_path / "tool"), "12", "12"], check=True, capture_output=True)
    for name in TREE_WRITTEN:
        assert (tmp_path / "dask" / name).read_bytes() == (tmp_path / "tool" / name).read_bytes()


@pytest.mark.parametrize("arguments,message", [
    (["{tree}", "{out}", "0", "10"], "W and H must be positive, not 0x10"),
    (["{tree}/missing", "{out}", "10", "10"], "INDIR is not a directory: {tree}/missing"),
])
def test_recipe_refuses_bad_arguments(library_path, tmp_path, photo_tree, arguments, message):
    names = {"tree": photo_tree, "out": tmp_path / "out"}
    done = _run_recipe([a.format(**names) for a in arguments], library_path)
    assert done.returncode == 2
    assert done.stderr.rstrip().endswith("error: " + message.format(**names))
    assert not (tmp_path / "out").exists()
