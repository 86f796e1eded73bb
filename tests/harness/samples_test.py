"""zavra-harness on the two sample packages, complete: the loading as the
viewer publishes it, every position along the path shot, chosen steps
framed where the document's numbers put them, and the performance log."""

import json
import os
import unittest

import harness_support as hs

FIVE_EVENTS = ["load_document", "document_loaded", "document_shown", "assets_loaded", "assets_processed"]


class SampleRuns:
    """One harness run per sample, shared by the tests of this module."""

    runs = {}
    documents = {}
    folder = None

    @classmethod
    def get(cls, name):
        if cls.folder is None:
            cls.folder = hs.work_folder("samples")
            hs.write_samples(os.path.join(cls.folder, "packages"))
        if name not in cls.runs:
            package = os.path.join(cls.folder, "packages", name)
            cls.runs[name] = hs.run_harness(package, os.path.join(cls.folder, "out-" + name))
            cls.documents[name] = hs.Document(os.path.join(package, "contents", "zavra.xml"))
        return cls.runs[name], cls.documents[name]


class LoadingAndPath(unittest.TestCase):
    def test_each_sample_loads_forward_and_is_shot_at_every_position_of_its_path(self):
        for name in ("classic", "topics"):
            with self.subTest(sample=name):
                run, document = SampleRuns.get(name)
                self.assertEqual(run.code, 0, run.describe())

                # Published statuses: only forward, only on change. Every
                # asset is in the package, so nothing downloads: 2, 3, 4,
                # and both counts become 1 with the 2, in its frame.
                loading = run.manifest["loading"]
                statuses = [e for e in loading if "status" in e]
                self.assertEqual([e["status"] for e in statuses], [2, 3, 4])
                counts = hs.counts_by_status(loading)
                self.assertEqual(counts, [(2, 1, 1), (3, 1, 1), (4, 1, 1)])
                self.assertEqual([e for e in loading if "status" not in e and e["frame"] != statuses[0]["frame"]], [])

                # The walk visits every position the document's path has, in
                # order; a first view off the path may come before it.
                seen = [(s["position"]["step"], s["position"]["action"]) for s in run.steps]
                expected = document.positions()
                if seen and seen[0] not in expected:
                    seen = seen[1:]
                self.assertEqual(seen, expected)
                self.assertEqual(run.manifest["path_length"], len(document.path))

                for index, step in enumerate(run.steps):
                    camera = run.camera(index)
                    self.assertEqual((camera["step_index"], camera["action_index"]),
                                     (step["position"]["step"], step["position"]["action"]))
                    self.assertEqual((camera["view_width"], camera["view_height"]), hs.WINDOW)
                    self.assertTrue(step["settled"], "assets still loading at shot %d" % index)

    def test_every_snapshot_shows_something_and_every_move_along_the_path_changes_it(self):
        # Each press of next on a sample shows something new: a flight to
        # another step, an object faded in or out, or (topic-based) the
        # camera zoomed to an object of the step.
        for name in ("classic", "topics"):
            with self.subTest(sample=name):
                run, document = SampleRuns.get(name)
                self.assertEqual(run.code, 0, run.describe())
                previous = None
                moves = 0
                for index, step in enumerate(run.steps):
                    picture = run.picture(index)
                    self.assertEqual(picture.size, hs.WINDOW)
                    self.assertFalse(hs.is_blank(picture), "shot %d is blank" % index)
                    position = (step["position"]["step"], step["position"]["action"])
                    if previous is not None and previous[1] in document.positions():
                        moves += 1
                        self.assertGreater(hs.share_differing(previous[0], picture, 8), 0.001,
                                           "shot %d at %s looks like the one before" % (index, position))
                    previous = (picture, position)
                self.assertEqual(moves, len(document.positions()) - 1)

    def test_the_performance_log_is_json_with_the_five_events_in_order(self):
        for name in ("classic", "topics"):
            with self.subTest(sample=name):
                run, _ = SampleRuns.get(name)
                self.assertEqual(run.code, 0, run.describe())
                with open(os.path.join(run.output, run.manifest["performance_log"]), encoding="utf-8") as f:
                    log = json.load(f)
                self.assertEqual(log["version"], "1")
                self.assertEqual(log["oid"], "oid-" + name)
                # Each event once, in the order the run reached them: the
                # opening first, the assets' two after each other; the shown
                # document (second update) may come before or after the
                # first asset event, which can be the opening frame's.
                names = [e["id"] for e in log["events"]]
                self.assertEqual(sorted(names), sorted(FIVE_EVENTS))
                self.assertEqual(names[:2], FIVE_EVENTS[:2])
                self.assertLess(names.index("assets_loaded"), names.index("assets_processed"))
                times = [e["time"] for e in log["events"]]
                self.assertEqual(times, sorted(times))
                self.assertGreater(len(log["frames"]), 0)
                self.assertLessEqual(len(log["frames"]), 3600)
                last = log["frames"][-1]
                self.assertEqual(last["loading_status"], 4)
                self.assertEqual((last["viewport"]["width"], last["viewport"]["height"]), hs.WINDOW)


