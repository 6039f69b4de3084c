#!/usr/bin/env python3
"""Turns a plain PGM or PPM from romview.sh into a PNG, each pixel drawn as a
square of SCALE pixels, for pages that show pictures but not PNM.

    pnm2png.py IN.pgm|IN.ppm OUT.png [SCALE]
"""
import struct
import sys
import zlib


def readpnm(path):
    tokens = open(path).read().split()
    magic, w, h, _ = tokens[0], int(tokens[1]), int(tokens[2]), tokens[3]
    values = [int(t) for t in tokens[4:]]
    planes = 1 if magic == "P2" else 3
    return w, h, planes, values


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def writepng(path, w, h, planes, values, scale):
    rows = []
    for y in range(h):
        line = bytearray()
        for x in range(w):
            px = values[(y * w + x) * planes:(y * w + x + 1) * planes]
            line += bytes(px) * scale
        rows.extend([b"\0" + bytes(line)] * scale)
    colour = 0 if planes == 1 else 2
    header = struct.pack(">IIBBBBB", w * scale, h * scale, 8, colour, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    w, h, planes, values = readpnm(sys.argv[1])
    writepng(sys.argv[2], w, h, planes, values, int(sys.argv[3]) if len(sys.argv) > 3 else 4)
