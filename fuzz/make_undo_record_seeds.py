#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_undo_record into fuzz/corpus/fuzz_undo_record/.

Input layout (see fuzz_undo_record.cpp): one byte M, then the record. With
bit 0 of M set the rest is the record's body, and the fuzz target appends the
trailer that vouches for it; otherwise it is the whole record as it stands.
The seeds are bodies (M = 1), so no checksum is needed here: one record as an
import writes it, and records that each break one rule the reader keeps.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_undo_record")


def body(old=100, saved=((8, 4), (40, 20)), new=300, written=((1, 40, 20), (2, 200, 100), (3, 8, 4)),
         path=b"/data/target.bin", magic=b"PELLUXU1", version=1, saved_bytes=None):
    out = magic + struct.pack("<II", version, len(path)) + path
    out += struct.pack("<QQQ", 0x801, 1234, old)
    out += struct.pack("<Q", len(saved)) + b"".join(struct.pack("<QQ", o, s) for o, s in saved)
    out += struct.pack("<QQ", new, len(written))
    out += b"".join(struct.pack("<IIQQQ", p, 0, o, s, 0x1234567890ABCDEF) for p, o, s in written)
    if saved_bytes is None:
        saved_bytes = b"".join(bytes([0x41 + i % 26]) * s for i, (_, s) in enumerate(saved))
    return out + saved_bytes


SEEDS = {
    "valid": body(),
    "valid-no-saved-range": body(old=12, saved=(), new=400, written=((1, 100, 20), (2, 200, 100), (3, 8, 4)),
                                 saved_bytes=b""),
    "no-written-ranges": body(written=()),
    "no-raw-region": body(written=((1, 40, 20), (3, 8, 4))),
    "block-twice": body(written=((1, 40, 20), (1, 40, 20), (2, 200, 100), (3, 8, 4))),
    "saved-out-of-order": body(saved=((40, 20), (8, 4))),
    "saved-overlapping": body(saved=((8, 40), (40, 20))),
    "saved-past-old-length": body(saved=((8, 4), (90, 20))),
    "saved-not-written": body(saved=((0, 4), (40, 20))),
    "old-length-4-gib": body(old=4 << 30),
    "old-length-2-pow-63": body(old=1 << 63),
    "new-length-past-32-bits": body(new=1 << 31),
    "old-above-new": body(old=400),
    "saved-bytes-short": body(saved_bytes=b"x" * 10),
    "journal-magic": body(magic=b"PELLUXJ1"),
    "unknown-version": body(version=7),
    "path-length-huge": body()[:12] + struct.pack("<I", 0xFFFFFFFF) + body()[16:],
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(b"\x01" + data)
    # One record as it stands, without the trailer: never finished.
    with open(os.path.join(OUT, "raw-unfinished"), "wb") as f:
        f.write(b"\x00" + body())


if __name__ == "__main__":
    main()
