#!/usr/bin/python3
"""Writes the decoder test corpus into a folder, with the expected pixels.

Pictures are made with Pillow and ImageMagick, plus a few GIF and TGA files
built byte by byte for layouts those tools do not write (offset frames,
right-to-left rows, 16-bit pixels, colour maps with alpha). The expected pixels
come from Pillow's own decoding or, for the hand-built files, from the pixel
arrays they were built from.

manifest.txt has one line per file:
    <file> <expected .rgba file> <width> <height> <format> <tolerance> <loader> <decoded format>
where the .rgba file holds width * height * 4 bytes, format is the ImageFormat
code the header reports, loader is png, jpeg, gif or tga, and decoded format is
the code of the decoded buffer (a palette PNG with transparency decodes with alpha).
"""

import os
import random
import struct
import subprocess
import sys

from PIL import Image

OUT = sys.argv[1]
os.makedirs(OUT, exist_ok=True)
MANIFEST = []


def path(name):
    return os.path.join(OUT, name)


def record(name, rgba_bytes, width, height, fmt, tolerance, loader, decoded_fmt=None):
    assert len(rgba_bytes) == width * height * 4, name
    with open(path(name + ".rgba"), "wb") as f:
        f.write(rgba_bytes)
    MANIFEST.append(f"{name} {name}.rgba {width} {height} {fmt} {tolerance} {loader} {decoded_fmt or fmt}")


