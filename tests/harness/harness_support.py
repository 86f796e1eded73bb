"""What the harness tests share: writing sample packages, running
zavra-harness, reading its output, and the outside oracles the tests judge
it with: Pillow decodes the snapshots, ElementTree reads the document's
numbers, and the frame a step should show is worked out here from those
numbers alone (an object's box, the window's letterbox at the document's
aspect ratio, a camera that shows the box whole), never from the viewer's
own camera code.

The environment names the programs: ZAVRA_HARNESS (the harness binary),
ZAVRA_SOURCE_DIR (the checkout), ZAVRA_ENGINE_RESOURCES (the engine's
resource folder) and ZAVRA_TEST_WORK (a scratch folder).
"""

import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

from PIL import Image, ImageChops, ImageStat

HARNESS = os.environ.get("ZAVRA_HARNESS", "")
SOURCE_DIR = os.environ.get("ZAVRA_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
WORK = os.environ.get("ZAVRA_TEST_WORK", "/tmp/zavra-harness-tests")
# The engine's resources the program carries (the pictures over videos).
RESOURCES = os.environ.get("ZAVRA_ENGINE_RESOURCES", "")
SAMPLE_SCRIPT = os.path.join(SOURCE_DIR, "tools", "make-sample-packages.py")

WINDOW = (800, 450)


def work_folder(name):
    folder = os.path.join(WORK, name)
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    return folder


def write_samples(folder, base_url=None, no_media=False):
    command = [sys.executable, SAMPLE_SCRIPT, folder]
    if base_url:
        command += ["--asset-base-url", base_url]
    if no_media:
        command.append("--no-media")
    subprocess.run(command, check=True)
    return folder


class HarnessRun:
    def __init__(self, code, stdout, stderr, output):
        self.code = code
        self.stdout = stdout
        self.stderr = stderr
        self.output = output
        manifest = os.path.join(output, "harness.json")
        self.manifest = None
        if os.path.isfile(manifest):
            with open(manifest, encoding="utf-8") as f:
                self.manifest = json.load(f)

    def describe(self):
        return "exit %d\nstderr:\n%s" % (self.code, self.stderr[-4000:])

    @property
    def steps(self):
        return self.manifest["steps"]

    def picture(self, index):
        return Image.open(os.path.join(self.output, self.steps[index]["snapshot"])).convert("RGB")

    def camera(self, index):
        with open(os.path.join(self.output, self.steps[index]["state"]), encoding="utf-8") as f:
            return json.load(f)


def run_harness(package, output, *options, timeout=900):
    if os.path.isdir(output):
        shutil.rmtree(output)
    command = [HARNESS, "--size", "%dx%d" % WINDOW]
    if RESOURCES:
        command += ["--resources", RESOURCES]
    command += list(options) + [package, output]
    done = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    return HarnessRun(done.returncode, done.stdout, done.stderr, output)


# ---------------------------------------------------------------------------
# The document's numbers


def _value(element, name):
    child = element.find(name)
    if child is None:
        return None
    inner = list(child)
    return inner[0].get("value") if inner else None


class DocumentObject:
    def __init__(self, element):
        self.kind = element.tag
        self.id = _value(element, "id")
        placement = element.find("localToWorld/transform2D")
        self.x = float(placement.get("x")) if placement is not None else 0.0
        self.y = float(placement.get("y")) if placement is not None else 0.0
        self.scale = float(placement.get("scale")) if placement is not None else 1.0
        self.width = _number(element, "width")
        self.height = _number(element, "height")
        self.radius = _number(element, "radius")
        children = element.find("children/array")
        self.children = [c.get("value") for c in children] if children is not None else []
        classes = element.find("styleClasses/array")
        self.classes = [c.get("value") for c in classes] if classes is not None else []


def _number(element, name):
    text = _value(element, name)
    return float(text) if text is not None else None


class Document:
    """The parts of zavra.xml the tests need, read with ElementTree."""

    def __init__(self, path):
        root = ElementTree.parse(path).getroot()
        self.type = root.find("xFields/xField/xEnum").get("value")
        ratio = root.find("aspectRatio/aspectRatio").get("value")
        a, b = ratio.split(":")
        self.aspect = (int(a), int(b))
        # Style declarations by selector ("zSquare", "zSquare.accent"): the
        # numbers of their blocks.
        self.styles = {}
        for declaration in root.iterfind("documentStyle/documentStyle/styleDeclarations/array/styleDeclaration"):
            selector = declaration.find("styleSelector/simpleSelector").get("value")
            block = {}
            for field in declaration.find("styleBlock/styleBlock"):
                inner = list(field)
                if inner and inner[0].tag == "double":
                    block[field.tag] = float(inner[0].get("value"))
            self.styles[selector] = block
        self.objects = {}
        for element in root.find("zObjects/array"):
            o = DocumentObject(element)
            self.objects[o.id] = o
        self.path = []
        for step in root.find("path/array"):
            target = step.find("target/ref").get("value")
            actions = []
            listed = step.find("actions/array")
            for action in (listed if listed is not None else []):
                actions.append((action.tag, action.find("target/ref").get("value")))
            self.path.append((target, actions))

    def positions(self):
        """Every position along the path, in order: at each step, 0 to its
        action count actions played."""
        out = []
        for index, (_, actions) in enumerate(self.path):
            for played in range(len(actions) + 1):
                out.append((index, played))
        return out

    def style_number(self, object_id, name, default=0.0):
        """A number of the object's style: its kind's declaration, overridden
        by those of its classes."""
        o = self.objects[object_id]
        value = self.styles.get(o.kind, {}).get(name, default)
        for cls in o.classes:
            value = self.styles.get(o.kind + "." + cls, {}).get(name, value)
        return value

    def drawn_box(self, object_id):
        """The box as drawn: a border stroke is centred on the outline, so
        half of it lies outside the box."""
        o = self.objects[object_id]
        if o.kind == "zGroup":
            boxes = [self.drawn_box(c) for c in o.children]
            return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                    max(b[2] for b in boxes), max(b[3] for b in boxes))
        x0, y0, x1, y1 = self.box(object_id)
        half = self.style_number(object_id, "borderThickness") / 2
        return (x0 - half, y0 - half, x1 + half, y1 + half)

    def box(self, object_id):
        """The object's box on the canvas (x0, y0, x1, y1): a box, circle or
        square is centred on its placement; a group's box holds its
        children's."""
        o = self.objects[object_id]
        if o.kind == "zGroup":
            boxes = [self.box(c) for c in o.children]
            return (min(b[0] for b in boxes), min(b[1] for b in boxes),
                    max(b[2] for b in boxes), max(b[3] for b in boxes))
        if o.radius is not None:
            w = h = 2 * o.radius
        elif o.kind == "zSquare":
            w = h = o.width
        else:
            w, h = o.width, o.height
        w *= o.scale
        h *= o.scale
        return (o.x - w / 2, o.y - h / 2, o.x + w / 2, o.y + h / 2)


