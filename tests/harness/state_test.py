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


if __name__ == "__main__":
    unittest.main()
