#!/usr/bin/python3
"""Writes the committed seed corpora of the fuzz targets (run from the
repository root with Debian's /usr/bin/python3; Pillow and ImageMagick make the
pictures, everything else is built byte by byte here). The job forms of the
shape levels are written by the target itself (ZAVRA_FUZZ_SAVE_FORMS), the SWF
seeds by the SWF tests (fuzz_seeds_test.cpp); see the README. Run again only
to change the seeds; the files are committed."""

import io
import os
import random
import struct
import subprocess
import zipfile

from PIL import Image, PngImagePlugin

ROOT = os.getcwd()
rng = random.Random(21)


def seeds(folder):
    path = os.path.join(ROOT, folder, "seeds")
    os.makedirs(path, exist_ok=True)
    return path


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def picture(width, height, alpha=True):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes((x * 40 % 256, y * 60 % 256, rng.randrange(256), (x + y) * 30 % 256 if alpha else 255))
    return Image.frombytes("RGBA", (width, height), bytes(data))


def saved(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, fmt, **options)
    return out.getvalue()


def magick(*args):
    return subprocess.run(["convert", *args], check=True, stdout=subprocess.PIPE).stdout


# --- pictures -------------------------------------------------------------------
small = picture(6, 5)
png = seeds("tests/render/image/fuzz/png_decoder")
write(png, "rgba8.png", saved(small, "PNG"))
write(png, "grey.png", saved(small.convert("L"), "PNG"))
write(png, "palette_trns.png", saved(small.convert("RGB").quantize(4), "PNG", transparency=bytes([0, 255, 128, 255])))
write(png, "rgb16_interlaced.png", magick("-size", "7x5", "gradient:red-blue", "-interlace", "PNG", "png48:-"))
write(png, "grey_alpha16_interlaced.png",
      magick("-size", "5x4", "gradient:black-white", "-alpha", "set", "-interlace", "PNG", "-define",
             "png:bit-depth=16", "-define", "png:color-type=4", "png:-"))
text_info = PngImagePlugin.PngInfo()
text_info.add_text("Title", "a picture")
text_info.add_text("Comment", "squeezed", zip=True)
write(png, "text_and_size.png", saved(small.convert("RGB"), "PNG", pnginfo=text_info, dpi=(72, 72)))

jpeg = seeds("tests/render/image/fuzz/jpeg_decoder")
opaque = small.convert("RGB")
write(jpeg, "baseline.jpg", saved(opaque, "JPEG", quality=80))
write(jpeg, "progressive.jpg", saved(opaque, "JPEG", quality=80, progressive=True))
write(jpeg, "grey.jpg", saved(opaque.convert("L"), "JPEG", quality=80))
write(jpeg, "cmyk.jpg", saved(opaque.convert("CMYK"), "JPEG", quality=80))

gif = seeds("tests/render/image/fuzz/gif_decoder")
write(gif, "plain.gif", saved(opaque.quantize(8), "GIF"))
write(gif, "transparent.gif", saved(opaque.quantize(8), "GIF", transparency=2))
frames = [opaque.quantize(4), picture(6, 5, False).convert("RGB").quantize(4)]
write(gif, "animated.gif", saved(frames[0], "GIF", save_all=True, append_images=frames[1:], duration=50, loop=0))

tga = seeds("tests/render/image/fuzz/tga_decoder")
write(tga, "raw.tga", saved(small, "TGA"))
write(tga, "rle.tga", saved(small, "TGA", compression="tga_rle"))
write(tga, "grey.tga", saved(small.convert("L"), "TGA"))
write(tga, "colormap.tga", saved(opaque.quantize(4), "TGA"))

# --- zip archives ---------------------------------------------------------------
zips = seeds("tests/platform/linux/fuzz/zip_extract")


