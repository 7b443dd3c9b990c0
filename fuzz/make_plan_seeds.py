#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_plan into fuzz/corpus/fuzz_plan/.

Input layout (see fuzz_plan.cpp): eight NUL-terminated field texts (File1,
File2, Offset1, Size1, Offset2, Size2, ident1, ident2), one byte F (the F-th
write fails, 0 for none), one byte M (bits 0-1: the source between plan and
write step, 0 unchanged, 1 removed, 2 emptied, 3 cut to half; bit 2: backup
to a scratch file), two bytes L little-endian, L bytes of file "s", then the
bytes of file "t".
"""
import os
import struct

IDENT1 = bytes.fromhex("890CFDED")
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_plan")


def seed(fields, source, target, fail=0, mode=0):
    names = ["File1", "File2", "Offset1", "Size1", "Offset2", "Size2", "ident1", "ident2"]
    texts = {"File1": "s", "File2": "t", "Offset1": "41", "Size1": "50", "Offset2": "21",
             "Size2": "8860", "ident1": "890CFDED", "ident2": "D40448E6"}
    texts.update(fields)
    data = b"".join(texts[n].encode("latin-1") + b"\0" for n in names)
    return data + bytes([fail, mode]) + struct.pack("<H", len(source)) + source + target


def block(pointers, size=51, ident=IDENT1):
    """A block with one pointer pair per value: two occurrences 8 apart, the
    pointer field 9 bytes past the second one's end."""
    b = bytearray(range(0x20, 0x20 + size))
    at = 0
    for value in pointers:
        b[at:at + 4] = ident
        b[at + 8:at + 12] = ident
        b[at + 20:at + 24] = struct.pack("<i", value)
        at += 24
    return bytes(b)


def source_with(blk, length=256):
    s = bytearray(b"\xAA" * length)
    s[64:64 + len(blk)] = blk  # Offset1 "41" is position 65, offset 64
    return bytes(s)


def target(stored=64, length=64):
    t = bytearray(b"\x55" * length)
    t[8:12] = struct.pack("<i", stored)
    return bytes(t)


seeds = {
    "two-pairs": seed({}, source_with(block([0x81, 0xA1])), target()),
    "one-pair": seed({}, source_with(block([0x81])), target()),
    "falling-pointers": seed({}, source_with(block([0x2000, 0x1000])), target(stored=0x10000)),
    "falling-below-slack": seed({}, source_with(block([0x30000, 0x1000])), target(stored=0x40000)),
    "negative-pointer": seed({}, source_with(block([-1, 1])), target()),
    "zero-pointer": seed({}, source_with(block([0x81, 0, 0xA1], size=80)), target(stored=0x1000)),
    "field-past-end": seed({"Size1": "22"}, source_with(block([0x81])), target()),
    "no-pair": seed({}, source_with(bytes(51)), target()),
    "block-over-length-field": seed({"Offset2": "5"}, source_with(block([0x81])), target()),
    "region-over-block": seed({}, source_with(block([0x81])), target(stored=40)),
    "same-file": seed({"File2": "s"}, target(stored=64, length=8) + source_with(block([0x81, 0xA1]))[12:], b""),
    "missing-source": seed({"File1": "x"}, b"", target()),
    "empty-target": seed({}, source_with(block([0x81])), b""),
    "short-target": seed({}, source_with(block([0x81])), b"\x01\x02\x03\x04\x05\x06\x07\x08\x40"),
    "stored-length-negative": seed({}, source_with(block([0x81])), target(stored=-5)),
    "default-fields": seed({"Offset1": "10A4BC48", "Size1": "7304", "Offset2": "294F484"},
                           source_with(block([0x81])), target()),
    "size1-zero": seed({"Size1": "0"}, source_with(block([0x81])), target()),
    "offsets-unreadable": seed({"Offset1": "0x41", "Offset2": "123456789"}, source_with(block([0x81])), target()),
    "full-match-table": seed({"Size1": "2100"}, source_with(IDENT1 * 520, 2200), target()),
    "write-fails-first": seed({}, source_with(block([0x81, 0xA1])), target(), fail=1),
    "write-fails-third": seed({}, source_with(block([0x81, 0xA1])), target(), fail=3),
    "write-fails-fourth": seed({}, source_with(block([0x81, 0xA1])), target(), fail=4),
    "write-fails-with-scratch-backup": seed({}, source_with(block([0x81, 0xA1])), target(), fail=3, mode=4),
    "scratch-backup": seed({}, source_with(block([0x81, 0xA1])), target(), mode=4),
    "source-removed-before-write": seed({}, source_with(block([0x81, 0xA1])), target(), mode=1),
    "source-emptied-before-write": seed({}, source_with(block([0x81, 0xA1])), target(), mode=2),
    "source-halved-before-write": seed({}, source_with(block([0x81, 0xA1])), target(), mode=3),
    "write-fails-fifth": seed({}, source_with(block([0x81, 0xA1])), target(), fail=5),
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
