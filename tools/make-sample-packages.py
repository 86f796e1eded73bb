#!/usr/bin/python3
"""Writes the two sample presentation packages of the repository.

    make-sample-packages.py <output folder> [--asset-base-url URL] [--no-media]

Makes <output folder>/classic/contents and <output folder>/topics/contents,
each in the package layout the viewer opens: "zavra.json", "zavra.xml",
"zavra-viewer.json" and the asset folders "images", "sounds", "videos",
"swf" and "fonts". Every file is made here: the documents from the tables
below, the pictures with Pillow, the SWF graphic and the PDF page (a PDF page
travels as a SWF movie) by the small SWF writer below, the video and the
sounds with Debian's ffmpeg, and the fonts copied from Debian's font
packages. Nothing is downloaded.

The asset URLs in the documents start with --asset-base-url (by default an
address that never resolves), so a test can serve the same files from a
loopback server and remove them from the package. Below the base, each URL
is the path of its file in the complete package ("images/1001.png",
"swf/2001.swf", "sounds/3001.mp3", ...), the name under which the viewer
stores a download, so a server of the complete "contents" folder answers
every asset; the one file it must name differently is a video's thumbnail,
which the viewer asks for at the video's URL with ".jpg" in place of its
extension ("videos/clip.jpg") and stores as "videos/thumb_clip.mp4.jpg".
--no-media writes only the three JSON/XML files.
"""

import argparse
import io
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import zlib
from xml.sax.saxutils import quoteattr

from PIL import Image, ImageDraw

# Each family with its faces: (file, weight). The documents set titles in
# bold, so every family carries its bold face beside the regular one.
FONT_FILES = {
    name: [("/usr/share/fonts/truetype/croscore/%s-Regular.ttf" % name, "normal"),
           ("/usr/share/fonts/truetype/croscore/%s-Bold.ttf" % name, "bold")]
    for name in ("Arimo", "Tinos", "Cousine")
}

# --------------------------------------------------------------------------
# Document XML


def value(element, v):
    return "<%s value=%s/>" % (element, quoteattr(str(v)))


def prop(name, inner):
    return "<%s>%s</%s>" % (name, inner, name)


def string(v):
    return value("string", v)


def dbl(v):
    return value("double", repr(float(v)))


def boolean(v):
    return value("bool", "true" if v else "false")


def refs(ids):
    return "<array>" + "".join(value("ref", i) for i in ids) + "</array>"


def tokens(names):
    return "<array>" + "".join(value("token", n) for n in names) + "</array>"


def transform(x, y, scale=1.0, rotation=0.0):
    return prop("localToWorld", '<transform2D x="%r" y="%r" scale="%r" rotation="%r"/>'
                % (float(x), float(y), float(scale), float(rotation)))


def kind(name, object_id, *properties, classes=()):
    body = prop("id", string(object_id))
    if classes:
        body += prop("styleClasses", tokens(classes))
    return "<%s>%s%s</%s>" % (name, body, "".join(properties), name)


def media(base, online_id=None, url=None, source=None):
    out = ""
    if source:
        out += prop("assetSourceFilename", string(source))
    if online_id:
        out += prop("onlineAssetId", string(online_id))
    if url:
        out += prop("onlineAssetUrl", string(base + url))
    return out


def rich_text(paragraphs, width):
    """paragraphs: list of (align, [(text, {attribute: value})])."""
    out = "<text>"
    for align, spans in paragraphs:
        out += "<p align=%s>" % quoteattr(align)
        for text, attributes in spans:
            attrs = "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in attributes.items())
            out += "<span%s><![CDATA[%s]]></span>" % (attrs, text)
        out += "</p>"
    out += "<width>%r</width></text>" % float(width)
    return prop("text", out)


def style(selector, **block):
    fields = ""
    for name in sorted(block):
        v = block[name]
        if name in ("color", "borderColor", "gradStartColor", "gradEndColor", "backgroundColor"):
            fields += prop(name, value("color", v))
        elif name == "fillType":
            fields += prop(name, value("fillType", v))
        elif name == "displayBackground":
            fields += prop(name, boolean(v))
        else:
            fields += prop(name, dbl(v))
    return ("<styleDeclaration>" + prop("styleSelector", value("simpleSelector", selector))
            + prop("styleBlock", "<styleBlock>" + fields + "</styleBlock>") + "</styleDeclaration>")


