#!/usr/bin/python3
"""Parses SWF files with yaswfp (an independent SWF parser) and prints, as
JSON, what the reader tests compare: the header and every tag's fields in a
neutral form.

yaswfp reads a few signed fields as unsigned bit fields and keeps their
widths; they are sign-converted here. Where yaswfp drops a value (the
surface filter list of PlaceObject3, signed RECT fields) the parser is
hooked minimally so that the value it parsed is kept.

Usage: yaswfp_dump.py FILE...   (one JSON object keyed by file name)
"""

import json
import sys

from yaswfp import swfparser
from yaswfp.helpers import BitConsumer

FIXED = 65536.0
TAG_CODES = {name: code for code, name in swfparser.TAG_NAMES.items()}


class Parser(swfparser.SWFParser):
    """yaswfp with two hooks: signed RECT fields and a kept filter list."""

    def _get_struct_rect(self):
        bc = BitConsumer(self._src)
        nbits = bc.u_get(5)
        if not nbits:
            return (0, 0, 0, 0)
        return tuple(signed(bc.u_get(nbits), nbits) for _ in range(4))

    def _get_struct_filterlist(self):
        made = []
        original = swfparser._make_object

        def spy(name):
            obj = original(name)
            made.append(obj)
            return obj

        swfparser._make_object = spy
        try:
            super()._get_struct_filterlist()
        finally:
            swfparser._make_object = original
        return made[0]  # the FilterList object, complete once parsed


def signed(value, bits):
    if value is None or not bits:
        return 0
    if value >= 1 << (bits - 1):
        value -= 1 << bits
    return value


def color(values):
    values = list(values)
    return values + [255] if len(values) == 3 else values


def matrix(m):
    scale = [1.0, 1.0]
    rotate = [0.0, 0.0]
    if m.HasScale:
        scale = [signed(m.ScaleX, m.NScaleBits) / FIXED, signed(m.ScaleY, m.NScaleBits) / FIXED]
    if m.HasRotate:
        rotate = [signed(m.RotateSkew0, m.NRotateBits) / FIXED, signed(m.RotateSkew1, m.NRotateBits) / FIXED]
    n = m.NTranslateBits
    return scale + rotate + [float(signed(m.TranslateX, n)), float(signed(m.TranslateY, n))]


def fill(f):
    out = {"type": f.FillStyleType}
    if f.FillStyleType == 0x00:
        out["color"] = color(f.Color)
    if hasattr(f, "GradientMatrix"):
        out["matrix"] = matrix(f.GradientMatrix)
        g = f.Gradient
        out["gradient"] = {
            "spread": g.SpreadMode,
            "interpolation": g.InterpolationMode,
            "ratios": [r.Ratio for r in g.GradientRecords],
            "colors": [color(r.Color) for r in g.GradientRecords],
        }
        if hasattr(g, "FocalPoint"):
            out["gradient"]["focal"] = g.FocalPoint
    if hasattr(f, "BitmapId"):
        out["bitmapId"] = f.BitmapId
        out["matrix"] = matrix(f.BitmapMatrix)
    return out


def line(l):
    out = {"width": l.Width}
    if l.name == "LineStyle2":
        out.update({
            "startCap": l.StartCapStyle, "join": l.JoinStyle, "hasFill": l.HasFillFlag,
            "noHScale": l.NoHScaleFlag, "noVScale": l.NoVScaleFlag,
            "pixelHinting": l.PixelHintingFlag, "noClose": l.NoClose, "endCap": l.EndCapStyle,
        })
        if l.JoinStyle == 2:
            out["miter"] = l.MiterLimitFactor
        if l.HasFillFlag:
            out["fill"] = fill(l.Color)
            return out
    out["color"] = color(l.Color)
    return out


def record(r):
    if r.name == "StraightEdgeRecord":
        return {"t": "line", "dx": getattr(r, "DeltaX", 0), "dy": getattr(r, "DeltaY", 0)}
    if r.name == "CurvedEdgeRecord":
        return {"t": "curve", "cx": r.ControlDeltaX, "cy": r.ControlDeltaY,
                "ax": r.AnchorDeltaX, "ay": r.AnchorDeltaY}
    out = {"t": "style"}
    if r.StateMoveTo:
        out["move"] = [r.MoveDeltaX, r.MoveDeltaY]
    if r.StateFillStyle0:
        out["fill0"] = r.FillStyle0
    if r.StateFillStyle1:
        out["fill1"] = r.FillStyle1
    if r.StateLineStyle:
        out["line"] = r.LineStyle
    if r.StateNewStyles:
        out["fills"] = [fill(f) for f in r.FillStyles.FillStyles]
        out["lines"] = [line(l) for l in r.LineStyles.LineStyles]
    return out


