"""The viewer state across two runs: a first run moves part of the way
along the path and unloads memory (the viewer writes "state.json" into the
document's folder); a second run on the same package restores memory and
shows the same position with the same camera."""

import json
import os
import unittest

import harness_support as hs


class StateAcrossRuns(unittest.TestCase):
    def test_a_second_run_restores_the_position_and_camera_the_first_saved(self):
        folder = hs.work_folder("state")
        hs.write_samples(os.path.join(folder, "packages"))
        for name, moves in (("classic", 7), ("topics", 4)):
            with self.subTest(sample=name):
                package = os.path.join(folder, "packages", name)
                state_file = os.path.join(package, "contents", "state.json")
                first = hs.run_harness(package, os.path.join(folder, "first-" + name), "--moves", str(moves),
                                       "--unload-state")
                self.assertEqual(first.code, 0, first.describe())
                self.assertEqual(len(first.steps), moves + 1)
                with open(state_file, encoding="utf-8") as f:
                    saved = json.load(f)
                self.assertIsInstance(saved["app"], dict)
                self.assertNotEqual(saved["app"], {})

                second = hs.run_harness(package, os.path.join(folder, "second-" + name), "--moves", "0",
                                        "--restore-state")
                self.assertEqual(second.code, 0, second.describe())
                self.assertTrue(second.manifest.get("restored"))
                self.assertEqual(second.steps[0]["position"], first.steps[-1]["position"])
                before, after = first.camera(len(first.steps) - 1), second.camera(0)
                self.assertEqual((after["step_index"], after["action_index"]),
                                 (before["step_index"], before["action_index"]))
                for key in ("pos_x", "pos_y", "camera_width", "camera_height", "rotation"):
                    self.assertAlmostEqual(after[key], before[key], delta=1e-3 * max(1.0, abs(before[key])),
                                           msg=key)
                # Not the first view of a fresh start: the restore moved.
                fresh = hs.run_harness(package, os.path.join(folder, "fresh-" + name), "--moves", "0")
                self.assertEqual(fresh.code, 0, fresh.describe())
                self.assertNotEqual(fresh.steps[0]["position"], second.steps[0]["position"])
                # And it looks the same.
                self.assertLess(hs.mean_difference(first.picture(len(first.steps) - 1), second.picture(0)), 1.0)

    def test_a_restored_state_off_the_path_is_shot_and_the_walk_goes_on(self):
        # States the restore cannot put on the path as saved: a free camera,
        # a step the path lacks, a topic the document lacks. The first Next
        # may only fly back onto the path; the walk used to wait out its
        # time-out for a position change that Next did not make.
        folder = hs.work_folder("state-off-path")
        hs.write_samples(os.path.join(folder, "packages"), no_media=True)

        def classic_free(app):
            camera = app["presentation_state"]["camera_state"]
            camera["type"] = 0
            camera["camera"]["position"]["x"] += 321.5

        def classic_step_out_of_range(app):
            app["presentation_state"]["path"] = {"step": 99, "action": 0}

        def topics_unknown_topic(app):
            app["current_topic"] = app["focus_object"] = "no-such-topic"

        def topics_step_out_of_range(app):
            app["path"] = {"step": 99, "action": 0}

        def topics_free(app):
            app["on_path"] = False
            app["current_topic"] = app["focus_object"] = None
            app["camera"]["position"]["x"] += 321.5

        cases = [
            ("classic", "free camera", classic_free),
            ("classic", "step out of range", classic_step_out_of_range),
            ("topics", "unknown topic", topics_unknown_topic),
            ("topics", "step out of range", topics_step_out_of_range),
            ("topics", "free camera", topics_free),
        ]
        saved = {}
        for name in ("classic", "topics"):
            package = os.path.join(folder, "packages", name)
            first = hs.run_harness(package, os.path.join(folder, "first-" + name), "--moves", "3", "--unload-state")
            self.assertEqual(first.code, 0, first.describe())
            with open(os.path.join(package, "contents", "state.json"), encoding="utf-8") as f:
                saved[name] = json.load(f)
        for name, case, edit in cases:
            with self.subTest(sample=name, state=case):
                package = os.path.join(folder, "packages", name)
                state = json.loads(json.dumps(saved[name]))
                edit(state["app"])
                with open(os.path.join(package, "contents", "state.json"), "w", encoding="utf-8") as f:
                    json.dump(state, f)
                run = hs.run_harness(package, os.path.join(folder, "off-" + name + "-" + case.replace(" ", "-")),
                                     "--moves", "3", "--restore-state", "--timeout", "30", timeout=300)
                self.assertEqual(run.code, 0, run.describe())
                self.assertTrue(run.manifest.get("restored"))
                self.assertEqual(len(run.steps), 4)
                positions = [(s["position"]["step"], s["position"]["action"]) for s in run.steps]
                # Along the path from where the restore left it: never back.
                self.assertEqual(positions, sorted(positions), positions)
                self.assertGreater(positions[-1], positions[0], positions)


if __name__ == "__main__":
    unittest.main()