def archive(entries, compression=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", compression) as z:
        for name, data in entries:
            z.writestr(name, data)
    return out.getvalue()


write(zips, "deflated.zip", archive([("zavra.json", b'{"title": "Deck"}'), ("media/a.txt", b"a" * 40)]))
write(zips, "stored.zip", archive([("dir/", b""), ("dir/b.bin", bytes(range(64)))], zipfile.ZIP_STORED))
write(zips, "climbing.zip", archive([("ok.txt", b"ok"), ("../escaped.txt", b"no")]))
write(zips, "empty.zip", archive([]))

# --- configuration --------------------------------------------------------------
config = seeds("tests/foundation/fuzz/config_json")
write(config, "viewer.json", b'{"autoplay": 10, "mute": false, "zoom": 1.5, "title": "Deck",\n'
      b' "origin": {"x": 1, "y": -2}, "size": [640, 480], "nested": {"a": [1, 2.5, "x"]}}')
write(config, "comments.json", b'// viewer settings\n{ /* block */ "enable_follow": true, "big": 1e400, "neg": -2147483649 }')
write(config, "not_object.json", b'[1, 2, 3]')
# Control bytes, a C1 control as UTF-8, a lone lead byte and backslashes in a
# string, for the log escaping the target checks as well.
write(config, "log_controls.json", b'{"title": "a\\\\b\x01\x1b[31m\x7f\xc2\x85\xc2\xa0\xc2", "line": "1\\n2\r\n\t"}\n')

# --- fonts ----------------------------------------------------------------------
fonts = seeds("tests/text/fuzz/font_load")
write(fonts, "square.bdf", b"""STARTFONT 2.1
FONT -zavra-square-medium-r-normal--8-80-75-75-c-80-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 8 8 0 -1
STARTPROPERTIES 2
FONT_ASCENT 7
FONT_DESCENT 1
ENDPROPERTIES
CHARS 2
STARTCHAR space
ENCODING 32
SWIDTH 500 0
DWIDTH 8 0
BBX 8 8 0 -1
BITMAP
00
00
00
00
00
00
00
00
ENDCHAR
STARTCHAR Z
ENCODING 90
SWIDTH 500 0
DWIDTH 8 0
BBX 8 8 0 -1
BITMAP
FF
02
04
08
10
20
40
FF
ENDCHAR
ENDFONT
""")


def table_checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def truetype():
    """A TrueType font with .notdef (empty) and one square glyph for 'Z'."""
    units = 1000
    square = struct.pack(">hhhhh", 1, 100, 0, 600, 700)  # one contour and its bounds
    square += struct.pack(">H", 3) + struct.pack(">H", 0)  # end point 3, no instructions
    square += bytes([1, 1, 1, 1])  # four on-curve points, long coordinates
    xs = [100, 500, 0, -500]
    ys = [0, 0, 700, 0]
    square += b"".join(struct.pack(">h", v) for v in xs) + b"".join(struct.pack(">h", v) for v in ys)
    square += b"\0" * (-len(square) % 4)
    glyf = square
    loca = struct.pack(">HHH", 0, 0, len(square) // 2)
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, units, 0, 0,
                       0, 0, 600, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 700, 0, 0, 600, 1, 0, 0, 0, 0, 0, 0, 0, 2)
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HhHh", 500, 0, 700, 100)
    # cmap format 4: 'Z' (90) -> glyph 1, then the closing segment.
    end_codes = [90, 0xFFFF]
    start_codes = [90, 0xFFFF]
    deltas = [(1 - 90) & 0xFFFF, 1]
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * 2, 0, 4, 4, 1, 0)
    sub += b"".join(struct.pack(">H", v) for v in end_codes) + b"\0\0"
    sub += b"".join(struct.pack(">H", v) for v in start_codes)
    sub += b"".join(struct.pack(">H", v) for v in deltas) + struct.pack(">HH", 0, 0)
    sub = sub[:2] + struct.pack(">H", len(sub)) + sub[4:]
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"loca": loca,
              b"maxp": maxp, b"post": post}
    count = len(tables)
    out = struct.pack(">IHHHH", 0x00010000, count, 128, 3, count * 16 - 128)
    offset = 12 + 16 * count
    body = b""
    for tag in sorted(tables):
        data = tables[tag]
        out += tag + struct.pack(">III", table_checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


ttf = truetype()
write(fonts, "square.ttf", ttf)
# The 16-byte marker some font files carry before the font data.
write(fonts, "square_marked.ttf", bytes.fromhex("efbbbff09f8dbaf09f8dbbf09f8dba0a") + ttf)

# --- job payloads ---------------------------------------------------------------
jobs = seeds("tests/render/fuzz/job_payloads")
path = b"contents/images/photo.png"
write(jobs, "image_request.bin", b"\x00" + struct.pack("<ii", 4096, 3) + path + b"\0")
write(jobs, "mipmap_request.bin", b"\x01" + struct.pack("<iiii", 2, 3, 1, 3) + path + b"\0")
write(jobs, "file_copy.bin", b"\x04" + struct.pack("<ii", 6, len(path)) + path + struct.pack("<i", 5) + b"hello")
write(jobs, "levels_changed.bin", b"\x05" + bytes([13, 9, 3, 0, 0, 40, 7]))
write(jobs, "picture_changed.bin", b"\x05" + bytes([2, 2, 1, 0, 0, 1, 0x80]))

# --- shape levels ---------------------------------------------------------------
# Drawing programs for the target's own mode 2 (command byte, 16-bit
# coordinates in eighths); running the target over them with
# ZAVRA_FUZZ_SAVE_FORMS writes the job input and result forms as seeds too.
levels = seeds("tests/render/fuzz/shape_levels")


def coordinate(v):
    return struct.pack("<h", int(v * 8))


def draw(*commands):
    out = b"\x02" + b"\x10"  # mode 2, scale byte
    for op, *values in commands:
        if op in (5, 6):  # fill colour, stroke width: one byte each
            out += bytes([op] + values)
        else:
            out += bytes([op]) + b"".join(coordinate(v) for v in values)
    return out


write(levels, "draw-square.bin", draw((5, 200), (7, 0, 0, 40, 40)))
write(levels, "draw-curves.bin", draw((5, 90), (0, 0, 0), (2, 20, -10, 40, 0), (3, 50, 10, 60, 30, 40, 40), (1, 0, 40), (4,)))
write(levels, "draw-stroke.bin", draw((6, 32), (0, 0, 0), (1, 30, 5), (1, 10, 25), (1, 35, 35)))
write(levels, "draw-bowtie.bin", draw((5, 30), (0, 0, 0), (1, 40, 40), (1, 40, 0), (1, 0, 40), (4,)))

# --- media ----------------------------------------------------------------------
# Short sounds and movies made with the ffmpeg command line, each behind the
# target's mode byte: bits 0-2 the extension (mp4 wav mp3 ogg webm avi mkv
# gif), bits 3-4 the streams asked for (0 sound, 1 both, 2 video), 0x20 a
# 22,050 Hz output, 0x40 a seek before the start.
media = seeds("tests/platform/linux/fuzz/media_decoder")


def ffmpeg(fmt, *args):
    command = ["ffmpeg", "-v", "error", "-nostdin", "-fflags", "+bitexact", *args, "-f", fmt, "-"]
    return subprocess.run(command, check=True, stdout=subprocess.PIPE).stdout


def tone(seconds, rate=8000, channels=1, frequency=440):
    return ["-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate={rate}:duration={seconds}",
            "-ac", str(channels)]


def pattern(seconds, size="32x24"):
    return ["-f", "lavfi", "-i", f"testsrc=size={size}:rate=25:duration={seconds}"]


write(media, "tone.wav", b"\x01" + ffmpeg("wav", *tone(0.05), "-c:a", "pcm_s16le"))
write(media, "tone.mp3", b"\x22" + ffmpeg("mp3", *tone(0.1), "-c:a", "libmp3lame", "-b:a", "16k"))
vorbis_mono = ffmpeg("ogg", *tone(0.1), "-c:a", "libvorbis")
write(media, "tone.ogg", b"\x43" + vorbis_mono)
# A chained Ogg file: the second link is stereo at another rate, so the
# decoder's frames change layout and rate in the middle of the stream.
write(media, "chained.ogg", b"\x03" + vorbis_mono + ffmpeg("ogg", *tone(0.1, 22050, 2, 660), "-c:a", "libvorbis"))
movie = ffmpeg("mp4", *pattern(0.12), *tone(0.12), "-c:v", "mpeg4", "-c:a", "aac", "-shortest",
               "-movflags", "frag_keyframe+empty_moov")
write(media, "movie.mp4", b"\x08" + movie)
write(media, "cut.mp4", b"\x08" + movie[: len(movie) // 2])
write(media, "movie.webm", b"\x0c" + ffmpeg("webm", *pattern(0.12), *tone(0.12), "-c:v", "libvpx", "-c:a", "libopus",
                                           "-shortest"))
write(media, "movie.avi", b"\x15" + ffmpeg("avi", *pattern(0.12), "-c:v", "mjpeg"))
write(media, "lossless.mkv", b"\x0e" + ffmpeg("matroska", *pattern(0.08, "16x8"), *tone(0.08), "-c:v", "ffv1", "-c:a", "flac",
                                              "-shortest"))
write(media, "anim.gif", b"\x17" + ffmpeg("gif", *pattern(0.12, "16x12")))