def font_family(name, faces):
    out = ""
    for source, weight in faces:
        out += ("<fontFace>" + prop("fontSrc", string(os.path.basename(source)))
                + prop("fontWeight", value("fontWeight", weight))
                + prop("fontStyle", value("fontStyle", "normal")) + "</fontFace>")
    return "<fontFamily>" + prop("name", string(name)) + prop("fontFaces", "<array>" + out + "</array>") + "</fontFamily>"


def sound(base, online_id, url, length):
    return ("<sound>" + prop("audioType", string("audio/mpeg")) + prop("mediaLength", value("int", length))
            + media(base, online_id, url) + "</sound>")


def document(zavra_type, objects, path, styles, base, background_layers, logo, background_sound):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<zavra version="2">',
           prop("xFields", '<xField name="zavraType"><xEnum type="ZavraType" value=%s/></xField>' % quoteattr(zavra_type)),
           prop("aspectRatio", value("aspectRatio", "16:9")),
           prop("background", "<background>" + prop("layerType", value("backgroundLayerType", "opaque"))
                + prop("layers", "<array>" + "".join(background_layers) + "</array>") + "</background>"),
           prop("backgroundSound", background_sound),
           prop("documentStyle", "<documentStyle>"
                + prop("fontFamilies", "<array>" + "".join(font_family(n, faces)
                                                           for n, faces in sorted(FONT_FILES.items())) + "</array>")
                + prop("styleDeclarations", "<array>" + "".join(styles) + "</array>") + "</documentStyle>"),
           prop("logo", "<logo>" + media(base, "logo", "images/logo.png") + "</logo>"),
           prop("path", "<array>" + "".join(path) + "</array>"),
           prop("zObjects", "<array>" + "".join(objects) + "</array>"),
           "</zavra>", ""]
    return "\n".join(out)


def step(target, actions=(), voice=None):
    body = prop("target", value("ref", target))
    if actions:
        body += prop("actions", "<array>" + "".join(actions) + "</array>")
    if voice:
        body += prop("sound", voice)
    return "<flyToObject>" + body + "</flyToObject>"


def fade_in(target):
    return "<fadeInObject>" + prop("target", value("ref", target)) + "</fadeInObject>"


def fade_out(target):
    return "<fadeOutObject>" + prop("target", value("ref", target)) + "</fadeOutObject>"


def zoom_to(target):
    return "<zoomToObject>" + prop("target", value("ref", target)) + "</zoomToObject>"


COMMON_STYLES = [
    style("zRectangleFrame", borderColor="#1F3A5F", borderThickness=6, borderAlpha=1, color="#F4F7FB",
          fillType="solid", alpha=1, radius=24),
    style("zCircleFrame", borderColor="#7A2E8C", borderThickness=6, borderAlpha=1, color="#F7EEF9",
          fillType="solid", alpha=1),
    style("zBracketFrame", borderColor="#2E7D32", borderThickness=8, borderAlpha=1),
    # A circle is a ring as thick as "thickness" hundredths of its radius:
    # 100 fills it. Gradients run top to bottom (linear; there is no radial).
    style("zCircle", color="#E53935", fillType="linear", gradStartColor="#FFCDD2", gradEndColor="#B71C1C",
          gradStartAlpha=1, gradEndAlpha=1, alpha=1, borderThickness=0, thickness=100),
    style("zSquare", color="#1E88E5", fillType="linear", gradStartColor="#90CAF9", gradEndColor="#0D47A1",
          gradStartAlpha=1, gradEndAlpha=1, alpha=1),
    style("zTriangle", color="#FB8C00", fillType="solid", alpha=1, borderColor="#5D4037", borderThickness=4,
          borderAlpha=1),
    style("zShape", color="#00897B", fillType="solid", alpha=1),
    style("zLine", color="#37474F", thickness=6, alpha=1),
    # An arrow fills as its fill type says; without one it takes the default
    # sheet's linear gradient (white to black) and its colour goes unused.
    style("zArrow", color="#C62828", fillType="solid", thickness=10, alpha=1),
    style("zMarker", color="#FDD835", thickness=24, alpha=0.6),
    style("zPencil", color="#6D4C41", thickness=5, alpha=1),
]

