#!/usr/bin/env python3
"""Draws the controller's pictures: the transport and playlist buttons (each
normal, hovered and pressed), the caption-bar button (normal, hovered,
pressed and inactive), the window background, the decoration, the program
icon, and the bookmark slots' two pictures (the empty slot and the film frame
laid over every thumbnail). Standard library only; run it from anywhere, it writes beside
itself. The output is committed, so a build never needs Python."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


class Canvas:
    """Straight-alpha RGBA floats, composited source-over."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        p = self.px[y * self.w + x]
        da = p[3]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for i in range(3):
            p[i] = (rgb[i] * a + p[i] * da * (1 - a)) / oa
        p[3] = oa

    def shape(self, coverage, colour, alpha=1.0):
        """coverage(x, y) -> 0..1 sampled 4x4 per pixel; colour(x, y) -> rgb."""
        for y in range(self.h):
            for x in range(self.w):
                c = 0.0
                for sy in range(4):
                    for sx in range(4):
                        c += coverage(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)
                c /= 16
                if c > 0:
                    self.blend(x, y, colour(x + 0.5, y + 0.5), c * alpha)

    def png(self, name):
        rows = b""
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                row += bytes(max(0, min(255, round(v * 255))) for v in (r, g, b, a))
            rows += bytes(row)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(rows, 9))
        data += chunk(b"IEND", b"")
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)

    def bgra_rows_bottom_up(self):
        out = b""
        for y in reversed(range(self.h)):
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                out += bytes(max(0, min(255, round(v * 255))) for v in (b, g, r, a))
        return out


def lerp(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c1, c2))


def rgb(r, g, b):
    return (r / 255, g / 255, b / 255)


def in_circle(cx, cy, r):
    return lambda x, y: 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= r * r else 0.0


def in_polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            x1, y1 = points[i]
            x2, y2 = points[(i + 1) % n]
            if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
                hit = not hit
        return 1.0 if hit else 0.0

    return inside


def in_rect(l, t, r, b):
    return lambda x, y: 1.0 if l <= x < r and t <= y < b else 0.0


def in_round_rect(l, t, r, b, radius):
    def inside(x, y):
        if not (l <= x < r and t <= y < b):
            return 0.0
        cx = min(max(x, l + radius), r - radius)
        cy = min(max(y, t + radius), b - radius)
        return 1.0 if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius else 0.0

    return inside


# Button faces: a dark blue-grey disc with a soft highlight; hovered is
# lighter, pressed is darker with the glyph one pixel lower.
FACES = {
    "normal": (rgb(92, 112, 140), rgb(28, 36, 52), rgb(236, 242, 250)),
    "over": (rgb(120, 150, 190), rgb(40, 56, 82), rgb(255, 255, 255)),
    "pressed": (rgb(52, 64, 84), rgb(16, 20, 30), rgb(200, 214, 232)),
}


