#!/usr/bin/env python3
"""Runs a command and writes what it cost: CPU seconds in user and system
mode and the wall-clock seconds, on one line ("user sys wall") to RESULT. The
CPU counts include every process the command waited for, as /usr/bin/time's
do; they are printed to the microsecond, where /usr/bin/time rounds to a
hundredth of a second, too coarse for a decoder that unpacks the corpus in a
tenth of a second.

The peak resident set is not written: the kernel counts this interpreter's
own memory in it. Run /usr/bin/time -f %M under this script for that figure.
The command is started with posix_spawn, which does not copy this process's
memory, so that the start costs the command about what it costs under a
shell.

usage: cputime.py RESULT COMMAND [ARG...]
Standard input and output pass through. Exits with the command's status
(128 + N when signal N ended it; 127 when it cannot be started), and then
RESULT is not written.
"""
import os
import sys
import time


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: cputime.py RESULT COMMAND [ARG...]")
    result, argv = sys.argv[1], sys.argv[2:]
    start = time.monotonic()
    try:
        pid = os.posix_spawnp(argv[0], argv, os.environ)
    except OSError as err:
        print(f"cputime: {argv[0]}: {err.strerror}", file=sys.stderr)
        sys.exit(127)
    _, status, usage = os.wait4(pid, 0)
    wall = time.monotonic() - start
    if os.WIFSIGNALED(status):
        sys.exit(128 + os.WTERMSIG(status))
    code = os.WEXITSTATUS(status)
    if code == 0:
        with open(result, "w", encoding="ascii") as out:
            out.write(f"{usage.ru_utime:.6f} {usage.ru_stime:.6f} {wall:.6f}\n")
    sys.exit(code)


if __name__ == "__main__":
    main()