# --------------------------------------------------------------------------
# The classic document: one station per canvas kind on a wide canvas, a path
# of thirteen steps that fade objects in. A classic document's path plays
# only fade-ins: each shows its target with what lies inside it (and hides
# them again when stepping back); its zoom and fade-out actions play nothing
# unless their target is also faded in, so the steps here fly to what is to
# be looked at closely rather than zoom to it.


def classic(base):
    o = []
    o.append(kind("zRectangleFrame", "intro", transform(0, 0), prop("width", dbl(1600)), prop("height", dbl(900)),
                  prop("children", refs(["title", "subtitle"]))))
    o.append(kind("zText", "title", transform(0, -120, 2.0),
                  rich_text([("center", [("Zavra sample", {"font": "Arimo", "size": 48, "weight": "bold",
                                                           "color": 0x1F3A5F})])], 600)))
    o.append(kind("zText", "subtitle", transform(0, 120),
                  rich_text([("center", [("Every kind of object, ", {"font": "Tinos", "size": 28}),
                                         ("one step at a time", {"font": "Tinos", "size": 28, "style": "italic",
                                                                 "color": 0xC62828})]),
                             # A link (only an address with its scheme is
                             # one): a single click on it opens it.
                             ("center", [("https://www.example.org/",
                                          {"font": "Cousine", "size": 20, "underline": 1})])],
                            900)))
    # Shapes station.
    o.append(kind("zCircleFrame", "shapes", transform(2400, 0), prop("width", dbl(1200)), prop("height", dbl(1200)),
                  prop("children", refs(["circle", "square", "triangle", "oval"]))))
    o.append(kind("zCircle", "circle", transform(2150, -200), prop("radius", dbl(150))))
    o.append(kind("zSquare", "square", transform(2650, -200), prop("width", dbl(300)), prop("height", dbl(300))))
    o.append(kind("zTriangle", "triangle", transform(2150, 250), prop("width", dbl(320)), prop("height", dbl(280))))
    o.append(kind("zShape", "oval", transform(2650, 250), prop("shapeType", '<xEnum type="shapeType" value="oval"/>'),
                  prop("width", dbl(360)), prop("height", dbl(220))))
    # Connectors station.
    o.append(kind("zBracketFrame", "connectors", transform(4800, 0), prop("width", dbl(1400)), prop("height", dbl(900)),
                  prop("children", refs(["line", "arrow", "marker", "pencil"]))))
    o.append(kind("zLine", "line", transform(4800, -300), prop("startEndDistance", dbl(1000)),
                  prop("arcHeight", dbl(0))))
    o.append(kind("zArrow", "arrow", transform(4800, -50), prop("startEndDistance", dbl(1000)),
                  prop("arcHeight", dbl(0.25))))
    o.append(kind("zMarker", "marker", transform(4400, 250),
                  prop("points", "<array>" + "".join(value("point", "%d %d" % (x, 20 * math.sin(x / 60.0)))
                                                     for x in range(0, 800, 40)) + "</array>")))
    o.append(kind("zPencil", "pencil", transform(4400, 330),
                  prop("points", "<array>" + "".join(value("point", "%d %d" % (x, 40 * math.cos(x / 50.0)))
                                                     for x in range(0, 800, 20)) + "</array>")))
    # Pictures station: a PNG with alpha and a JPEG.
    o.append(kind("zRectangleFrame", "pictures", transform(0, 1400), prop("width", dbl(1600)), prop("height", dbl(800)),
                  prop("children", refs(["png", "jpeg"]))))
    o.append(kind("zImage", "png", transform(-380, 1400), prop("width", dbl(640)), prop("height", dbl(400)),
                  media(base, "1001", "images/1001.png")))
    o.append(kind("zImage", "jpeg", transform(400, 1400), prop("width", dbl(640)), prop("height", dbl(400)),
                  media(base, "1002", "images/1002.jpg")))
    # Graphics station: a SWF graphic and a PDF page.
    o.append(kind("zInvisibleFrame", "graphics", transform(2400, 1400), prop("width", dbl(1400)),
                  prop("height", dbl(900)), prop("children", refs(["swf", "pdf"]))))
    o.append(kind("zSwfGraphics", "swf", transform(2100, 1400), prop("width", dbl(400)), prop("height", dbl(400)),
                  prop("swfBoundsLeft", dbl(0)), prop("swfBoundsTop", dbl(0)),
                  media(base, "2001", "swf/2001.swf")))
    o.append(kind("zPdf", "pdf", transform(2750, 1400), prop("width", dbl(420)), prop("height", dbl(594)),
                  prop("pageNumber", value("int", 1)), prop("pdfBoundsLeft", dbl(0)), prop("pdfBoundsTop", dbl(0)),
                  media(base, "2002", "swf/handout.pdf")))
    # Media station: a local video and a placeholder.
    o.append(kind("zRectangleFrame", "media", transform(4800, 1400), prop("width", dbl(1400)),
                  prop("height", dbl(900)), prop("children", refs(["video", "placeholder", "media_caption"]))))
    o.append(kind("zZoomArea", "detail", transform(4600, 1400), prop("width", dbl(520)), prop("height", dbl(300))))
    o.append(kind("zVideo", "video", transform(4600, 1400), prop("videoType", string("video")),
                  media(base, "4001", "videos/clip.mp4")))
    o.append(kind("zPlaceholder", "placeholder", transform(5250, 1400), prop("width", dbl(300)),
                  prop("height", dbl(300))))
    o.append(kind("zText", "media_caption", transform(4800, 1720),
                  rich_text([("center", [("A video and a placeholder", {"font": "Tinos", "size": 56,
                                                                        "color": 0x1F3A5F})])], 900)))
    # A group whose two members the path fades in one after the other.
    o.append(kind("zGroup", "group", transform(2400, 2600), prop("children", refs(["g1", "g2"]))))
    o.append(kind("zSquare", "g1", transform(2200, 2600), prop("width", dbl(200)), prop("height", dbl(200)),
                  classes=["accent"]))
    o.append(kind("zCircle", "g2", transform(2600, 2600), prop("radius", dbl(100)), classes=["accent"]))

    voice = sound(base, "3002", "sounds/3002.mp3", 4)
    path = [
        step("intro", voice=voice),
        step("shapes", [fade_in("triangle"), fade_in("oval")]),
        step("triangle"),
        step("connectors", [fade_in("marker"), fade_in("pencil")]),
        step("arrow"),
        step("pictures", [fade_in("png"), fade_in("jpeg")]),
        step("graphics", [fade_in("pdf")]),
        step("pdf"),
        step("media", [fade_in("media_caption")]),
        step("placeholder"),
        step("group", [fade_in("g1"), fade_in("g2")]),
        step("subtitle"),
        step("intro"),
    ]
    styles = COMMON_STYLES + [style("zSquare.accent", color="#8E24AA", fillType="solid", alpha=1),
                              style("zCircle.accent", color="#43A047", fillType="solid", alpha=1)]
    layers = [background_layer(base, "5001", "images/5001.jpg", 1600, 900, depth=1000, fade=0.002),
              background_layer(base, "5002", "images/5002.png", 1600, 900, depth=400, fade=0.01)]
    return document("converted-from-core", o, path, styles, base, layers, None,
                    sound(base, "3001", "sounds/3001.mp3", 20))


