"""Screenshots as plain RGB pixels, and the few measurements the tests make on them."""

from collections import Counter


class Image:
    def __init__(self, width, height, pixels):
        self.width = width
        self.height = height
        self.pixels = pixels  # bytes, RGB, row by row

    @classmethod
    def from_ppm(cls, data):
        """Parses a binary PPM (P6, 8 bits per sample)."""
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or int(fields[3]) != 255:
            raise ValueError("not an 8-bit binary PPM")
        width, height = int(fields[1]), int(fields[2])
        pos += 1  # the single blank after the header
        pixels = data[pos:pos + width * height * 3]
        if len(pixels) != width * height * 3:
            raise ValueError("PPM is short")
        return cls(width, height, pixels)

    def save_ppm(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.pixels)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def crop(self, x, y, w, h):
        rows = [self.pixels[((y + r) * self.width + x) * 3:((y + r) * self.width + x + w) * 3]
                for r in range(h)]
        return Image(w, h, b"".join(rows))

    def __eq__(self, other):
        return (isinstance(other, Image) and (self.width, self.height, self.pixels) ==
                (other.width, other.height, other.pixels))

    def background(self):
        """The most common colour: the window's face."""
        return Counter(self.pixel(x, y) for y in range(self.height)
                       for x in range(self.width)).most_common(1)[0][0]

    def ink(self, background, darker_by=96):
        """Set of (x, y) at least `darker_by` (of 255) darker than `background`."""
        level = sum(background) / 3 - darker_by
        return {(x, y) for y in range(self.height) for x in range(self.width)
                if sum(self.pixel(x, y)) / 3 <= level}

    def difference_box(self, other):
        """(x, y, w, h) around every pixel that differs from `other`, an image of
        the same size; None where none does."""
        row = self.width * 3
        left, right, top, bottom = self.width, -1, None, None
        for y in range(self.height):
            a = self.pixels[y * row:(y + 1) * row]
            b = other.pixels[y * row:(y + 1) * row]
            if a == b:
                continue
            top = y if top is None else top
            bottom = y
            # The first and last differing byte, from the rows as two big numbers.
            x = int.from_bytes(a, "big") ^ int.from_bytes(b, "big")
            left = min(left, (row - (x.bit_length() + 7) // 8) // 3)
            right = max(right, (row - 1 - ((x & -x).bit_length() - 1) // 8) // 3)
        if top is None:
            return None
        return left, top, right - left + 1, bottom - top + 1