def shape(tag):
    s = tag.Shapes
    out = {
        "shapeId": tag.ShapeId,
        "bounds": list(tag.ShapeBounds),
        "fills": [fill(f) for f in s.FillStyles.FillStyles],
        "lines": [line(l) for l in s.LineStyles.LineStyles],
        "records": [record(r) for r in s.ShapeRecords],
    }
    if tag.name == "DefineShape4":
        out["edgeBounds"] = list(tag.EdgeBounds)
        out["shapeFlags"] = [tag.UsesFillWindingRule, tag.UsesNonScalingStrokes, tag.UsesScalingStrokes]
    return out


def filter_(f):
    kind = f.FilterId
    body = getattr(f, ["DropShadowFilter", "BlurFilter", "GlowFilter", "BevelFilter", "GradientGlowFilter",
                       "ConvolutionFilter", "ColorMatrixFilter", "GradientBevelFilter"][kind])
    out = {"id": kind}
    if kind == 5:
        out.update({"matrixX": body.MatrixX, "matrixY": body.MatrixY, "divisor": body.Divisor, "bias": body.Bias,
                    "matrix": body.Matrix, "defaultColor": body.DefaultColor, "clamp": body.Clamp,
                    "preserveAlpha": body.PreserveAlpha})
        return out
    if kind == 6:
        out["matrix"] = body.Matrix
        return out
    if kind in (4, 7):
        out["colors"] = body.GradientColors
        out["ratios"] = body.GradientRatio
    for key, attr in (("color", "DropShadowColor"), ("color", "GlowColor"), ("shadowColor", "ShadowColor"),
                      ("highlightColor", "HighlightColor")):
        if hasattr(body, attr):
            out[key] = getattr(body, attr)
    for key in ("BlurX", "BlurY", "Angle", "Distance", "Strength", "InnerShadow", "InnerGlow", "Knockout",
                "CompositeSource", "OnTop", "Passes"):
        if hasattr(body, key):
            out[key[0].lower() + key[1:]] = getattr(body, key)
    return out


PLACE_FLAGS = ["HasClipActions", "HasClipDepth", "HasName", "HasRatio", "HasColorTransform", "HasMatrix",
               "HasCharacter", "Move", "OpaqueBackground", "HasVisible", "HasImage", "HasClassName",
               "HasCacheAsBitmap", "HasBlendMode", "HasFilterList"]


def place(tag):
    flags = 0
    for bit, name in enumerate(PLACE_FLAGS):
        if getattr(tag, "PlaceFlag" + name, 0):
            flags |= 1 << bit
    out = {"depth": tag.Depth, "flags": flags}
    if hasattr(tag, "ClassName"):
        out["className"] = tag.ClassName
    if hasattr(tag, "CharacterId"):
        out["characterId"] = tag.CharacterId
    if hasattr(tag, "Matrix"):
        out["matrix"] = matrix(tag.Matrix)
    if hasattr(tag, "ColorTransform"):
        c = tag.ColorTransform
        n = c.NBits
        cx = {}
        if c.HasMultTerms:
            cx["mult"] = [signed(getattr(c, k + "MultTerm"), n) for k in ("Red", "Green", "Blue", "Alpha")]
        if c.HasAddTerms:
            cx["add"] = [signed(getattr(c, k + "AddTerm"), n) for k in ("Red", "Green", "Blue", "Alpha")]
        out["colorTransform"] = cx
    for key, attr in (("ratio", "Ratio"), ("placeName", "Name"), ("clipDepth", "ClipDepth"), ("blendMode", "BlendMode"),
                      ("bitmapCache", "BitmapCache"), ("visible", "Visible")):
        if hasattr(tag, attr):
            out[key] = getattr(tag, attr)
    if hasattr(tag, "BackgroundColor"):
        out["backgroundColor"] = tag.BackgroundColor
    if hasattr(tag, "SurfaceFilterList"):
        out["filters"] = [filter_(f) for f in tag.SurfaceFilterList.Filter]
    return out


