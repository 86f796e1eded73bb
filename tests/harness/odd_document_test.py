"""zavra-harness on the classic sample with a document that real exports
carry and a strict reader would refuse: an object that repeats the id of a
step's target (placed far away, so framing it would show), comments inside
arrays, and a canvas object of a kind no viewer knows. The package opens,
every position of the path is shot, and at each one the camera frames the
step's target: the first object of that id, worked out from the
document's numbers alone. A picture far away whose asset id holds line
breaks and tabs is refused, and its id cannot write lines of its own into
the engine's log."""

import os
import re
import unittest
import xml.etree.ElementTree as ElementTree

import harness_support as hs

# Kinds whose box the document states (see the samples test): the others'
# box is their laid-out text or path, or reaches past it.
BOXED = ("zRectangleFrame", "zCircleFrame", "zBracketFrame", "zInvisibleFrame", "zCircle", "zSquare", "zShape",
         "zImage", "zSwfGraphics", "zPdf", "zPlaceholder", "zZoomArea", "zGroup")

DUPLICATE_AT = (-9000.0, -7000.0)
FORGED = "All assets loaded"


def edit(text, pattern, replacement):
    edited, count = re.subn(pattern, replacement, text, count=1)
    assert count == 1, pattern
    return edited


def first_objects(path):
    """The canvas objects by id, the first of each id winning (as every
    lookup by id does), and the ids in document order."""
    first = {}
    for element in ElementTree.parse(path).getroot().find("zObjects/array"):
        if element.tag.startswith("z"):
            o = hs.DocumentObject(element)
            first.setdefault(o.id, o)
    return first


