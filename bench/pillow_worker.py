"""Pillow doing one benchmark workload once, in this process.

    python3 pillow_worker.py [--thumbnail] W1..W6 DATA_DIR OUT_DIR

Prints the seconds the work took in-process. By default resampling is
Image.BICUBIC (the Catmull-Rom cubic) on fully decoded images: Pillow's
resize. With --thumbnail, the reductions (W1, W2, W3, W5) use
Image.thumbnail with its defaults: a JPEG is decoded at 1/2, 1/4 or 1/8 of
its size in the DCT domain (draft mode) when that leaves at least twice the
target, then resampled with BICUBIC (reducing_gap 2.0). Outputs are saved
with Pillow's defaults except the JPEG quality of 85.
"""
import os
import sys
import time

from PIL import Image

BICUBIC = getattr(Image, "Resampling", Image).BICUBIC


def fit_size(width, height, max_width, max_height):
    scale = min(max_width / width, max_height / height)
    return max(1, int(round(width * scale))), max(1, int(round(height * scale)))


THUMBNAIL = False


def fit(source, target, max_width, max_height, **save):
    with Image.open(source) as image:
        if THUMBNAIL:
            image.thumbnail((max_width, max_height))
            image.save(target, **save)
            return
        size = fit_size(image.width, image.height, max_width, max_height)
        image.resize(size, BICUBIC).save(target, **save)


def main():
    global THUMBNAIL
    args = sys.argv[1:]
    if args and args[0] == "--thumbnail":
        THUMBNAIL = True
        args = args[1:]
    workload, data, out = args[:3]
    if THUMBNAIL and workload in ("W4", "W6"):
        sys.exit("thumbnail does not do " + workload)
    os.makedirs(os.path.join(out, "w5"), exist_ok=True)
    w6 = sorted(os.path.join(data, "w6", name) for name in os.listdir(os.path.join(data, "w6")))
    start = time.perf_counter()
    if workload == "W1":
        fit(os.path.join(data, "w1.jpg"), os.path.join(out, "w1.jpg"), 800, 800, quality=85)
    elif workload == "W2":
        fit(os.path.join(data, "w1.jpg"), os.path.join(out, "w2.png"), 800, 800)
    elif workload == "W3":
        fit(os.path.join(data, "w3.png"), os.path.join(out, "w3.png"), 128, 128)
    elif workload == "W4":
        with Image.open(os.path.join(data, "w4.png")) as image:
            image.resize((2560, 1920), BICUBIC).save(os.path.join(out, "w4.png"))
    elif workload == "W5":
        directory = os.path.join(data, "w5")
        for name in os.listdir(directory):
            if name.lower().endswith(".jpg"):
                fit(os.path.join(directory, name), os.path.join(out, "w5", name), 400, 400,
                    quality=85)
    elif workload == "W6":
        for path in w6:
            size = os.stat(path).st_size
            with Image.open(path) as image:
                record = (image.width, image.height, image.format, size)
            assert record[0] > 0
    else:
        sys.exit("unknown workload " + workload)
    print("%.6f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
