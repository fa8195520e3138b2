#!/usr/bin/env python3
"""Damages the built setup in every way a download or a disk can and checks
that `rarcheck t` fails on each copy: the setup cut at every block start,
inside every header and at random points, the bare stub, and one bit flipped
in every header byte. The intact setup must pass.

usage: damage_sweep.py SETUP RARCHECK [--random N] [--seed S]
Prints one line per failed case and "damage sweep: N passed, M failed".
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile

MARKER = bytes([0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00])


def blocks_of(data):
    """(start, head_size, type) of every block from the main header on."""
    start = data.find(MARKER)
    if start < 0:
        sys.exit("damage sweep: no archive in the setup")
    blocks = []
    pos = start + 7
    while pos + 7 <= len(data):
        _, kind, flags, size = struct.unpack_from("<HBHH", data, pos)
        add = struct.unpack_from("<I", data, pos + 7)[0] if flags & 0x8000 else 0
        blocks.append((pos, size, kind))
        if kind == 0x7B or size < 7:
            break
        pos += size + add
    return start, blocks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("setup")
    parser.add_argument("rarcheck")
    parser.add_argument("--random", type=int, default=200, help="random cut points")
    parser.add_argument("--seed", type=int, default=20261213)
    args = parser.parse_args()

    with open(args.setup, "rb") as f:
        data = f.read()
    archive_start, blocks = blocks_of(data)
    if blocks[-1][2] != 0x7B:
        sys.exit("damage sweep: the setup's archive does not end with its end block")
    rng = random.Random(args.seed)

    cases = []  # (label, bytes)
    cuts = {archive_start: "bare stub"}
    for start, size, kind in blocks:
        cuts.setdefault(start, "at the block start 0x%X (type 0x%02X)" % (start, kind))
        for inside in sorted({1, 6, 7, min(11, size - 1), size // 2, size - 1}):
            if 0 < inside < size:
                cuts.setdefault(start + inside, "inside the header at 0x%X + %d" % (start, inside))
    for _ in range(args.random):
        at = rng.randrange(archive_start, len(data))
        cuts.setdefault(at, "at the random point 0x%X" % at)
    cuts.setdefault(len(data) - 1, "one byte short")
    for at, label in sorted(cuts.items()):
        cases.append(("cut " + label, data[:at]))

    for start, size, kind in blocks:
        for offset in range(size):
            bit = rng.randrange(8)
            damaged = bytearray(data)
            damaged[start + offset] ^= 1 << bit
            cases.append(("bit %d flipped in the type 0x%02X header at 0x%X + %d" % (bit, kind, start, offset),
                          bytes(damaged)))

    passed = failed = 0
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "setup.exe")

        def test(bytes_):
            with open(path, "wb") as f:
                f.write(bytes_)
            run = subprocess.run([args.rarcheck, "t", path], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE, text=True, errors="replace")
            return run.returncode, run.stderr.strip().splitlines()

        code, _ = test(data)
        if code == 0:
            passed += 1
        else:
            failed += 1
            print("FAIL the intact setup does not verify (exit %d)" % code)
        for label, damaged in cases:
            code, errors = test(damaged)
            said = any("archive damaged at offset" in e or "no archive found" in e for e in errors)
            if code != 0 and said:
                passed += 1
            else:
                failed += 1
                print("FAIL %s: exit %d, said %s" % (label, code, errors[-1:] or "nothing"))
    print("damage sweep: %d passed, %d failed" % (passed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