def background_layer(base, online_id, url, width, height, depth, fade):
    return ("<backgroundImage>" + prop("depth", dbl(depth)) + prop("fadeScale", dbl(fade))
            + prop("width", dbl(width)) + prop("height", dbl(height)) + transform(0, 0)
            + media(base, online_id, url) + "</backgroundImage>")


# --------------------------------------------------------------------------
# The topic-based document: an overview of four topics, each a chapter frame
# with two pages inside; the path visits each topic and its pages. On its
# first page a shape fades in and the page's note fades out; on its second a
# shape fades in, the camera zooms to it and back out to the page.


def topics(base):
    o = []
    path = []
    colours = ["#1E88E5", "#E53935", "#43A047", "#FB8C00"]
    names = ["Plan", "Build", "Test", "Ship"]
    for t in range(4):
        cx = (t - 1.5) * 1800
        topic = "topic%d" % t
        subs = ["%s_sub%d" % (topic, s) for s in range(2)]
        o.append(kind("zCircleFrame", topic, transform(cx, 0), prop("width", dbl(1400)), prop("height", dbl(1400)),
                      prop("xFields", '<xField name="isChapter"><xBool value="true"/></xField>'),
                      prop("children", refs(["%s_title" % topic] + subs)), classes=["topic%d" % t]))
        o.append(kind("zText", "%s_title" % topic, transform(cx, -420, 1.5),
                      rich_text([("center", [(names[t], {"font": ["Arimo", "Tinos", "Cousine", "Arimo"][t],
                                                         "size": 40, "weight": "bold"})])], 500)))
        for s, sub in enumerate(subs):
            sx = cx + (s - 0.5) * 560
            # A page: what it holds shows with it (its shape once faded in,
            # its note until faded out).
            children = [sub + "_shape"] + ([sub + "_note"] if s == 0 else [])
            o.append(kind("zRectangleFrame", sub, transform(sx, 150), prop("width", dbl(480)), prop("height", dbl(360)),
                          prop("xFields", '<xField name="isPage"><xBool value="true"/></xField>'),
                          prop("children", refs(children))))
            shape = "zCircle" if s == 0 else "zSquare"
            size = prop("radius", dbl(120)) if s == 0 else prop("width", dbl(240)) + prop("height", dbl(240))
            o.append(kind(shape, sub + "_shape", transform(sx, 180), size, classes=["topic%d" % t]))
            if s == 0:
                o.append(kind("zText", sub + "_note", transform(sx, 10),
                              rich_text([("center", [("%s, page one" % names[t], {"font": "Arimo", "size": 24,
                                                                                  "color": 0x37474F})])], 400)))
        path.append(step(topic))
        path.append(step(subs[0], [fade_in(subs[0] + "_shape"), fade_out(subs[0] + "_note")]))
        path.append(step(subs[1], [fade_in(subs[1] + "_shape"), zoom_to(subs[1] + "_shape"), zoom_to(subs[1])]))
    styles = COMMON_STYLES + [style("zCircleFrame.topic%d" % t, borderColor=colours[t], color="#FFFFFF")
                              for t in range(4)] \
        + [style("zCircle.topic%d" % t, color=colours[t], fillType="solid") for t in range(4)] \
        + [style("zSquare.topic%d" % t, color=colours[t], fillType="solid") for t in range(4)]
    layers = [background_layer(base, "5001", "images/5001.jpg", 1600, 900, depth=1000, fade=0.002)]
    return document("kolvo", o, path, styles, base, layers, None, sound(base, "3001", "sounds/3001.mp3", 20))


