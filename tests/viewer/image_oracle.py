"""Pictures for the viewer tests, made and read with Pillow, independently of
the viewer's own image code.

Input on standard input, one of:
  {"make": [{"path": file, "width": w, "height": h, "color": [r, g, b]}]}
      writes each picture in one colour; the format follows the extension.
  {"read": file, "points": [[x, y], ...]}
      reads the picture and answers {"width", "height", "format",
      "pixels": [[r, g, b, a] per point]} (x to the right, y downwards from
      the top left), or {"error": text} when Pillow cannot read it.
"""
import json
import sys

from PIL import Image


def main():
    request = json.load(sys.stdin)
    if "make" in request:
        for picture in request["make"]:
            image = Image.new("RGB", (picture["width"], picture["height"]), tuple(picture["color"]))
            image.save(picture["path"])
        json.dump({"made": len(request["make"])}, sys.stdout)
        return
    try:
        image = Image.open(request["read"])
        image.load()
    except Exception as error:  # noqa: BLE001 - any failure is the answer
        json.dump({"error": str(error)}, sys.stdout)
        return
    rgba = image.convert("RGBA")
    pixels = [list(rgba.getpixel((x, y))) for x, y in request.get("points", [])]
    json.dump({"width": image.width, "height": image.height, "format": image.format, "pixels": pixels}, sys.stdout)


if __name__ == "__main__":
    main()