def shot_at(run, position):
    for index, step in enumerate(run.steps):
        if (step["position"]["step"], step["position"]["action"]) == position:
            return index
    raise AssertionError("no shot at %s" % (position,))


class CamerasOfTheSteps(unittest.TestCase):
    def test_each_step_ends_with_a_camera_that_shows_its_target_whole(self):
        # Every step whose target has a box the document states (not texts
        # and strokes, whose box is their laid-out text or path, nor videos,
        # nor a triangle,
        # whose stroked corners reach past its box): the camera rests
        # centred on the box as drawn, border included, and touches it on
        # the tighter side.
        for name in ("classic", "topics"):
            with self.subTest(sample=name):
                run, document = SampleRuns.get(name)
                self.assertEqual(run.code, 0, run.describe())
                checked = 0
                for index, (target, _) in enumerate(document.path):
                    if document.objects[target].kind in ("zText", "zArrow", "zLine", "zMarker", "zPencil", "zVideo",
                                                        "zTriangle"):
                        continue
                    camera = run.camera(shot_at(run, (index, 0)))
                    frame = hs.Framing(document.drawn_box(target), hs.letterbox(hs.WINDOW, document.aspect))
                    label = "step %d (%s)" % (index, target)
                    self.assertAlmostEqual(camera["pos_x"], frame.centre[0], delta=0.5, msg=label)
                    self.assertAlmostEqual(camera["pos_y"], frame.centre[1], delta=0.5, msg=label)
                    self.assertAlmostEqual(camera["camera_width"], frame.size[0], delta=frame.size[0] * 1e-3, msg=label)
                    self.assertAlmostEqual(camera["camera_height"], frame.size[1], delta=frame.size[1] * 1e-3,
                                           msg=label)
                    self.assertAlmostEqual(camera["rotation"] % 360, 0.0, delta=1e-6, msg=label)
                    checked += 1
                self.assertGreaterEqual(checked, 10)

    def test_each_zoom_action_of_the_topics_ends_with_a_camera_on_its_target(self):
        run, document = SampleRuns.get("topics")
        self.assertEqual(run.code, 0, run.describe())
        zooms = 0
        for index, (_, actions) in enumerate(document.path):
            for played, (kind, target) in enumerate(actions, start=1):
                if kind != "zoomToObject":
                    continue
                camera = run.camera(shot_at(run, (index, played)))
                frame = hs.Framing(document.drawn_box(target), hs.letterbox(hs.WINDOW, document.aspect))
                label = "step %d, action %d (%s)" % (index, played, target)
                self.assertAlmostEqual(camera["pos_x"], frame.centre[0], delta=0.5, msg=label)
                self.assertAlmostEqual(camera["pos_y"], frame.centre[1], delta=0.5, msg=label)
                self.assertAlmostEqual(camera["camera_height"], frame.size[1], delta=frame.size[1] * 1e-3, msg=label)
                zooms += 1
        self.assertEqual(zooms, 8)


