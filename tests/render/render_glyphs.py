"""Renders characters one by one with Pillow (FreeType through Pillow's own
binding), as the outside reference for the text tests.

usage: render_glyphs.py FONT PIXELS OUTPUT_FOLDER TEXT

Writes OUTPUT_FOLDER/<i>.pgm for the i-th character of TEXT: a square of
3 x PIXELS, 8-bit coverage, the glyph's origin (pen position on the
baseline) at (PIXELS, 2 x PIXELS).
"""
import sys

from PIL import Image, ImageDraw, ImageFont


def main():
    font_path, pixels, folder, text = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    font = ImageFont.truetype(font_path, pixels, layout_engine=ImageFont.Layout.BASIC)
    side = 3 * pixels
    for i, ch in enumerate(text):
        image = Image.new("L", (side, side), 0)
        ImageDraw.Draw(image).text((pixels, 2 * pixels), ch, fill=255, font=font, anchor="ls")
        image.save(f"{folder}/{i}.pgm")


if __name__ == "__main__":
    main()
