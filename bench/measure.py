#!/usr/bin/env python3
"""Runs a command and prints one JSON line: its wall time and the CPU time it used (user and
system, of it and its children), in seconds, and its exit status. Its standard output is
kept in the file named by --stdout.

    measure.py --stdout OUT -- CMD [ARG...]
"""
import json
import os
import subprocess
import sys
import time

args = sys.argv[1:]
out_path = None
if args[:1] == ["--stdout"]:
    out_path, args = args[1], args[2:]
if args[:1] == ["--"]:
    args = args[1:]
with open(out_path or os.devnull, "wb") as out:
    start = time.monotonic()
    proc = subprocess.Popen(args, stdout=out)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
print(json.dumps({"wall": wall, "cpu": usage.ru_utime + usage.ru_stime,
                  "status": os.waitstatus_to_exitcode(status)}))
