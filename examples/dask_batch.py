#!/usr/bin/env python3
"""Fits every image under a directory tree into W x H on a Dask cluster.

    python3 examples/dask_batch.py INDIR OUTDIR W H [--scheduler ADDRESS]
                                   [--workers N] [--quality Q] [--filter F]

The files are those `imgresize -r batch` takes: every .png, .jpg, .jpeg, .bmp
and .tga file (any case) in INDIR and its subdirectories (links to
directories are not followed). Each is written under the same relative path
into OUTDIR, whose folders are created as needed, in the format its name
says. Prints `W of N files written to OUTDIR`, names every failed file with
the library's message on stderr, and exits with 1 when any file failed.

Without --scheduler the work runs on a local cluster of N worker processes
(default: one per processor) that listens on 127.0.0.1 only. With
--scheduler it goes to an existing cluster; every worker there must be able
to import quendril_imgresize (pip install it on each machine) and must see
INDIR and OUTDIR under the same paths (a shared file system).

Each task is one library call for one file, with its quality and filter
passed to that call. The local cluster gives each worker process one thread;
workers of your own cluster may run several (`dask worker ADDRESS --nthreads
T`): the module's calls carry their own settings and run side by side.

Needs Dask's distributed scheduler (Debian: python3-distributed).
"""
import argparse
import os
import sys

EXTENSIONS = (".png", ".jpg", ".jpeg", ".bmp", ".tga")


def eligible_files(input_dir, output_dir):
    """(input path, output path) of every file to fit, directory by
    directory in name order. An OUTDIR inside INDIR is not entered."""
    output_real = os.path.realpath(output_dir)
    for directory, subdirectories, files in os.walk(input_dir):
        subdirectories[:] = sorted(
            name for name in subdirectories
            if os.path.realpath(os.path.join(directory, name)) != output_real)
        relative = os.path.relpath(directory, input_dir)
        for name in sorted(files):
            # The extension starts at the last dot, as the library reads it.
            dot = name.rfind(".")
            if dot >= 0 and name[dot:].lower() in EXTENSIONS:
                yield (os.path.join(directory, name),
                       os.path.normpath(os.path.join(output_dir, relative, name)))


def fit_one(input_path, output_path, width, height, quality, filter_name):
    """Runs on a worker: one library call for one file. Returns the
    library's message when the file failed, else None."""
    import quendril_imgresize as imgresize

    os.makedirs(os.path.dirname(output_path) or ".", exist_ok=True)
    try:
        imgresize.fit(input_path, output_path, width, height, quality=quality,
                      filter=filter_name)
    except imgresize.ImgResizeError as error:
        return str(error)
    return None


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input_dir", metavar="INDIR")
    parser.add_argument("output_dir", metavar="OUTDIR")
    parser.add_argument("width", metavar="W", type=int)
    parser.add_argument("height", metavar="H", type=int)
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (default: processors)")
    parser.add_argument("--quality", type=int, default=85, help="JPEG quality 1 to 100")
    parser.add_argument("--filter", default="bicubic",
                        choices=["point", "bilinear", "bicubic", "lanczos3"])
    arguments = parser.parse_args(argv)
    if arguments.width <= 0 or arguments.height <= 0:
        parser.error("W and H must be positive, not %dx%d" % (arguments.width, arguments.height))
    if not os.path.isdir(arguments.input_dir):
        parser.error("INDIR is not a directory: %s" % arguments.input_dir)
    if arguments.workers < 1:
        parser.error("--workers must be at least 1")
    if not 1 <= arguments.quality <= 100:
        parser.error("--quality must be 1 to 100, not %d" % arguments.quality)
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    from dask.distributed import Client, LocalCluster, as_completed

    files = list(eligible_files(arguments.input_dir, arguments.output_dir))
    os.makedirs(arguments.output_dir, exist_ok=True)
    if arguments.scheduler:
        cluster = None
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(n_workers=arguments.workers, threads_per_worker=1,
                               processes=True, host="127.0.0.1", dashboard_address=None)
        client = Client(cluster)
    try:
        tasks = {}
        for input_path, output_path in files:
            task = client.submit(fit_one, input_path, output_path, arguments.width,
                                 arguments.height, arguments.quality, arguments.filter,
                                 pure=False)
            tasks[task] = input_path
        written = 0
        for task in as_completed(tasks):
            try:
                message = task.result()
            except Exception as error:  # the worker could not run the task at all
                message = "%s: %s: %s" % (tasks[task], type(error).__name__, error)
            if message is None:
                written += 1
            else:
                print("dask_batch: %s" % message, file=sys.stderr, flush=True)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    print("%d of %d files written to %s" % (written, len(files), arguments.output_dir))
    if written < len(files):
        print("dask_batch: %d of %d files failed" % (len(files) - written, len(files)),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
