#!/usr/bin/env python3
"""Writes a deterministic tree of test files for the packer round trip.

Usage: gen_tree.py DIR SEED

The files cover what the compressor must get right: empty and one-byte
files, incompressible data, long runs, text, executable-like records, a file
larger than the 1 MiB window with repeats from more than 1 MiB back, and
hundreds of small similar files for a solid stream.
"""
import os
import random
import sys


def words(rng, count):
    vocab = ["setup", "archive", "window", "member", "folder", "install", "table",
             "symbol", "length", "distance", "Tavrin", "QX", "file", "manager", "the",
             "of", "and", "to", "a", "in", "is", "with", "for", "on", "data"]
    out = []
    for i in range(count):
        out.append(rng.choice(vocab))
        if i % 12 == 11:
            out.append(".\n")
    return " ".join(out).encode()


def executable_like(rng, size):
    out = bytearray(b"MZ\x90\x00" + bytes(60))
    while len(out) < size:
        op = rng.randrange(6)
        if op == 0:
            out += bytes(rng.randrange(4, 64))                     # zero padding
        elif op == 1:
            out += bytes([0xE8]) + rng.randrange(1 << 32).to_bytes(4, "little")
        elif op == 2:
            out += b"\x55\x8b\xec\x83\xec" + bytes([rng.randrange(256)])
        elif op == 3 and len(out) > 300:
            start = rng.randrange(len(out) - 200)
            out += out[start:start + rng.randrange(8, 200)]        # repeated code
        else:
            out += bytes(rng.randrange(256) for _ in range(rng.randrange(1, 12)))
    return bytes(out[:size])


def write(path, data, read_only=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if read_only:
        os.chmod(path, 0o444)


def main():
    root, seed = sys.argv[1], int(sys.argv[2])
    rng = random.Random(seed)
    write(os.path.join(root, "empty.dat"), b"")
    write(os.path.join(root, "one.bin"), b"\x5a")
    write(os.path.join(root, "random.bin"), bytes(rng.randrange(256) for _ in range(70000)))
    write(os.path.join(root, "runs.bin"), b"\x00" * 100000 + b"\xff" * 3000 + b"ab" * 5000)
    write(os.path.join(root, "docs", "readme.txt"), words(rng, 20000))
    write(os.path.join(root, "docs", "license.txt"), words(rng, 500), read_only=True)
    write(os.path.join(root, "bin", "program.exe"), executable_like(rng, 200000))
    # Larger than the window: a block, 1.2 MiB of other data, the block again.
    block = words(rng, 30000)
    middle = executable_like(rng, 1200 * 1024)
    write(os.path.join(root, "bin", "large.dat"), block + middle + block)
    for i in range(rng.randrange(200, 260)):
        body = ("[entry %d]\nname=%s\nvalue=%d\n" % (i, rng.choice(["alpha", "beta", "gamma"]),
                                                    rng.randrange(100000))).encode()
        write(os.path.join(root, "lang", "part%03d" % (i // 50), "item%04d.ini" % i),
              body * rng.randrange(1, 4))


if __name__ == "__main__":
    main()