def button(name, w, h, glyph):
    for state, (top, bottom, ink) in FACES.items():
        c = Canvas(w, h)
        r = min(w, h) / 2 - 1.5
        cx, cy = w / 2, h / 2
        # shadow
        c.shape(in_circle(cx + 0.8, cy + 1.5, r), lambda x, y: (0, 0, 0), 0.35)
        c.shape(in_circle(cx, cy, r), lambda x, y: lerp(top, bottom, (y - (cy - r)) / (2 * r)))
        c.shape(in_circle(cx, cy - r * 0.35, r * 0.62), lambda x, y: (1, 1, 1), 0.18)
        ring = Canvas(w, h)
        ring.shape(lambda x, y: in_circle(cx, cy, r)(x, y) - in_circle(cx, cy, r - 1.2)(x, y),
                   lambda x, y: rgb(200, 215, 235))
        for i, p in enumerate(ring.px):
            if p[3] > 0:
                c.blend(i % w, i // w, p[:3], p[3] * 0.8)
        dy = 1 if state == "pressed" else 0
        for cover in glyph(cx, cy + dy, r):
            c.shape(cover, lambda x, y: ink)
        c.png(f"{name}_{state}.png")


def play_glyph(cx, cy, r):
    s = r * 0.45
    return [in_polygon([(cx - s * 0.7, cy - s), (cx - s * 0.7, cy + s), (cx + s, cy)])]


def pause_glyph(cx, cy, r):
    s = r * 0.42
    return [in_rect(cx - s, cy - s, cx - s * 0.25, cy + s), in_rect(cx + s * 0.25, cy - s, cx + s, cy + s)]


def stop_glyph(cx, cy, r):
    s = r * 0.38
    return [in_rect(cx - s, cy - s, cx + s, cy + s)]


def previous_glyph(cx, cy, r):
    s = r * 0.4
    return [in_rect(cx - s, cy - s, cx - s * 0.6, cy + s),
            in_polygon([(cx + s, cy - s), (cx + s, cy + s), (cx - s * 0.55, cy)])]


def next_glyph(cx, cy, r):
    s = r * 0.4
    return [in_rect(cx + s * 0.6, cy - s, cx + s, cy + s),
            in_polygon([(cx - s, cy - s), (cx - s, cy + s), (cx + s * 0.55, cy)])]


def playlist_glyph(cx, cy, r):
    s = r * 0.42
    bar = s * 0.28
    return [in_rect(cx - s, cy - s + i * s * 0.8, cx + s, cy - s + i * s * 0.8 + bar) for i in range(3)]


# The caption-bar button's lettering: strokes in x-height units, y down from
# the baseline; each glyph is (advance, polylines).
def _arc(cx, cy, rx, ry, a0, a1, n=12):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy - ry * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


GLYPHS = {
    "Q": (1.35, [_arc(0.6, -0.72, 0.56, 0.72, 0, 360, 24), [(0.78, -0.28), (1.2, 0.12)]]),
    "u": (1.0, [[(0.05, -1)] + _arc(0.42, -0.37, 0.37, 0.37, 180, 360) + [(0.79, -1)], [(0.79, -1), (0.79, 0)]]),
    "n": (1.0, [[(0.05, 0), (0.05, -1)], [(0.05, -0.63)] + _arc(0.42, -0.63, 0.37, 0.37, 180, 0) + [(0.79, 0)]]),
    "o": (1.0, [_arc(0.43, -0.5, 0.4, 0.5, 0, 360, 20)]),
    "r": (0.7, [[(0.05, 0), (0.05, -1)], [(0.05, -0.55)] + _arc(0.5, -0.55, 0.45, 0.45, 180, 100, 6)]),
    "v": (0.95, [[(0, -1), (0.42, 0), (0.84, -1)]]),
    "e": (1.0, [[(0.05, -0.5), (0.8, -0.5)] + _arc(0.43, -0.5, 0.38, 0.5, 0, 305, 18)]),
    "l": (0.45, [[(0.1, -1.45), (0.1, 0)]]),
    "i": (0.45, [[(0.1, -1), (0.1, 0)], [(0.1, -1.32), (0.1, -1.3)]]),
}


def lettering(text, x, baseline, unit, spacing=0.2):
    segments = []
    for ch in text:
        advance, lines = GLYPHS[ch]
        for line in lines:
            pts = [(x + px * unit, baseline + py * unit) for px, py in line]
            segments += list(zip(pts, pts[1:]))
        x += (advance + spacing) * unit
    return segments


def near_segments(segments, width):
    half = width / 2

    def coverage(x, y):
        for (x1, y1), (x2, y2) in segments:
            dx, dy = x2 - x1, y2 - y1
            length = dx * dx + dy * dy
            t = 0.0 if length == 0 else max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / length))
            ex, ey = x1 + t * dx - x, y1 + t * dy - y
            if ex * ex + ey * ey <= half * half:
                return 1.0
        return 0.0

    return coverage


