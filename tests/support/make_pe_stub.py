#!/usr/bin/env python3
"""Writes a stand-in setup stub: the headers a PE image starts with ("MZ", the
PE header offset 0x80 at 0x3C, "PE\\0\\0" there, a PE32 optional header with
empty data directories) in SIZE bytes of filler that holds no archive marker.
With --signed, the certificate table (data directory 4) is not empty, as in a
signed image.

usage: make_pe_stub.py OUTPUT SIZE [--signed]
"""
import sys

PE_OFFSET = 0x80
OPTIONAL = PE_OFFSET + 4 + 20  # behind "PE\0\0" and the COFF header
DIRECTORIES = OPTIONAL + 96    # the data directories of a PE32 optional header
CERTIFICATES = DIRECTORIES + 4 * 8


def main():
    output, size = sys.argv[1], int(sys.argv[2])
    stub = bytearray(b"S" * size)
    stub[0:2] = b"MZ"
    stub[0x3C:0x40] = PE_OFFSET.to_bytes(4, "little")
    stub[PE_OFFSET:PE_OFFSET + 4] = b"PE\0\0"
    stub[OPTIONAL:OPTIONAL + 2] = (0x10B).to_bytes(2, "little")
    stub[DIRECTORIES:DIRECTORIES + 16 * 8] = bytes(16 * 8)
    if "--signed" in sys.argv[3:]:
        stub[CERTIFICATES + 4:CERTIFICATES + 8] = (0x10).to_bytes(4, "little")
    with open(output, "wb") as f:
        f.write(stub)


if __name__ == "__main__":
    main()
