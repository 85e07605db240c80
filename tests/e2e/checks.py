"""Measurements on screenshots of the panel, shared by the tests."""


def differs(a, b, by=16):
    return abs(sum(a) - sum(b)) / 3 >= by


def edge_pixels(x, y, w, h, inset=4):
    """Pixels on the outline of a w x h rectangle at x,y, corners left out."""
    top = [(i, y) for i in range(x + inset, x + w - inset)]
    bottom = [(i, y + h - 1) for i in range(x + inset, x + w - inset)]
    left = [(x, j) for j in range(y + inset, y + h - inset)]
    right = [(x + w - 1, j) for j in range(y + inset, y + h - inset)]
    return top + bottom + left + right


def control_outline_problems(img, bg, x, y, w, h):
    """Why the control drawn at x,y,w,h does not stand exactly there ([] when it does):
    its outline must differ from the window's face, the ring just outside it must not."""
    problems = []
    border = edge_pixels(x, y, w, h)
    drawn = sum(differs(img.pixel(px, py), bg) for px, py in border)
    if drawn < 0.9 * len(border):
        problems.append(f"outline at {x},{y} {w}x{h}: only {drawn}/{len(border)} pixels drawn")
    ring = edge_pixels(x - 1, y - 1, w + 2, h + 2, inset=5)
    stray = sum(img.pixel(px, py) != bg for px, py in ring)
    if stray > 0.1 * len(ring):
        problems.append(f"just outside {x},{y} {w}x{h}: {stray}/{len(ring)} pixels drawn")
    return problems


def blank_problems(img, bg, x, y, w, h):
    """[] when the rectangle holds nothing but the window's face."""
    drawn = [(px, py) for py in range(y, y + h) for px in range(x, x + w)
             if img.pixel(px, py) != bg]
    return [f"{len(drawn)} pixels drawn in the empty area {x},{y} {w}x{h}, e.g. {drawn[:3]}"
            ] if drawn else []


def shape(ink):
    """Ink pixels moved so that their bounding box starts at 0,0."""
    if not ink:
        return frozenset()
    x0 = min(x for x, _ in ink)
    y0 = min(y for _, y in ink)
    return frozenset((x - x0, y - y0) for x, y in ink)


def glyph_cells(img, bg, x, y, count, size=12, height=16):
    """Ink shapes of `count` fixed-width character cells starting at x (text top near y)."""
    return [shape(img.crop(x + i * size, y - 2, size, height).ink(bg)) for i in range(count)]