# --------------------------------------------------------------------------
# A small SWF writer: one frame of filled shapes.


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, v, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((v >> i) & 1)

    def signed(self, v, n):
        self.put(v & ((1 << n) - 1), n)

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(int("".join(map(str, padded[i:i + 8])), 2) for i in range(0, len(padded), 8))


def bits_for(*values):
    return max(2, max((abs(v).bit_length() + 1) for v in values))


def rect(xmin, xmax, ymin, ymax):
    b = Bits()
    n = bits_for(xmin, xmax, ymin, ymax)
    b.put(n, 5)
    for v in (xmin, xmax, ymin, ymax):
        b.signed(v, n)
    return b.bytes()


def tag(code, body):
    if len(body) < 0x3F:
        return struct.pack("<H", (code << 6) | len(body)) + body
    return struct.pack("<HI", (code << 6) | 0x3F, len(body)) + body


def shape_tag(shape_id, bounds, polygons):
    """DefineShape3 with one solid RGBA fill per polygon; coordinates in twips."""
    body = struct.pack("<H", shape_id) + rect(*bounds)
    body += bytes([len(polygons)])
    for colour, _ in polygons:
        body += bytes([0x00]) + bytes(colour)
    body += bytes([0])  # no line styles
    b = Bits()
    fill_bits = max(1, len(polygons).bit_length())
    b.put(fill_bits, 4)
    b.put(0, 4)
    for index, (_, points) in enumerate(polygons):
        x0, y0 = points[0]
        n = bits_for(x0, y0)
        # Style change: new fill 0 style, move to the first point.
        b.put(0, 1)
        b.put(0b00011, 5)  # fill style 0 + move
        b.put(n, 5)
        b.signed(x0, n)
        b.signed(y0, n)
        b.put(index + 1, fill_bits)
        x, y = x0, y0
        for px, py in points[1:] + [points[0]]:
            dx, dy = px - x, py - y
            n = bits_for(dx, dy)
            b.put(1, 1)  # edge
            b.put(1, 1)  # straight
            b.put(n - 2, 4)
            b.put(1, 1)  # general line
            b.signed(dx, n)
            b.signed(dy, n)
            x, y = px, py
    b.put(0, 6)  # end of shape
    return tag(32, body + b.bytes())