class FramedSteps(unittest.TestCase):
    """The object a step flies to fills the frame where a camera showing its
    box whole would put it; colours come from the document's styles and
    from the picture files themselves."""

    def expect_colour(self, picture, point, colour, tolerance=24, message=""):
        x, y = int(round(point[0])), int(round(point[1]))
        actual = picture.getpixel((x, y))
        self.assertLessEqual(hs.colour_distance(actual, colour), tolerance,
                             "%s: pixel (%d, %d) is %s, not %s" % (message, x, y, actual, colour))

    def expect_not_colour(self, picture, point, colour, message=""):
        x, y = int(round(point[0])), int(round(point[1]))
        actual = picture.getpixel((x, y))
        self.assertGreater(hs.colour_distance(actual, colour), 40,
                           "%s: pixel (%d, %d) is %s" % (message, x, y, actual))

    def framing(self, document, object_id):
        return hs.Framing(document.drawn_box(object_id), hs.letterbox(hs.WINDOW, document.aspect))

    def test_classic_triangle_and_group_fades(self):
        run, document = SampleRuns.get("classic")
        self.assertEqual(run.code, 0, run.describe())
        orange = hs.hex_colour("#FB8C00")
        triangle = [i for i, (target, _) in enumerate(document.path) if target == "triangle"][0]
        picture = run.picture(shot_at(run, (triangle, 0)))
        frame = self.framing(document, "triangle")
        o = document.objects["triangle"]
        self.expect_colour(picture, frame.to_pixel(o.x, o.y), orange, message="triangle centre")
        # Beyond the box's sides at mid-height: no triangle there.
        half = o.width / 2
        for dx in (-1.15 * half, 1.15 * half):
            self.expect_not_colour(picture, frame.to_pixel(o.x + dx, o.y), orange, "beside the triangle")

        # The group step: g1 fades in, then g2.
        group = [i for i, (target, _) in enumerate(document.path) if target == "group"][0]
        frame = self.framing(document, "group")
        purple, green = hs.hex_colour("#8E24AA"), hs.hex_colour("#43A047")
        g1, g2 = document.objects["g1"], document.objects["g2"]
        shown = {0: (False, False), 1: (True, False), 2: (True, True)}
        for played, (g1_shown, g2_shown) in shown.items():
            picture = run.picture(shot_at(run, (group, played)))
            for obj, colour, visible in ((g1, purple, g1_shown), (g2, green, g2_shown)):
                label = "%s after %d actions" % (obj.id, played)
                point = frame.to_pixel(obj.x, obj.y)
                if visible:
                    self.expect_colour(picture, point, colour, message=label)
                    # The object's size on screen: inside near its edge still
                    # its colour, outside beyond it not.
                    reach = (obj.radius if obj.radius else obj.width / 2)
                    self.expect_colour(picture, frame.to_pixel(obj.x, obj.y + 0.8 * reach), colour,
                                       message=label + " near its edge")
                    self.expect_not_colour(picture, frame.to_pixel(obj.x, obj.y + 1.25 * reach), colour,
                                           label + " beyond its edge")
                else:
                    self.expect_not_colour(picture, point, colour, label)

    def test_classic_pictures_fill_their_frames_as_the_files_show_them(self):
        run, document = SampleRuns.get("classic")
        self.assertEqual(run.code, 0, run.describe())
        # The step flies to the frame that holds both pictures and fades
        # them in.
        step = [i for i, (target, _) in enumerate(document.path) if target == "pictures"][0]
        contents = os.path.join(SampleRuns.folder, "packages", "classic", "contents", "images")
        picture = run.picture(shot_at(run, (step, len(document.path[step][1]))))
        frame = self.framing(document, "pictures")
        for object_id, source in (("png", "1001.png"), ("jpeg", "1002.jpg")):
            with self.subTest(picture=object_id):
                x0, y0, x1, y1 = document.box(object_id)
                left, top = frame.to_pixel(x0, y0)
                right, bottom = frame.to_pixel(x1, y1)
                box = (int(round(left)), int(round(top)), int(round(right)), int(round(bottom)))
                original = hs.Image.open(os.path.join(contents, source)).convert("RGBA")
                original = original.resize((box[2] - box[0], box[3] - box[1]), hs.Image.BILINEAR)
                shown = picture.crop(box)
                # Compare where the file is opaque, away from the edges.
                total, count = 0, 0
                for y in range(4, original.height - 4, 3):
                    for x in range(4, original.width - 4, 3):
                        r, g, b, a = original.getpixel((x, y))
                        if a < 255:
                            continue
                        total += hs.colour_distance(shown.getpixel((x, y)), (r, g, b))
                        count += 1
                self.assertGreater(count, 500)
                self.assertLess(total / count, 10, "mean difference from %s" % source)

    def test_topic_shapes_appear_centred_at_their_size_when_their_step_fades_them_in(self):
        run, document = SampleRuns.get("topics")
        self.assertEqual(run.code, 0, run.describe())
        colours = ["#1E88E5", "#E53935", "#43A047", "#FB8C00"]
        checked = 0
        for index, (target, actions) in enumerate(document.path):
            if not actions:
                continue
            shape = document.objects[actions[0][1]]
            colour = hs.hex_colour(colours[int(target[len("topic")])])
            frame = self.framing(document, target)
            reach = shape.radius if shape.radius else shape.width / 2
            before = run.picture(shot_at(run, (index, 0)))
            after = run.picture(shot_at(run, (index, 1)))
            label = "%s of %s" % (shape.id, target)
            self.expect_not_colour(before, frame.to_pixel(shape.x, shape.y), colour, label + " before its fade")
            self.expect_colour(after, frame.to_pixel(shape.x, shape.y), colour, message=label)
            self.expect_colour(after, frame.to_pixel(shape.x + 0.85 * reach, shape.y), colour,
                               message=label + " near its edge")
            self.expect_not_colour(after, frame.to_pixel(shape.x + 1.2 * reach, shape.y), colour,
                                   label + " beyond its edge")
            checked += 1
        self.assertEqual(checked, 8)


if __name__ == "__main__":
    unittest.main()