def s16(value):
    return signed(value, 16)


def font(tag):
    flags = 0
    for bit, name in enumerate(["Bold", "Italic", "WideCodes", "WideOffsets", "ANSI", "SmallText", "ShiftJIS",
                                "HasLayout"]):
        if getattr(tag, "FontFlags" + name):
            flags |= 1 << bit
    # yaswfp keeps the language as its name; back to the code.
    language = {name: code for code, name in swfparser.LANGCODES.items()}[tag.LanguageCode]
    out = {"fontId": tag.FontID, "flags": flags, "language": language, "name": tag.FontName,
           "glyphs": [[record(r) for r in g.ShapeRecords] for g in tag.GlyphShapeTable],
           "codes": tag.CodeTable}
    if tag.FontFlagsHasLayout:
        out.update({"ascent": s16(tag.FontAscent), "descent": s16(tag.FontDecent), "leading": s16(tag.FontLeading),
                    "advances": tag.FontAdvanceTable, "bounds": [list(b) for b in tag.FontBoundsTable],
                    "kerning": [[k["FontKerningCode1"], k["FontKerningCode2"], k["FontKerningAdjustment"]]
                                for k in tag.FontKerningTable]})
    return out


def text(tag):
    records = []
    for r in tag.TextRecords:
        flags = (r.TextRecordType << 7 | r.StyleFlagsReserved << 4 | r.StyleFlagsHasFont << 3 |
                 r.StyleFlagsHasColor << 2 | r.StyleFlagsHasYOffset << 1 | r.StyleFlagsHasXOffset)
        out = {"flags": flags,
               "glyphs": [[g.GlyphIndex, signed(g.GlyphAdvance, tag.AdvanceBits)] for g in r.GlyphEntries]}
        if r.StyleFlagsHasFont:
            out.update({"fontId": r.FontID, "height": r.TextHeight})
        if r.StyleFlagsHasColor:
            out["color"] = color(r.TextColor)
        if r.StyleFlagsHasXOffset:
            out["x"] = r.XOffset
        if r.StyleFlagsHasYOffset:
            out["y"] = r.YOffset
        records.append(out)
    return {"characterId": tag.CharacterID, "bounds": list(tag.TextBounds), "matrix": matrix(tag.TextMatrix),
            "records": records}


def tag_(tag):
    kind = type(tag).__name__
    out = {"name": tag.name}
    if kind in ("UnknownObject", "FailingObject"):
        out["unparsed"] = len(tag.raw_payload)
        if kind == "FailingObject":
            out["failed"] = True
        return out
    if tag.name.startswith("DefineShape"):
        out.update(shape(tag))
    elif tag.name in ("PlaceObject2", "PlaceObject3"):
        out.update(place(tag))
    elif tag.name == "RemoveObject":
        out.update({"characterId": tag.CharacterId, "depth": tag.Depth})
    elif tag.name == "RemoveObject2":
        out["depth"] = tag.Depth
    elif tag.name == "SetBackgroundColor":
        out["color"] = tag.BackgroundColor
    elif tag.name in ("DefineFont2", "DefineFont3"):
        out.update(font(tag))
    elif tag.name in ("DefineText", "DefineText2"):
        out.update(text(tag))
    elif tag.name == "JPEGTables":
        out["size"] = len(tag.JPEGData) + 2  # yaswfp drops the end marker
    elif tag.name == "DefineBits":
        out.update({"characterId": tag.CharacterID, "size": len(tag.JPEGData) + 2})  # and the start marker
    elif tag.name == "DefineBitsJPEG2":
        out.update({"characterId": tag.CharacterID, "size": len(tag.ImageData) + 2})
    elif tag.name == "DefineSprite":
        out.update({"spriteId": tag.CharacterID, "frameCount": tag.FrameCount,
                    "tags": [tag_(t) for t in tag.ControlTags]})
    return out


def dump(path):
    with open(path, "rb") as fh:
        parsed = Parser(fh)
    h = parsed.header
    return {
        "header": {"signature": h.Signature, "version": h.Version, "fileLength": h.FileLength,
                   "frame": list(h.FrameSize), "frameRate": h.FrameRate >> 8, "frameCount": h.FrameCount},
        "tags": [tag_(t) for t in parsed.tags],
    }


def main():
    json.dump({path: dump(path) for path in sys.argv[1:]}, sys.stdout, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