def swf(width_px, height_px, background, shapes):
    twips = lambda v: int(round(v * 20))
    tags = tag(9, bytes(background))
    depth = 1
    for shape_id, polygons in enumerate(shapes, start=1):
        polygons = [(c, [(twips(x), twips(y)) for x, y in pts]) for c, pts in polygons]
        xs = [x for _, pts in polygons for x, _ in pts]
        ys = [y for _, pts in polygons for _, y in pts]
        tags += shape_tag(shape_id, (min(xs), max(xs), min(ys), max(ys)), polygons)
        tags += tag(26, bytes([0x02]) + struct.pack("<HH", depth, shape_id))  # PlaceObject2: character
        depth += 1
    tags += tag(1, b"") + tag(0, b"")
    header = rect(0, twips(width_px), 0, twips(height_px)) + struct.pack("<HH", 24 << 8, 1)
    body = header + tags
    return b"FWS" + bytes([10]) + struct.pack("<I", 8 + len(body)) + body


def circle(cx, cy, r, n=48):
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def badge_swf():
    return swf(400, 400, (255, 255, 255), [
        [((255, 193, 7, 255), circle(200, 200, 180))],
        [((63, 81, 181, 255), [(200, 60), (240, 160), (340, 160), (260, 220), (290, 330), (200, 260), (110, 330),
                               (140, 220), (60, 160), (160, 160)])],
    ])


def pdf_page_swf():
    lines = [[((96, 96, 96, 255), [(40, y), (380 - (y % 50), y), (380 - (y % 50), y + 12), (40, y + 12)])]
             for y in range(120, 540, 30)]
    return swf(420, 594, (255, 255, 255), [
        [((255, 255, 255, 255), [(0, 0), (420, 0), (420, 594), (0, 594)])],
        [((30, 58, 95, 255), [(40, 40), (380, 40), (380, 90), (40, 90)])],
    ] + lines)


# --------------------------------------------------------------------------
# Pictures, sounds, video


def gradient_picture(width, height, top, bottom, alpha=False):
    image = Image.new("RGBA" if alpha else "RGB", (width, height))
    draw = ImageDraw.Draw(image)
    for y in range(height):
        t = y / max(1, height - 1)
        colour = tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))
        draw.line([(0, y), (width, y)], fill=colour)
    return image, draw


def pictures(folder):
    sunrise, draw = gradient_picture(640, 400, (255, 183, 77, 255), (229, 57, 53, 255), alpha=True)
    draw.ellipse([220, 120, 420, 320], fill=(255, 241, 118, 255))
    draw.rectangle([0, 330, 640, 400], fill=(0, 0, 0, 0))  # a transparent band
    sunrise.save(os.path.join(folder, "1001.png"))
    hills, draw = gradient_picture(640, 400, (129, 212, 250), (224, 247, 250))
    draw.polygon([(0, 400), (0, 260), (200, 180), (380, 280), (520, 200), (640, 260), (640, 400)], fill=(56, 142, 60))
    hills.save(os.path.join(folder, "1002.jpg"), quality=90)
    sky, _ = gradient_picture(1600, 900, (25, 118, 210), (187, 222, 251))
    sky.save(os.path.join(folder, "5001.jpg"), quality=85)
    clouds = Image.new("RGBA", (1600, 900), (0, 0, 0, 0))
    draw = ImageDraw.Draw(clouds)
    for cx, cy, r in [(300, 200, 90), (380, 180, 110), (460, 210, 80), (1100, 300, 120), (1200, 280, 90)]:
        draw.ellipse([cx - r, cy - r * 0.6, cx + r, cy + r * 0.6], fill=(255, 255, 255, 200))
    clouds.save(os.path.join(folder, "5002.png"))
    logo = Image.new("RGBA", (200, 80), (0, 0, 0, 0))
    draw = ImageDraw.Draw(logo)
    draw.rounded_rectangle([0, 0, 199, 79], 16, fill=(31, 58, 95, 230))
    draw.ellipse([20, 20, 60, 60], fill=(255, 193, 7, 255))
    draw.rectangle([80, 30, 180, 50], fill=(255, 255, 255, 255))
    logo.save(os.path.join(folder, "logo.png"))


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", *args], check=True)


