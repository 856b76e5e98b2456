#!/usr/bin/env python3
"""Checks the PE header fields that decide whether two builds of the same source are
byte-identical and whether Windows accepts the file as written: no link time in the
header (a time stamp makes every build differ), and a checksum that matches the bytes.

    check_pe_header.py PROGRAM.exe
"""
import struct
import sys

from check_resources import PeError, pe_header_offset


def header_offsets(image):
    """(offset of TimeDateStamp, offset of CheckSum)."""
    pe = pe_header_offset(image)
    # COFF header: Machine, NumberOfSections, TimeDateStamp; the optional header's
    # CheckSum is 64 bytes into it for PE32 and PE32+ alike.
    return pe + 8, pe + 24 + 64


def pe_checksum(image, checksum_offset):
    """The checksum Windows' CheckSumMappedFile computes: 16-bit words summed with
    carries folded in, the checksum field itself counted as zero, plus the length."""
    data = bytearray(image)
    data[checksum_offset:checksum_offset + 4] = b"\0\0\0\0"
    if len(data) % 2:
        data.append(0)
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        image = f.read()
    try:
        stamp_at, checksum_at = header_offsets(image)
    except PeError as e:
        print("FAIL: %s: %s" % (argv[1], e), file=sys.stderr)
        return 1
    status = 0
    stamp = struct.unpack_from("<I", image, stamp_at)[0]
    if stamp != 0:
        print("FAIL: the PE header holds a time stamp (0x%08X at offset %d): two builds of "
              "the same source differ" % (stamp, stamp_at), file=sys.stderr)
        status = 1
    else:
        print("ok: no time stamp")
    written = struct.unpack_from("<I", image, checksum_at)[0]
    computed = pe_checksum(image, checksum_at)
    if written != computed:
        print("FAIL: PE checksum 0x%08X at offset %d, the bytes give 0x%08X"
              % (written, checksum_at, computed), file=sys.stderr)
        status = 1
    else:
        print("ok: PE checksum 0x%08X matches the bytes" % written)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