def letterbox(window, aspect):
    """The largest centred rectangle of the window with the document's
    proportions (x, y, width, height) in whole pixels."""
    ww, wh = window
    a, b = aspect
    if wh * a < ww * b:
        width, height = wh * a // b, wh
    else:
        width, height = ww, ww * b // a
    return ((ww - width) // 2, (wh - height) // 2, width, height)


class Framing:
    """A camera that shows a canvas box whole and centred in the viewport,
    touching it on the tighter side."""

    def __init__(self, box, viewport):
        self.viewport = viewport
        x0, y0, x1, y1 = box
        w, h = x1 - x0, y1 - y0
        vx, vy, vw, vh = viewport
        self.centre = ((x0 + x1) / 2, (y0 + y1) / 2)
        if w * vh > h * vw:
            self.size = (w, w * vh / vw)
        else:
            self.size = (h * vw / vh, h)
        self.pixels_per_unit = vw / self.size[0]

    def to_pixel(self, x, y):
        vx, vy, vw, vh = self.viewport
        return (vx + vw / 2 + (x - self.centre[0]) * self.pixels_per_unit,
                vy + vh / 2 + (y - self.centre[1]) * self.pixels_per_unit)


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def colour_distance(a, b):
    return max(abs(x - y) for x, y in zip(a[:3], b[:3]))


def counts_by_status(loading):
    """(status, completed, total) for each published status, with the
    download counts as they stand at the end of the frame that published it
    (the viewer publishes a status and its counts in one frame, in either
    order)."""
    out = []
    for status in (e for e in loading if "status" in e):
        completed = total = None
        for event in loading:
            if event["frame"] > status["frame"]:
                break
            completed = event.get("completed", completed)
            total = event.get("total", total)
        out.append((status["status"], completed, total))
    return out


# ---------------------------------------------------------------------------
# Pictures


def is_blank(picture):
    """One colour everywhere (within a level or two)."""
    low, high = zip(*picture.getextrema())
    return max(h - l for l, h in zip(low, high)) <= 2


def mean_difference(a, b):
    """Mean absolute difference per channel, 0 to 255."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).mean) / 3


def share_differing(a, b, levels):
    """The share of pixels that differ by more than `levels` in any channel."""
    difference = ImageChops.difference(a, b).convert("RGB")
    count = 0
    for pixel in difference.getdata():
        if max(pixel) > levels:
            count += 1
    return count / (a.width * a.height)
