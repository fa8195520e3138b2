#!/usr/bin/env python3
"""Checks a built setup image before an archive is appended to it.

The setup finds its archive by searching its own file for the archive marker,
so the image itself must not hold the marker followed by a main header type
(0x73) two bytes further on. The image must also stay small: the archive has
to start well inside the setup's search window. Prints the size.
Usage: check_image.py SETUP_EXE
"""
import os
import sys

MARKER = bytes([0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00])
MAIN_HEADER_TYPE = 0x73
SIZE_LIMIT = 100 * 1024


def marker_positions(data):
    start = 0
    while True:
        at = data.find(MARKER, start)
        if at < 0:
            return
        type_at = at + len(MARKER) + 2
        if type_at < len(data) and data[type_at] == MAIN_HEADER_TYPE:
            yield at
        start = at + 1


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: check_image.py SETUP_EXE\n")
        return 2
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    size = len(data)
    print("%s: %d bytes (%.1f KiB)" % (os.path.basename(path), size, size / 1024.0))
    failed = False
    for at in marker_positions(data):
        sys.stderr.write("%s: archive marker with a main header at offset %d\n" % (path, at))
        failed = True
    if size >= SIZE_LIMIT:
        sys.stderr.write("%s: %d bytes, the limit is %d\n" % (path, size, SIZE_LIMIT))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
