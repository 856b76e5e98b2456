#!/usr/bin/env python3
"""Writes the default firmware image that the build embeds (8192 bytes, 16 pages).

Deterministic. Pages 9, 10 and 11 are all 0xFF, as in the adaptor's real image;
every other programmed page has a pattern that names it. Pages 13 to 15 are never
sent to the adaptor: they hold a marker text that appears nowhere else, so a test
that finds it in the adaptor's traffic or flash knows they leaked.
"""
import sys

PAGE = 512


def page(n: int) -> bytes:
    if n in (9, 10, 11):
        return b"\xff" * PAGE
    if n >= 13:
        text = f"QDX-NEVER-SENT-PAGE-{n:02d}|".encode()
        return (text * (PAGE // len(text) + 1))[:PAGE]
    head = f"QDX-PAGE-{n:02d}|".encode()
    body = bytes(((n * 37 + i * 7 + (i >> 8)) & 0xFF) for i in range(PAGE - len(head)))
    return head + body


def main() -> None:
    out = sys.argv[1] if len(sys.argv) > 1 else "default-image.bin"
    image = b"".join(page(n) for n in range(16))
    assert len(image) == 8192
    with open(out, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main()