def record_pillow(name, fmt, tolerance, loader, decoded_fmt=None):
    rgba = Image.open(path(name)).convert("RGBA")
    record(name, rgba.tobytes(), rgba.width, rgba.height, fmt, tolerance, loader, decoded_fmt)


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def test_picture(width, height, seed, alpha=True):
    """Gradients with noise; alpha sweeps 0..255 so premultiplication matters."""
    rng = random.Random(seed)
    data = bytearray()
    for y in range(height):
        for x in range(width):
            r = (x * 255 // max(1, width - 1) + rng.randrange(32)) % 256
            g = (y * 255 // max(1, height - 1) + rng.randrange(32)) % 256
            b = rng.randrange(256)
            a = ((x + y) * 255 // max(1, width + height - 2)) if alpha else 255
            data += bytes((r, g, b, a))
    return Image.frombytes("RGBA", (width, height), bytes(data))


base = test_picture(37, 23, 1)
opaque = base.convert("RGB")

# --- PNG ---------------------------------------------------------------------
base.save(path("rgba8.png"))
record_pillow("rgba8.png", 4, 0, "png")
opaque.save(path("rgb8.png"))
record_pillow("rgb8.png", 3, 0, "png")
opaque.convert("L").save(path("grey.png"))
record_pillow("grey.png", 1, 0, "png")
base.convert("LA").save(path("grey_alpha.png"))
record_pillow("grey_alpha.png", 2, 0, "png")
pal = opaque.quantize(16)
pal.save(path("palette_trns.png"), transparency=bytes([0, 255, 128] + [255] * 13))
record_pillow("palette_trns.png", 3, 0, "png", decoded_fmt=4)
magick(path("rgba8.png"), "-interlace", "PNG", path("interlaced.png"))
record_pillow("interlaced.png", 4, 0, "png")
# 16-bit samples from ImageMagick gradients, so the low bytes carry information.
magick("-size", "37x23", "gradient:red-blue", "-depth", "16", "png48:" + path("rgb16.png"))
record_pillow("rgb16.png", 3, 1, "png")
magick(path("rgba8.png"), "-depth", "16", "png64:" + path("rgba16.png"))
record_pillow("rgba16.png", 4, 1, "png")
magick("-size", "37x23", "gradient:black-white", "-define", "png:bit-depth=16", "-define", "png:color-type=0",
       path("grey16.png"))
grey16 = Image.open(path("grey16.png"))  # Pillow reads 16-bit grey as 32-bit integers
record("grey16.png", b"".join(bytes((v >> 8,) * 3 + (255,)) for v in grey16.getdata()),
       grey16.width, grey16.height, 1, 1, "png")
# The same 16-bit pictures interlaced, plus grey with alpha: every colour type
# of 16 bits goes through de-interlacing.
magick(path("rgb16.png"), "-interlace", "PNG", "png48:" + path("rgb16_interlaced.png"))
record_pillow("rgb16_interlaced.png", 3, 1, "png")
magick(path("rgba16.png"), "-interlace", "PNG", "png64:" + path("rgba16_interlaced.png"))
record_pillow("rgba16_interlaced.png", 4, 1, "png")
magick(path("grey16.png"), "-interlace", "PNG", "-define", "png:bit-depth=16", "-define", "png:color-type=0",
       path("grey16_interlaced.png"))
record("grey16_interlaced.png", b"".join(bytes((v >> 8,) * 3 + (255,)) for v in grey16.getdata()),
       grey16.width, grey16.height, 1, 1, "png")
magick(path("grey_alpha.png"), "-interlace", "PNG", "-define", "png:bit-depth=16", "-define", "png:color-type=4",
       path("grey_alpha16_interlaced.png"))
record_pillow("grey_alpha16_interlaced.png", 2, 1, "png")

# --- JPEG --------------------------------------------------------------------
photo = test_picture(64, 48, 2, alpha=False).convert("RGB")
photo.save(path("colour.jpg"), quality=90)
record_pillow("colour.jpg", 3, 1, "jpeg")
photo.convert("L").save(path("grey.jpg"), quality=90)
record_pillow("grey.jpg", 1, 1, "jpeg")
photo.save(path("progressive.jpg"), quality=85, progressive=True)
record_pillow("progressive.jpg", 3, 1, "jpeg")
photo.crop((0, 0, 61, 45)).save(path("odd_size.jpg"), quality=95, subsampling=2)
record_pillow("odd_size.jpg", 3, 1, "jpeg")
magick(path("colour.jpg"), "-colorspace", "CMYK", path("cmyk.jpg"))
record_pillow("cmyk.jpg", 3, 1, "jpeg")

# --- GIF (tools) -------------------------------------------------------------
small = opaque.quantize(64)
small.save(path("plain.gif"))
record_pillow("plain.gif", 3, 0, "gif")
magick(path("plain.gif"), "-interlace", "GIF", path("interlaced.gif"))
record_pillow("interlaced.gif", 3, 0, "gif")
frames = [opaque.quantize(32), opaque.rotate(180).quantize(32), opaque.transpose(Image.FLIP_LEFT_RIGHT).quantize(32)]
frames[0].save(path("animated.gif"), save_all=True, append_images=frames[1:], duration=100, loop=0)
record_pillow("animated.gif", 3, 0, "gif")


# --- GIF (byte by byte) ------------------------------------------------------
def lzw_literal(indices, min_code_size):
    """LZW data that never grows its code width: every index is sent as a
    literal code and a clear code follows before the table would grow."""
    clear = 1 << min_code_size
    end = clear + 1
    width = min_code_size + 1
    codes = [clear]
    run = 0
    for i in indices:
        codes.append(i)
        run += 1
        if run == (1 << width) - clear - 3:
            codes.append(clear)
            run = 0
    codes.append(end)
    bits = 0
    nbits = 0
    out = bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\x00")


def padded(palette):
    """A GIF colour table holds a power of two of entries; the rest are black."""
    size = 2
    while size < len(palette):
        size *= 2
    return list(palette) + [(0, 0, 0)] * (size - len(palette))


def gif_bytes(screen, global_palette, frames):
    """frames: list of dicts with x, y, w, h, indices, transparent, interlace, palette."""
    def table(palette):
        entries = padded(palette)
        return len(entries).bit_length() - 1, b"".join(bytes(c) for c in entries)

    out = bytearray(b"GIF89a")
    flags = 0
    gtable = b""
    if global_palette is not None:
        size, gtable = table(global_palette)
        flags = 0x80 | ((size - 1) << 4) | (size - 1)
    out += struct.pack("<HHBBB", screen[0], screen[1], flags, 0, 0) + gtable
    for fr in frames:
        if fr.get("transparent") is not None:
            out += b"\x21\xF9\x04" + struct.pack("<BHB", 1, 10, fr["transparent"]) + b"\x00"
        lflags = 0x40 if fr.get("interlace") else 0
        ltable = b""
        if fr.get("palette") is not None:
            size, ltable = table(fr["palette"])
            lflags |= 0x80 | (size - 1)
        out += b"\x2C" + struct.pack("<HHHHB", fr["x"], fr["y"], fr["w"], fr["h"], lflags) + ltable
        rows = [fr["indices"][r * fr["w"]:(r + 1) * fr["w"]] for r in range(fr["h"])]
        if fr.get("interlace"):
            order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, fr["h"], step)]
            rows = [rows[y] for y in order]
        out += lzw_literal([i for row in rows for i in row], 8)
    return bytes(out + b"\x3B")


def expected_from_indices(indices, palette, transparent):
    palette = padded(palette)
    data = bytearray()
    for i in indices:
        if i == transparent:
            data += bytes((0, 0, 0, 0))
        elif i < len(palette):
            data += bytes(palette[i]) + b"\xff"
        else:
            data += bytes((0, 0, 0, 0))
    return bytes(data)


rng = random.Random(5)
colour_palette = [(rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(40)]
grey_palette = [(v, v, v) for v in range(0, 256, 8)]


def write_gif(name, screen, global_palette, frames, fmt):
    with open(path(name), "wb") as f:
        f.write(gif_bytes(screen, global_palette, frames))
    first = frames[0]
    palette = first.get("palette") or global_palette
    record(name, expected_from_indices(first["indices"], palette, first.get("transparent")),
           first["w"], first["h"], fmt, 0, "gif")


w, h = 13, 11
idx = [rng.randrange(40) for _ in range(w * h)]
write_gif("offset_frames.gif", (40, 30), colour_palette,
          [dict(x=7, y=5, w=w, h=h, indices=idx),
           dict(x=0, y=0, w=40, h=30, indices=[3] * 1200)], 3)
gidx = [rng.randrange(32) for _ in range(w * h)]
write_gif("grey_transparent.gif", (w, h), grey_palette,
          [dict(x=0, y=0, w=w, h=h, indices=gidx, transparent=4)], 2)
write_gif("transparent_interlaced.gif", (w, h), None,
          [dict(x=0, y=0, w=w, h=h, indices=idx, transparent=7, interlace=True, palette=colour_palette)], 4)
# Indices past the 64-entry table of 40 colours stay transparent black.
write_gif("past_palette.gif", (w, h), colour_palette,
          [dict(x=0, y=0, w=w, h=h, indices=[rng.randrange(100) for _ in range(w * h)])], 3)

# --- TGA (tools) -------------------------------------------------------------
opaque.save(path("pillow_raw.tga"))
record_pillow("pillow_raw.tga", 3, 0, "tga")
base.save(path("pillow_rle_topdown.tga"), compression="tga_rle", orientation=1)
record_pillow("pillow_rle_topdown.tga", 4, 0, "tga")
opaque.convert("L").save(path("pillow_grey_rle.tga"), compression="tga_rle")
record_pillow("pillow_grey_rle.tga", 1, 0, "tga")
opaque.quantize(50).save(path("pillow_colormap.tga"))
record_pillow("pillow_colormap.tga", 3, 0, "tga")
magick(path("rgba8.png"), path("magick_raw.tga"))
record_pillow("magick_raw.tga", 4, 0, "tga")
magick(path("rgb8.png"), "-compress", "RLE", path("magick_rle.tga"))
record_pillow("magick_rle.tga", 3, 0, "tga")


# --- TGA (byte by byte) ------------------------------------------------------
def tga_header(image_type, width, height, depth, descriptor, cmap_len=0, cmap_size=0, id_len=0):
    return struct.pack("<BBBHHBHHHHBB", id_len, 1 if cmap_len else 0, image_type, 0, cmap_len, cmap_size,
                       0, 0, width, height, depth, descriptor)


def file_order(rows_top_down, top_down, right_to_left):
    rows = rows_top_down if top_down else rows_top_down[::-1]
    return [row[::-1] if right_to_left else row for row in rows]


def rle_packets(pixels, encode, max_run=128):
    """Run-length packets over the whole pixel sequence, so runs cross rows."""
    out = bytearray()
    i = 0
    while i < len(pixels):
        j = i
        while j + 1 < len(pixels) and pixels[j + 1] == pixels[i] and j + 1 - i < max_run - 1:
            j += 1
        if j > i:
            out += bytes([0x80 | (j - i)]) + encode(pixels[i])
            i = j + 1
        else:
            k = i
            while k + 1 < len(pixels) and pixels[k + 1] != pixels[k] and k + 1 - i < max_run - 1:
                k += 1
            out += bytes([k - i]) + b"".join(encode(p) for p in pixels[i:k + 1])
            i = k + 1
    return bytes(out)


def blocky(width, height, seed, values):
    """Pixels in short horizontal runs, so RLE has runs that cross row ends."""
    r = random.Random(seed)
    flat = []
    while len(flat) < width * height:
        flat += [r.choice(values)] * r.randrange(1, 9)
    flat = flat[:width * height]
    return [flat[y * width:(y + 1) * width] for y in range(height)]


def write_tga(name, header, body, rows_top_down, to_rgba, fmt, trailer=b""):
    with open(path(name), "wb") as f:
        f.write(header + body + trailer)
    expected = b"".join(to_rgba(p) for row in rows_top_down for p in row)
    record(name, expected, len(rows_top_down[0]), len(rows_top_down), fmt, 0, "tga")


tw, th = 9, 7
rgba_values = [(rng.randrange(256), rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(6)]
rows = blocky(tw, th, 9, rgba_values)
bgra = lambda p: bytes((p[2], p[1], p[0], p[3]))
for top_down in (False, True):
    for rtl in (False, True):
        desc = 8 | (0x20 if top_down else 0) | (0x10 if rtl else 0)
        order = [p for row in file_order(rows, top_down, rtl) for p in row]
        write_tga(f"raw32_td{int(top_down)}_rtl{int(rtl)}.tga", tga_header(2, tw, th, 32, desc),
                  b"".join(bgra(p) for p in order), rows, bytes, 4)
        write_tga(f"rle32_td{int(top_down)}_rtl{int(rtl)}.tga", tga_header(10, tw, th, 32, desc),
                  rle_packets(order, bgra), rows, bytes, 4)

# 16-bit A1R5G5B5: each channel keeps its top five bits.
five = [(rng.randrange(32), rng.randrange(32), rng.randrange(32)) for _ in range(5)]
rows16 = blocky(tw, th, 10, five)
enc16 = lambda p: struct.pack("<H", 0x8000 | (p[0] << 10) | (p[1] << 5) | p[2])
to16 = lambda p: bytes((p[0] << 3, p[1] << 3, p[2] << 3, 255))
write_tga("raw16.tga", tga_header(2, tw, th, 16, 0), b"".join(enc16(p) for row in rows16[::-1] for p in row),
          rows16, to16, 3)
write_tga("rle16.tga", tga_header(10, tw, th, 16, 0x20),
          rle_packets([p for row in rows16 for p in row], enc16), rows16, to16, 3)

# Colour maps of 24 and 32 bits, the first with an image ID before the map.
cmap = [(rng.randrange(256), rng.randrange(256), rng.randrange(256), rng.randrange(256)) for _ in range(20)]
rows_idx = blocky(tw, th, 11, list(range(20)))
write_tga("colormap24.tga",
          tga_header(1, tw, th, 8, 0x20, 20, 24, id_len=5) + b"hello" + b"".join(bytes((c[2], c[1], c[0])) for c in cmap),
          b"".join(bytes([i]) for row in rows_idx for i in row), rows_idx,
          lambda i: bytes(cmap[i][:3]) + b"\xff", 3)
write_tga("colormap32_rle.tga",
          tga_header(9, tw, th, 8, 0x08, 20, 32) + b"".join(bgra(c) for c in cmap),
          rle_packets([i for row in rows_idx[::-1] for i in row], lambda i: bytes([i])), rows_idx,
          lambda i: bytes(cmap[i]), 4, trailer=b"\x00" * 8 + b"TRUEVISION-XFILE.\x00")

# Grey with true-colour depth 8 and with alpha bits: the stored values, alpha 255.
rows_grey = blocky(tw, th, 12, [0, 17, 128, 255])
write_tga("grey_rle_alpha_bits.tga", tga_header(11, tw, th, 8, 0x28),
          rle_packets([v for row in rows_grey for v in row], lambda v: bytes([v])), rows_grey,
          lambda v: bytes((v, v, v, 255)), 2)
write_tga("truecolour8.tga", tga_header(2, tw, th, 8, 0x20), bytes(v for row in rows_grey for v in row),
          rows_grey, lambda v: bytes((v, v, v, 255)), 3)
# 32-bit pixels without alpha bits report RGB but keep their stored alpha.
write_tga("raw32_no_alpha_bits.tga", tga_header(2, tw, th, 32, 0x20),
          b"".join(bgra(p) for row in rows for p in row), rows, bytes, 3)

with open(path("manifest.txt"), "w") as f:
    f.write("\n".join(MANIFEST) + "\n")
