#!/usr/bin/env python3
"""Reads a capture of the PC's start and reset frames (as lab_bench.sh's capture keeps them)
and prints one JSON document: for each device, the time of its first start frame and of its
last reset frame, and the fleet's span from the first start to the last reset, the spread of
the start frames and the longest device's span, in seconds.

    wire_times.py CAPTURE.pcap PC_MAC
"""
import json
import struct
import sys

START, RESET = 1, 3

path, pc = sys.argv[1], bytes.fromhex(sys.argv[2].replace(":", ""))
data = open(path, "rb").read()
magic = struct.unpack_from("<I", data, 0)[0]
if magic not in (0xA1B2C3D4, 0xA1B23C4D):
    sys.exit(f"wire_times: {path} is not a little-endian pcap file")
scale = 1e-6 if magic == 0xA1B2C3D4 else 1e-9
devices = {}
at = 24
while at + 16 <= len(data):
    sec, frac, kept, _ = struct.unpack_from("<IIII", data, at)
    frame = data[at + 16:at + 16 + kept]
    at += 16 + kept
    if len(frame) < 16 or frame[6:12] != pc:
        continue
    command = frame[14] | frame[15] << 8
    name = "ZK" + frame[3:6].hex().upper()
    t = sec + frac * scale
    d = devices.setdefault(name, {"start": None, "reset": None})
    if command == START and d["start"] is None:
        d["start"] = t
    elif command == RESET:
        d["reset"] = t
complete = {n: d for n, d in devices.items() if d["start"] is not None and d["reset"] is not None}
out = {"devices": {n: {"span": d["reset"] - d["start"]} for n, d in sorted(complete.items())}}
if complete:
    starts = [d["start"] for d in complete.values()]
    out["first"] = min(starts)  # the capture's clock: the first start and the last reset
    out["last"] = max(d["reset"] for d in complete.values())
    out["span"] = out["last"] - out["first"]
    out["startSpread"] = max(starts) - min(starts)
    out["longest"] = max(d["reset"] - d["start"] for d in complete.values())
out["incomplete"] = sorted(set(devices) - set(complete))
print(json.dumps(out))
