#!/usr/bin/env python3
"""Both Windows executables as files, for the oldest Windows they claim: what
they import, what their headers say, that they carry no debug information,
how big the 32-bit release is, and the icon they carry.

    test_pe.py --source SOURCE_DIR --root BUILD_ROOT

BUILD_ROOT is where tests/windows/build-for-tests built them.
"""

import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import test_args  # noqa: E402
import pe_file  # noqa: E402

SOURCE = ROOT = None  # set from the command line
# (processor, Windows version the header must name: XP, XP x64)
ARCHES = (("i686", (5, 1)), ("x86_64", (5, 2)))
SIZE_LIMIT = 300 * 1024  # bytes, the 32-bit comc.exe
ICON_SIZES = {16, 20, 24, 32, 40, 48, 64, 256}
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def exe(arch):
    return os.path.join(ROOT, f"build-win32-{arch}", "app", "comc.exe")


def shipped(arch):
    """The executables shipped: comc.exe, and comc-send.exe and comcd.exe once built."""
    others = [os.path.join(ROOT, f"build-win32-{arch}", "send", "comc-send.exe"),
              os.path.join(ROOT, f"build-win32-{arch}", "comcd", "comcd.exe")]
    return [exe(arch)] + [path for path in others if os.path.exists(path)]


def allowed_imports(arch):
    """{dll: names} from the list of XP SP3 exports, for one processor."""
    allowed, names = {}, None
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                           "xp_sp3_exports.txt")) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            section = re.fullmatch(r"\[(\S+)(?: (\S+))?\]", line)
            if section:
                dll, only = section.groups()
                names = allowed.setdefault(dll, set()) if only in (None, arch) else set()
            elif line:
                names.add(line)
    return allowed


def icon_file_images(path):
    """{size: image bytes} of an .ico file."""
    with open(path, "rb") as f:
        data = f.read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = {}
    for i in range(count):
        width, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images[width or 256] = data[offset:offset + size]
    return images


def artwork_colours():
    """The fill colours of the icon artwork, as (red, green, blue)."""
    with open(os.path.join(SOURCE, "packaging", "icons", "comc.svg")) as f:
        return {tuple(bytes.fromhex(c))
                for c in re.findall(r'fill="#([0-9a-fA-F]{6})"', f.read())}


def bitmap_pixels(image):
    """(width, height, [(red, green, blue, alpha)] bottom row first) of a
    32-bit icon bitmap; fails on any other kind of image."""
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", image, 0)
    if (size, planes, bits, compression) != (40, 1, 32, 0) or height != 2 * width:
        raise AssertionError(f"not a 32-bit icon bitmap: {image[:16].hex()}")
    colours = image[size:size + 4 * width * width]
    return width, width, [(colours[i + 2], colours[i + 1], colours[i], colours[i + 3])
                          for i in range(0, len(colours), 4)]


class ImportsTest(unittest.TestCase):
    def test_every_import_is_on_the_list_of_xp_sp3_exports(self):
        for arch, path in ((arch, path) for arch, _ in ARCHES for path in shipped(arch)):
            with self.subTest(arch=arch, exe=os.path.basename(path)):
                allowed = allowed_imports(arch)
                imports = pe_file.PeFile(path).imports()
                self.assertIn("kernel32.dll", imports)
                outside = {dll: sorted(names - allowed.get(dll, set()))
                           for dll, names in imports.items()}
                outside = {dll: names for dll, names in outside.items() if names}
                self.assertEqual(outside, {}, "imports XP SP3 may not have (see "
                                 "tests/windows/xp_sp3_exports.txt)")

    def test_the_list_reads_as_expected(self):
        # The checks above rest on the list: sections for one processor
        # count only for that one.
        i686, x86_64 = allowed_imports("i686"), allowed_imports("x86_64")
        self.assertIn("CancelIo", i686["kernel32.dll"])
        self.assertNotIn("CancelIoEx", i686["kernel32.dll"] | x86_64["kernel32.dll"])
        self.assertNotIn("RtlVirtualUnwind", i686["kernel32.dll"])
        self.assertIn("RtlVirtualUnwind", x86_64["kernel32.dll"])