class OddDocument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        folder = hs.work_folder("odd")
        hs.write_samples(os.path.join(folder, "packages"))
        package = os.path.join(folder, "packages", "classic")
        path = os.path.join(package, "contents", "zavra.xml")
        plain = hs.Document(path)
        plain.objects = first_objects(path)

        # The repeated id: the first step target of a plain frame kind.
        cls.repeated = next(target for target, _ in plain.path
                            if plain.objects[target].kind in BOXED and plain.objects[target].kind != "zGroup")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        duplicate = ('<zRectangleFrame><id><string value="%s"/></id>'
                     '<localToWorld><transform2D x="%r" y="%r" scale="1.0" rotation="0.0"/></localToWorld>'
                     '<width><double value="500.0"/></width><height><double value="300.0"/></height>'
                     '</zRectangleFrame>' % ((cls.repeated,) + DUPLICATE_AT))
        unknown = ('<xConstructor type="zObject" name="zHologram">'
                   '<xField name="id"><xString value="hologram"/></xField>'
                   '<xField name="localToWorld"><xTransform2D x="0" y="0" scale="1" rotation="0"/></xField>'
                   '<xField name="beams"><xInt value="3"/></xField></xConstructor>')
        text = edit(text, r"(<zObjects>\s*<array>)", r"\1<!-- objects follow -->" + unknown)
        # A line of the log's own form, inside the id.
        forging = ('<zImage><id><string value="forging"/></id>'
                   '<localToWorld><transform2D x="9000.0" y="9000.0" scale="1.0" rotation="0.0"/></localToWorld>'
                   '<width><double value="64.0"/></width><height><double value="40.0"/></height>'
                   '<onlineAssetId><string value="x&#10;INFO&#9;zavra_log:core&#9;%s&#13;"/></onlineAssetId>'
                   '<onlineAssetUrl><string value="https://assets.invalid/x.png"/></onlineAssetUrl></zImage>'
                   % FORGED)
        text = edit(text, r"(</array>\s*</zObjects>)", duplicate + forging + r"<!-- the last object -->\1")
        text = edit(text, r"(<path>\s*<array>)", r"\1<!-- the steps -->")
        text = edit(text, r"(<children>\s*<array>)", r"\1<!-- the children -->")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

        cls.document = hs.Document(path)
        cls.document.objects = first_objects(path)
        cls.harness = hs.run_harness(package, os.path.join(folder, "out"))

    def test_the_package_opens_and_every_position_is_shot(self):
        run = self.harness
        self.assertEqual(run.code, 0, run.describe())
        # The unknown kind is kept and reported as content this viewer does
        # not know.
        self.assertTrue(run.manifest["unknown_elements"])
        seen = [(s["position"]["step"], s["position"]["action"]) for s in run.steps]
        expected = self.document.positions()
        if seen and seen[0] not in expected:
            seen = seen[1:]
        self.assertEqual(seen, expected)
        self.assertEqual(run.manifest["path_length"], len(self.document.path))

    def framed(self, camera, viewport):
        """The boxed objects the camera shows whole and centred, touching on
        the tighter side (the duplicate among them)."""
        boxes = {o.id: self.document.drawn_box(o.id) for o in self.document.objects.values()
                 if o.kind in BOXED and o.id is not None}
        x, y = DUPLICATE_AT
        half = self.document.styles.get("zRectangleFrame", {}).get("borderThickness", 0.0) / 2
        boxes["duplicate of " + self.repeated] = (x - 250.0 - half, y - 150.0 - half, x + 250.0 + half,
                                                  y + 150.0 + half)
        out = []
        for name, box in boxes.items():
            frame = hs.Framing(box, viewport)
            if (abs(camera["pos_x"] - frame.centre[0]) <= 0.5 and abs(camera["pos_y"] - frame.centre[1]) <= 0.5
                    and abs(camera["camera_width"] - frame.size[0]) <= frame.size[0] * 1e-3
                    and abs(camera["camera_height"] - frame.size[1]) <= frame.size[1] * 1e-3):
                out.append(name)
        return out

    def test_at_every_position_the_camera_frames_the_first_object_of_the_steps_target(self):
        run = self.harness
        self.assertEqual(run.code, 0, run.describe())
        viewport = hs.letterbox(hs.WINDOW, self.document.aspect)
        checked = 0
        repeated_steps = 0
        for index, step in enumerate(run.steps):
            position = (step["position"]["step"], step["position"]["action"])
            if position not in self.document.positions():
                continue
            target = self.document.path[position[0]][0]
            camera = run.camera(index)
            framed = self.framed(camera, viewport)
            label = "shot %d at %s (target %s)" % (index, position, target)
            # The classic system's zoom actions leave the camera on the
            # step's target; an object without a stated box is framed by
            # none of the boxes.
            if self.document.objects[target].kind in BOXED:
                self.assertEqual(framed, [target], label)
                checked += 1
                repeated_steps += target == self.repeated
            else:
                self.assertEqual(framed, [], label)
        self.assertGreaterEqual(checked, 10)
        self.assertGreaterEqual(repeated_steps, 1)

    def test_a_forged_id_stays_inside_its_log_line(self):
        run = self.harness
        self.assertEqual(run.code, 0, run.describe())
        with open(os.path.join(run.output, "engine.log"), encoding="utf-8", newline="") as f:
            lines = f.read().split("\n")
        self.assertEqual(lines[-1], "")
        refusals = []
        for line in lines[:-1]:
            fields = line.split("\t")
            self.assertEqual(len(fields), 3, line)
            self.assertIn(fields[0], ("TRACE", "DEBUG", "INFO", "WARN", "ERROR"), line)
            self.assertNotIn("\r", line)
            if FORGED in line:
                refusals.append(fields[2])
        self.assertTrue(refusals)
        for message in refusals:
            self.assertIn("x\\nINFO\\tzavra_log:core\\t%s\\r" % FORGED, message)
        # The errors the harness repeats on stderr are single lines too.
        for line in run.stderr.splitlines():
            self.assertTrue(line.startswith("zavra-harness: "), line)


if __name__ == "__main__":
    unittest.main()
