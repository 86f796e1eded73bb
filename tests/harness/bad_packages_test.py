"""zavra-harness on packages it cannot show whole, and on wrong command
lines: each ends at once with its own exit code and a message that says
what is wrong; a package that opens with faults is still walked."""

import os
import re
import shutil
import subprocess
import time
import unittest

import harness_support as hs


def replace_in(path, old, new, count=1):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    assert text.count(old) >= count, old
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, count))


class BadPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = hs.work_folder("bad")
        cls.documents = hs.write_samples(os.path.join(cls.folder, "documents"), no_media=True)

    def package(self, name, edit=None):
        """A copy of the classic package's three files, edited."""
        package = os.path.join(self.folder, name)
        shutil.copytree(os.path.join(self.documents, "classic"), package)
        if edit:
            edit(os.path.join(package, "contents", "zavra.xml"))
        return package

    def test_each_bad_package_ends_with_its_code_and_message(self):
        def broken(path):
            with open(path, "w", encoding="utf-8") as f:
                f.write('<?xml version="1.0"?>\n<zavra version="2"><zObjects><array>')

        def unsupported(path):
            replace_in(path, 'value="converted-from-core"', 'value="slideshow"')

        def no_document(path):
            os.remove(path)

        cases = [
            # name, package, exit code, the message's words
            ("no folder", os.path.join(self.folder, "nowhere"), 3, r"no package folder at .*nowhere"),
            ("no document", self.package("no-document", no_document), 3,
             r"the package .*no-document/contents holds no document \(.*no-document/contents/zavra\.xml\)"),
            ("broken document", self.package("broken", broken), 4,
             r"the viewer refused the document .*broken/contents/zavra\.xml: Zavra could not loaded : XML parse error"),
            ("unsupported type", self.package("unsupported", unsupported), 4,
             r"the viewer refused the document .*unsupported/contents/zavra\.xml: Unsupported zavra type slideshow"),
        ]
        for name, package, code, message in cases:
            with self.subTest(case=name):
                run = hs.run_harness(package, os.path.join(self.folder, "out-" + name.replace(" ", "-")),
                                     "--timeout", "60", timeout=120)
                self.assertEqual(run.code, code, run.describe())
                self.assertRegex(run.stderr, re.compile(r"zavra-harness: " + message))
                # Refused before anything is made: not even the output folder.
                self.assertFalse(os.path.exists(run.output), run.output)

    def test_faulty_packages_that_open_are_walked(self):
        def unknown_field(path):
            # A field the first object's kind does not know: kept, not shown.
            replace_in(path, '<zRectangleFrame><id><string value="intro"/></id>',
                       '<zRectangleFrame><id><string value="intro"/></id>'
                       '<xFields><xField name="sparkle"><xBool value="true"/></xField></xFields>')

        unknown = hs.run_harness(self.package("unknown", unknown_field), os.path.join(self.folder, "out-unknown"),
                                 "--moves", "2")
        self.assertEqual(unknown.code, 0, unknown.describe())
        self.assertTrue(unknown.manifest["unknown_elements"])
        self.assertIn("elements this viewer does not know", unknown.stderr)
        self.assertEqual(len(unknown.steps), 3)

        # No asset folders, and an asset host that refuses connections:
        # every download fails, loading still ends, and the shapes show.
        bare = hs.write_samples(os.path.join(self.folder, "bare"), base_url="http://127.0.0.1:1/", no_media=True)
        run = hs.run_harness(os.path.join(bare, "classic"), os.path.join(self.folder, "out-bare"), "--moves", "2")
        self.assertEqual(run.code, 0, run.describe())
        counts = hs.counts_by_status(run.manifest["loading"])
        self.assertEqual([status for status, _, _ in counts], [1, 2, 3, 4])
        # Failed downloads count as ended: loading goes on once all ended.
        _, completed, total = counts[1]
        self.assertGreater(total, 0)
        self.assertEqual(completed, total)
        for index in range(len(run.steps)):
            self.assertFalse(hs.is_blank(run.picture(index)))

    def test_a_path_without_steps_is_shot_once_and_ends_at_once(self):
        # Every step goes; the objects stay. Downloads fail at once (a port
        # nobody listens on), so only the path could keep the harness waiting.
        bare = hs.write_samples(os.path.join(self.folder, "stepless"), base_url="http://127.0.0.1:1/",
                                no_media=True)
        document = os.path.join(bare, "classic", "contents", "zavra.xml")
        with open(document, encoding="utf-8") as f:
            text = f.read()
        start, end = text.index("<path>"), text.index("</path>") + len("</path>")
        with open(document, "w", encoding="utf-8") as f:
            f.write(text[:start] + "<path><array></array></path>" + text[end:])

        began = time.monotonic()
        run = hs.run_harness(os.path.join(bare, "classic"), os.path.join(self.folder, "out-stepless"),
                             "--timeout", "60", timeout=120)
        elapsed = time.monotonic() - began
        self.assertEqual(run.code, 0, run.describe())
        self.assertEqual(run.manifest["path_length"], 0)
        self.assertEqual(len(run.steps), 1, "the loaded document, shot once")
        self.assertFalse(hs.is_blank(run.picture(0)))
        # It used to wait out the whole time-out for a move with nowhere to go.
        self.assertLess(elapsed, 20, "seconds")

    def test_wrong_command_lines_are_refused_with_the_usage(self):
        package = os.path.join(self.documents, "classic")
        a_file = os.path.join(self.folder, "a-file")
        with open(a_file, "w") as f:
            f.write("not a folder")
        cases = [
            ([package], 2, "a package folder and an output folder are needed"),
            (["--size", "800", package, self.folder], 2, "--size wants WIDTHxHEIGHT"),
            (["--size", "0x10", package, self.folder], 2, "--size wants WIDTHxHEIGHT"),
            (["--moves", "-1", package, self.folder], 2, "--moves wants a count"),
            (["--timeout", "soon", package, self.folder], 2, "--timeout wants a positive number"),
            (["--frobnicate", package, self.folder], 2, "unknown option --frobnicate"),
            ([package, os.path.join(a_file, "out")], 7, "cannot write into the output folder"),
        ]
        for arguments, code, message in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([hs.HARNESS] + arguments, capture_output=True, text=True, timeout=60)
                self.assertEqual(done.returncode, code, done.stderr)
                self.assertIn(message, done.stderr)
        done = subprocess.run([hs.HARNESS, "--help"], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertIn("usage: zavra-harness", done.stdout)


if __name__ == "__main__":
    unittest.main()