def sounds_and_video(sounds, videos):
    # Background music: a slow arpeggio; voice-over: a short phrase of tones.
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=220:duration=20", "-f", "lavfi",
           "-i", "sine=frequency=330:duration=20", "-filter_complex", "amix=inputs=2,volume=0.5",
           "-ac", "2", "-ar", "44100", "-c:a", "libmp3lame", "-b:a", "96k", os.path.join(sounds, "3001.mp3"))
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=660:duration=4:beep_factor=4", "-ac", "1", "-ar", "44100",
           "-c:a", "libmp3lame", "-b:a", "64k", os.path.join(sounds, "3002.mp3"))
    if videos is None:
        return
    clip = os.path.join(videos, "clip.mp4")
    ffmpeg("-f", "lavfi", "-i", "testsrc=size=480x270:rate=25:duration=3", "-f", "lavfi",
           "-i", "sine=frequency=440:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast",
           "-c:a", "aac", "-shortest", clip)
    ffmpeg("-i", clip, "-frames:v", "1", "-q:v", "3", os.path.join(videos, "thumb_clip.mp4.jpg"))


def write_package(folder, xml, title, has_voice_over, with_media, every_medium=True):
    contents = os.path.join(folder, "contents")
    if os.path.isdir(contents):
        shutil.rmtree(contents)
    os.makedirs(contents)
    with open(os.path.join(contents, "zavra.xml"), "w", encoding="utf-8") as f:
        f.write(xml)
    with open(os.path.join(contents, "zavra.json"), "w", encoding="utf-8") as f:
        json.dump({"exporter": "make-sample-packages", "export_id": "sample-" + os.path.basename(folder),
                   "local_id": "local-" + os.path.basename(folder), "oid": "oid-" + os.path.basename(folder),
                   "title": title, "has_voice_over": has_voice_over, "has_background_music": True}, f, indent=2)
    with open(os.path.join(contents, "zavra-viewer.json"), "w", encoding="utf-8") as f:
        json.dump({"viewer.assets.disable_download": False, "viewer.navigation.path_step_speed": 1.0}, f, indent=2)
    if not with_media:
        return
    folders = {name: os.path.join(contents, name) for name in ("images", "sounds", "videos", "swf", "fonts")}
    for path in folders.values():
        os.makedirs(path)
    pictures(folders["images"])
    sounds_and_video(folders["sounds"], folders["videos"] if every_medium else None)
    if every_medium:
        with open(os.path.join(folders["swf"], "2001.swf"), "wb") as f:
            f.write(badge_swf())
        with open(os.path.join(folders["swf"], "handout_pdf_page_1.swf"), "wb") as f:
            f.write(pdf_page_swf())
    for faces in FONT_FILES.values():
        for source, _ in faces:
            shutil.copyfile(source, os.path.join(folders["fonts"], os.path.basename(source)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--asset-base-url", default="https://assets.invalid/sample/")
    parser.add_argument("--no-media", action="store_true")
    args = parser.parse_args()
    base = args.asset_base_url if args.asset_base_url.endswith("/") else args.asset_base_url + "/"
    write_package(os.path.join(args.output, "classic"), classic(base), "Zavra sample: every kind", True,
                  not args.no_media)
    write_package(os.path.join(args.output, "topics"), topics(base), "Zavra sample: topics", False,
                  not args.no_media, every_medium=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
