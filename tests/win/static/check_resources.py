#!/usr/bin/env python3
"""Checks the resources the program carries, by reading its PE resource directory:
the manifest, the icon group, the connected picture, the firmware image and the
version resource, whose numbers must be VERSION (MAJOR.MINOR, as project() gives it).

    check_resources.py PROGRAM.exe FIRMWARE.bin VERSION
"""
import struct
import sys
import xml.etree.ElementTree as ET

RT_BITMAP, RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 2, 3, 14, 16, 24
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD
VFT_APP = 1
RESOURCE_DIRECTORY_INDEX = 2


class PeError(Exception):
    pass


def pe_header_offset(image):
    """Where the PE signature is, after checking the MZ and PE signatures."""
    if image[:2] != b"MZ":
        raise PeError("not an MZ executable")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise PeError("no PE signature")
    return pe


def read_resources(image):
    """{(type, name, language): bytes}; type and name are ints or upper-case strings."""
    pe = pe_header_offset(image)
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", image, optional)[0]
    if magic == 0x10B:
        directories = optional + 96
    elif magic == 0x20B:
        directories = optional + 112
    else:
        raise PeError("unknown optional header magic 0x%X" % magic)
    count = struct.unpack_from("<I", image, directories - 4)[0]
    if count <= RESOURCE_DIRECTORY_INDEX:
        return {}
    rsrc_rva, rsrc_size = struct.unpack_from("<II", image, directories + 8 * RESOURCE_DIRECTORY_INDEX)
    if rsrc_rva == 0:
        return {}

    table = optional + optional_size
    spans = []
    for i in range(sections):
        vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        spans.append((vaddr, max(vsize, raw_size), raw_ptr))

    def offset(rva):
        for vaddr, size, raw in spans:
            if vaddr <= rva < vaddr + size:
                return raw + rva - vaddr
        raise PeError("RVA 0x%X is in no section" % rva)

    base = offset(rsrc_rva)

    def entry_id(value):
        if value & 0x80000000:
            at = base + (value & 0x7FFFFFFF)
            length = struct.unpack_from("<H", image, at)[0]
            return image[at + 2:at + 2 + 2 * length].decode("utf-16-le").upper()
        return value

    def entries(directory):
        named, ids = struct.unpack_from("<HH", image, base + directory + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", image, base + directory + 16 + 8 * i)
            yield entry_id(name), target

    found = {}
    for rtype, t in entries(0):
        if not t & 0x80000000:
            raise PeError("type level entry is not a directory")
        for name, n in entries(t & 0x7FFFFFFF):
            if not n & 0x80000000:
                raise PeError("name level entry is not a directory")
            for lang, leaf in entries(n & 0x7FFFFFFF):
                data_rva, size = struct.unpack_from("<II", image, base + (leaf & 0x7FFFFFFF))
                at = offset(data_rva)
                found[(rtype, name, lang)] = image[at:at + size]
    return found


def check_manifest(res, fail):
    manifests = [(k, v) for k, v in res.items() if k[0] == RT_MANIFEST]
    if len(manifests) != 1:
        fail("expected exactly one manifest, found %d" % len(manifests))
        return
    (_, name, _), data = manifests[0]
    if name != 1:
        fail("manifest id is %r, not 1" % (name,))
    try:
        text = data.decode("utf-8")
        root = ET.fromstring(text)
    except (UnicodeDecodeError, ET.ParseError) as error:
        fail("manifest is not UTF-8 XML: %s" % error)
        return
    if root.get("manifestVersion") != "1.0":
        fail("manifest version is %r" % root.get("manifestVersion"))
    levels = [e for e in root.iter() if e.tag.endswith("}requestedExecutionLevel")]
    if len(levels) != 1 or levels[0].get("level") != "requireAdministrator":
        fail("manifest does not request requireAdministrator")
    if "uiaccess" in text.lower():
        fail("manifest has a uiAccess attribute")
    if any(e.tag.endswith("}dependency") for e in root.iter()):
        fail("manifest names a dependent assembly")


def check_icon(res, fail):
    groups = {k: v for k, v in res.items() if k[0] == RT_GROUP_ICON and k[1] == "MAINICON"}
    if len(groups) != 1:
        fail("expected one icon group MAINICON, found %d" % len(groups))
        return
    data = next(iter(groups.values()))
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count != 1 or len(data) != 6 + 14 * count:
        fail("MAINICON is not a group of exactly one icon (count %d)" % count)
        return
    width, height, colours, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", data, 6)
    if (width, height) != (32, 32):
        fail("MAINICON image is %dx%d, not 32x32" % (width or 256, height or 256))
    if colours != 16 or bits != 4:
        fail("MAINICON image has %d colours / %d bits, not 16 colours" % (colours, bits))
    images = [v for k, v in res.items() if k[0] == RT_ICON and k[1] == icon_id]
    if len(images) != 1 or len(images[0]) != size:
        fail("icon image %d of MAINICON is missing or not %d bytes" % (icon_id, size))


def check_bitmap(res, fail):
    for (rtype, name, _), data in res.items():
        if rtype != RT_BITMAP or len(data) < 40:
            continue
        header, width, height, planes, bits = struct.unpack_from("<IiiHH", data, 0)
        if header >= 40 and (width, abs(height), planes, bits) == (41, 22, 1, 24):
            return
    fail("no 41x22 24-bit bitmap among the resources")


def check_firmware(res, firmware, fail):
    data = res.get(("QDX", "U", 0))
    if data is None:
        fail("no resource of type QDX, name U, neutral language")
        return
    if len(data) != 8192:
        fail("firmware resource is %d bytes, not 8192" % len(data))
    elif data != firmware:
        fail("firmware resource differs from the firmware file")


def version_node(data, at=0):
    """One node of a version resource: (key, value bytes, is_text, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + length
    if length < 6 or end > len(data):
        raise PeError("version node at %d has a bad length %d" % (at, length))
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        if key_end >= end:
            raise PeError("version node key at %d is not terminated" % at)
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    # A text value's length counts UTF-16 characters, a binary one's bytes.
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        node = version_node(data, child)
        children.append(node)
        child = (node[4] + 3) & ~3
    return key, value, kind == 1, children, end


def version_numbers(text):
    """'2.05' -> (2, 5, 0, 0): the four numbers Explorer shows for that version."""
    parts = [int(p) for p in text.split(".")]
    return tuple(parts + [0] * (4 - len(parts)))


def check_version(res, version, fail):
    blocks = [v for k, v in res.items() if k[0] == RT_VERSION]
    if len(blocks) != 1:
        fail("expected exactly one version resource, found %d" % len(blocks))
        return
    try:
        key, fixed, _, children, _ = version_node(blocks[0])
    except (PeError, struct.error, UnicodeDecodeError) as error:
        fail("version resource does not parse: %s" % error)
        return
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        fail("version resource root is %r with a %d-byte fixed part" % (key, len(fixed)))
        return
    signature, _, fms, fls, pms, pls, _, _, _, file_type = struct.unpack_from("<10I", fixed)
    if signature != VS_FIXEDFILEINFO_SIGNATURE:
        fail("fixed file info signature is 0x%X" % signature)
    wanted = version_numbers(version)
    for name, ms, ls in (("file", fms, fls), ("product", pms, pls)):
        numbers = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
        if numbers != wanted:
            fail("%s version is %s, not %s" % (name, numbers, wanted))
    if file_type != VFT_APP:
        fail("file type is %d, not an application" % file_type)
    strings = {}
    for child_key, _, _, tables, _ in children:
        if child_key != "StringFileInfo":
            continue
        for _, _, _, values, _ in tables:
            for name, value, is_text, _, _ in values:
                strings[name] = value.decode("utf-16-le").rstrip("\0") if is_text else None
    wanted_strings = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "Quillodex Upgrade Firmware",
        "FileDescription": "Quillodex Upgrade Firmware",
        "OriginalFilename": "quillodex-upgrade.exe",
    }
    for name, value in wanted_strings.items():
        if strings.get(name) != value:
            fail("version string %s is %r, not %r" % (name, strings.get(name), value))


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        image = f.read()
    with open(argv[2], "rb") as f:
        firmware = f.read()
    failures = []
    try:
        res = read_resources(image)
    except (PeError, struct.error) as error:
        print("FAIL: %s: %s" % (argv[1], error), file=sys.stderr)
        return 1
    for check in (check_manifest, check_icon, check_bitmap):
        check(res, failures.append)
    check_firmware(res, firmware, failures.append)
    check_version(res, argv[3], failures.append)
    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    if not failures:
        print("ok: manifest, MAINICON, 41x22 bitmap, firmware image and version %s in %s"
              % (argv[3], argv[1]))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