class HeadersTest(unittest.TestCase):
    def test_header_names_the_oldest_windows_that_runs_it(self):
        for arch, version in ARCHES:
            for path in shipped(arch):
                with self.subTest(arch=arch, exe=os.path.basename(path)):
                    pe = pe_file.PeFile(path)
                    self.assertEqual(pe.os_version, version)
                    self.assertEqual(pe.subsystem_version, version)
            self.assertEqual(pe_file.PeFile(exe(arch)).subsystem, pe_file.SUBSYSTEM_WINDOWS_GUI)

    def test_stripped_with_the_debug_information_in_a_file_beside_it(self):
        for arch, path in ((arch, path) for arch, _ in ARCHES for path in shipped(arch)):
            with self.subTest(arch=arch, exe=os.path.basename(path)):
                pe = pe_file.PeFile(path)
                names = [s["name"] for s in pe.sections]
                self.assertEqual([n for n in names if n.startswith((".debug", ".zdebug"))], [])
                # What is left of the symbol table holds only the long section names.
                symbols = struct.unpack_from("<I", pe.data, pe.header + 16)[0]
                self.assertEqual(symbols, 0, "symbols are left")
                self.assertIn(".gnu_debuglink", names)
                debug = pe_file.PeFile(path + ".debug")
                self.assertIn(".debug_info", [s["name"] for s in debug.sections])


class SizeTest(unittest.TestCase):
    def test_32_bit_exe_is_at_most_300_kb(self):
        pe = pe_file.PeFile(exe("i686"))
        size = len(pe.data)
        print(f"\n32-bit comc.exe: {size} bytes ({size / 1024:.1f} KB, limit "
              f"{SIZE_LIMIT // 1024} KB)", file=sys.stderr)
        if size > SIZE_LIMIT:
            rows = "\n".join(f"  {s['name']:<16} {s['raw_size']:>8}" for s in pe.sections)
            headers = pe.sections[0]["raw_offset"] if pe.sections else size
            rest = size - headers - sum(s["raw_size"] for s in pe.sections)
            self.fail(f"comc.exe is {size} bytes, over {SIZE_LIMIT}. In the file, by section:\n"
                      f"  {'headers':<16} {headers:>8}\n{rows}\n"
                      f"  {'symbols, rest':<16} {rest:>8}")


class IconTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.icons = {arch: pe_file.PeFile(exe(arch)).icon_group("MAINICON")
                     for arch, _ in ARCHES}
        cls.ico = icon_file_images(os.path.join(SOURCE, "app", "comc.ico"))

    def test_every_size_in_32_bit_colour_and_the_icon_file_it_came_from(self):
        for arch, icons in self.icons.items():
            with self.subTest(arch=arch):
                self.assertEqual(sorted(w for w, _, _, _ in icons), sorted(ICON_SIZES))
                for width, height, bits, image in icons:
                    self.assertEqual((width, height, bits), (width, width, 32))
                    self.assertEqual(image, self.ico[width], f"{width} px")

    def test_256_px_as_png_the_others_as_bitmaps_with_alpha(self):
        for width, image in sorted(self.ico.items()):
            with self.subTest(size=width):
                if width == 256:
                    self.assertTrue(image.startswith(PNG_SIGNATURE))
                    ihdr = struct.unpack_from(">4sIIBB", image, 12)
                    self.assertEqual(ihdr, (b"IHDR", 256, 256, 8, 6))  # 8-bit RGBA
                    continue
                w, h, pixels = bitmap_pixels(image)
                self.assertEqual((w, h), (width, width))
                alphas = {a for _, _, _, a in pixels}
                self.assertIn(0, alphas)    # the corners show what lies behind
                self.assertIn(255, alphas)  # the body covers it
                # The mask older systems use hides what alpha makes transparent.
                mask = image[40 + 4 * w * h:]
                stride = ((w + 31) // 32) * 4
                self.assertEqual(len(mask), stride * h)
                for y in range(h):
                    for x in range(w):
                        hidden = bool(mask[y * stride + x // 8] & (0x80 >> (x % 8)))
                        self.assertEqual(hidden, pixels[y * w + x][3] < 128, (x, y))

    def test_16_px_is_drawn_on_the_pixel_grid(self):
        # Sharp: each pixel is one colour of the artwork or clear, but for
        # the few that round the remote's corners.
        _, _, pixels = bitmap_pixels(self.ico[16])
        colours = artwork_colours()
        self.assertGreaterEqual(len(colours), 4)
        blurred = [p for p in pixels if p[3] != 0 and (p[3] != 255 or p[:3] not in colours)]
        self.assertLessEqual(len(blurred), 8, blurred)


def main():
    global SOURCE, ROOT
    (SOURCE, ROOT), rest = test_args.parse_paths("source", "root")
    test_args.run_tests(rest)


if __name__ == "__main__":
    main()
