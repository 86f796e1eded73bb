#!/usr/bin/python3
"""Writes the engine's resources that the program carries beside itself.

    make-engine-resources.py <output folder>

Makes <output folder>/images/loading.png (the spinner shown over a video
that is still downloading: twelve dots round a circle, fading towards the
tail, so that a turning picture reads as motion), images/youtubestyleplay.png
(the play icon over a video's thumbnail: a white triangle on a rounded red
plate) and "zavra-viewer.json" (the viewer's settings for packages that carry
none: empty, so every setting keeps its default). Drawn with Pillow at four
times the size and scaled down, for smooth edges. Nothing is downloaded.
"""

import json
import math
import os
import sys

from PIL import Image, ImageDraw

SUPERSAMPLE = 4


def loading_picture(side=64, dots=12):
    big = side * SUPERSAMPLE
    image = Image.new("RGBA", (big, big), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    centre = big / 2
    ring = big * 0.36
    radius = big * 0.075
    for i in range(dots):
        angle = 2 * math.pi * i / dots - math.pi / 2
        x = centre + ring * math.cos(angle)
        y = centre + ring * math.sin(angle)
        alpha = int(255 * (i + 1) / dots)
        draw.ellipse((x - radius, y - radius, x + radius, y + radius), fill=(255, 255, 255, alpha))
    return image.resize((side, side), Image.LANCZOS)


def play_picture(width=68, height=48):
    w, h = width * SUPERSAMPLE, height * SUPERSAMPLE
    image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    draw.rounded_rectangle((0, 0, w - 1, h - 1), radius=int(h * 0.25), fill=(230, 33, 23, 230))
    tri_h = h * 0.42
    tri_w = tri_h * math.sqrt(3) / 2
    left = w / 2 - tri_w / 3
    draw.polygon([(left, h / 2 - tri_h / 2), (left, h / 2 + tri_h / 2), (left + tri_w, h / 2)],
                 fill=(255, 255, 255, 255))
    return image.resize((width, height), Image.LANCZOS)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2].strip())
    output = sys.argv[1]
    images = os.path.join(output, "images")
    os.makedirs(images, exist_ok=True)
    loading_picture().save(os.path.join(images, "loading.png"))
    play_picture().save(os.path.join(images, "youtubestyleplay.png"))
    with open(os.path.join(output, "zavra-viewer.json"), "w", encoding="utf-8") as f:
        json.dump({}, f)
        f.write("\n")


if __name__ == "__main__":
    main()