# Pill, ring and ink of each state; pressed lowers the face's contents by one.
TITLE_FACES = {
    "normal": (rgb(92, 112, 140), rgb(28, 36, 52), rgb(200, 215, 235), rgb(236, 242, 250)),
    "over": (rgb(120, 150, 190), rgb(40, 56, 82), rgb(225, 235, 250), rgb(255, 255, 255)),
    "pressed": (rgb(52, 64, 84), rgb(16, 20, 30), rgb(150, 165, 190), rgb(200, 214, 232)),
    "inactive": (rgb(150, 152, 156), rgb(104, 106, 110), rgb(196, 198, 202), rgb(226, 228, 232)),
}


def title_button():
    w, h = 132, 21
    text = lettering("Quorvelline", 27, 15, 7.4)
    for state, (top, bottom, ring_colour, ink) in TITLE_FACES.items():
        c = Canvas(w, h)
        pill = in_round_rect(0, 0, w, h, 10)
        c.shape(pill, lambda x, y: lerp(top, bottom, y / h))
        c.shape(in_round_rect(2, 1, w - 2, 9, 4), lambda x, y: (1, 1, 1), 0.14)
        ring = Canvas(w, h)
        ring.shape(lambda x, y: pill(x, y) - in_round_rect(1, 1, w - 1, h - 1, 9)(x, y), lambda x, y: ring_colour)
        for i, p in enumerate(ring.px):
            if p[3] > 0:
                c.blend(i % w, i // w, p[:3], p[3] * 0.9)
        dy = 1 if state == "pressed" else 0
        # a small camera, the lettering, and the menu's arrow
        c.shape(in_round_rect(8, 6 + dy, 18, 14 + dy, 2), lambda x, y: ink)
        c.shape(in_polygon([(18, 9 + dy), (22, 7 + dy), (22, 13 + dy), (18, 11 + dy)]), lambda x, y: ink)
        c.shape(in_circle(13, 10 + dy, 1.8), lambda x, y: lerp(top, bottom, 0.5))
        moved = [((x1, y1 + dy), (x2, y2 + dy)) for (x1, y1), (x2, y2) in text]
        c.shape(near_segments(moved, 1.45), lambda x, y: ink)
        c.shape(in_polygon([(113, 8 + dy), (123, 8 + dy), (118, 14 + dy)]), lambda x, y: ink)
        c.png(f"title_{state}.png")


def background():
    w, h = 700, 300
    c = Canvas(w, h)
    top, bottom = rgb(226, 232, 240), rgb(184, 196, 212)
    c.shape(in_round_rect(4, 2, w - 4, h - 2, 10), lambda x, y: lerp(top, bottom, y / h))
    edge = Canvas(w, h)
    edge.shape(lambda x, y: in_round_rect(4, 2, w - 4, h - 2, 10)(x, y)
               - in_round_rect(5, 3, w - 5, h - 3, 9)(x, y), lambda x, y: rgb(140, 152, 170))
    for i, p in enumerate(edge.px):
        if p[3] > 0:
            c.blend(i % w, i // w, p[:3], p[3])
    c.png("background.png")


def camera_icon(size, name=None):
    c = Canvas(size, size)
    k = size / 32
    body = in_round_rect(3 * k, 9 * k, 22 * k, 24 * k, 3 * k)
    c.shape(body, lambda x, y: lerp(rgb(90, 150, 230), rgb(30, 70, 150), y / size))
    c.shape(in_polygon([(22 * k, 14 * k), (29 * k, 10 * k), (29 * k, 23 * k), (22 * k, 19 * k)]),
            lambda x, y: lerp(rgb(90, 150, 230), rgb(30, 70, 150), y / size))
    c.shape(in_circle(12.5 * k, 16.5 * k, 4.2 * k), lambda x, y: rgb(245, 248, 255))
    c.shape(in_circle(12.5 * k, 16.5 * k, 2.2 * k), lambda x, y: rgb(30, 40, 60))
    if name:
        c.png(name)
    return c


def icon_file(name, sizes):
    images = []
    for s in sizes:
        c = camera_icon(s)
        xor = c.bgra_rows_bottom_up()
        mask_row = ((s + 31) // 32) * 4
        header = struct.pack("<IiiHHIIiiII", 40, s, s * 2, 1, 32, 0, len(xor) + mask_row * s, 0, 0, 0, 0)
        images.append((s, header + xor + bytes(mask_row * s)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in images:
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


# The bookmark slots are 52 x 41. The film frame is a strip of sprocket
# holes down each side (5 pixels wide) and a one-pixel edge above and below;
# inside it the thumbnail shows through.
SLOT_W, SLOT_H = 52, 41
FILM = rgb(22, 24, 30)
HOLE = rgb(214, 218, 226)


def film_frame(c):
    c.shape(lambda x, y: in_rect(0, 0, 5, SLOT_H)(x, y) + in_rect(SLOT_W - 5, 0, SLOT_W, SLOT_H)(x, y)
            + in_rect(5, 0, SLOT_W - 5, 1)(x, y) + in_rect(5, SLOT_H - 1, SLOT_W - 5, SLOT_H)(x, y),
            lambda x, y: FILM)
    for top in range(3, SLOT_H - 3, 6):
        for left in (1, SLOT_W - 4):
            c.shape(in_round_rect(left, top, left + 3, top + 3, 0.8), lambda x, y: HOLE)


def movie_frame():
    c = Canvas(SLOT_W, SLOT_H)
    film_frame(c)
    c.png("movie_frame.png")


def empty_frame_preview():
    """The empty slot: the film frame round a dark, empty picture, as a
    16-bit (5-5-5) bitmap file."""
    c = Canvas(SLOT_W, SLOT_H)
    top, bottom = rgb(58, 64, 76), rgb(34, 38, 46)
    c.shape(in_rect(0, 0, SLOT_W, SLOT_H), lambda x, y: lerp(top, bottom, y / SLOT_H))
    c.shape(in_circle(SLOT_W / 2, SLOT_H / 2, 7), lambda x, y: rgb(84, 92, 108))
    c.shape(in_polygon([(23.5, 16), (23.5, 25), (30.5, 20.5)]), lambda x, y: rgb(34, 38, 46))
    film_frame(c)
    stride = (SLOT_W * 2 + 3) // 4 * 4
    rows = b""
    for y in reversed(range(SLOT_H)):
        row = b""
        for x in range(SLOT_W):
            r, g, b, _ = c.px[y * SLOT_W + x]
            five = [max(0, min(31, round(v * 31))) for v in (r, g, b)]
            row += struct.pack("<H", five[0] << 10 | five[1] << 5 | five[2])
        rows += row + bytes(stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, SLOT_W, SLOT_H, 1, 16, 0, len(rows), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows
    with open(os.path.join(HERE, "empty_frame_preview.bmp"), "wb") as f:
        f.write(data)


# The region frame's corner brackets: 25 x 25, two pixels thick along the
# slot's outer edges only, so they lie in the frame's two-pixel margin
# outside the captured rectangle. Fully opaque or fully clear: the frame's
# transparent colour must never blend into an edge.
CORNER = 25
CORNER_LINE = 2
CORNER_COLOUR = rgb(255, 72, 0)


def region_corner(name, right, bottom):
    c = Canvas(CORNER, CORNER)
    x = CORNER - CORNER_LINE if right else 0
    y = CORNER - CORNER_LINE if bottom else 0
    c.shape(in_rect(0, y, CORNER, y + CORNER_LINE), lambda px, py: CORNER_COLOUR)
    c.shape(in_rect(x, 0, x + CORNER_LINE, CORNER), lambda px, py: CORNER_COLOUR)
    c.png(f"region_corner_{name}.png")


def main():
    for name, right, bottom in (("tl", False, False), ("tr", True, False), ("br", True, True), ("bl", False, True)):
        region_corner(name, right, bottom)
    button("previous", 38, 43, previous_glyph)
    button("play", 50, 58, play_glyph)
    button("pause", 38, 44, pause_glyph)
    button("stop", 38, 43, stop_glyph)
    button("next", 38, 43, next_glyph)
    button("playlist", 48, 48, playlist_glyph)
    title_button()
    background()
    camera_icon(32, "decoration.png")
    icon_file("quorvelline.ico", [16, 32, 48])
    movie_frame()
    empty_frame_preview()


if __name__ == "__main__":
    main()
