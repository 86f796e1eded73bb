"""A package without its media: the viewer downloads every asset from an
HTTP server on 127.0.0.1 that serves the complete package's files, and the
presentation then looks as it does with the package complete."""

import http.server
import os
import shutil
import threading
import unittest

import harness_support as hs


class PackageHost(http.server.ThreadingHTTPServer):
    """Serves the files of a complete "contents" folder by their path below
    the root, as the asset host does; a video's thumbnail, asked for at the
    video's URL with ".jpg", is the package's "thumb_<video>.jpg". Records
    every path asked for."""

    daemon_threads = True

    def __init__(self, contents):
        self.contents = contents
        self.asked = []
        self.lock = threading.Lock()
        super().__init__(("127.0.0.1", 0), AssetHandler)

    def file_for(self, path):
        if self.contents is None:
            return None
        relative = path.lstrip("/")
        if ".." in relative.split("/"):
            return None
        full = os.path.join(self.contents, relative)
        if os.path.isfile(full):
            return full
        folder, name = os.path.split(relative)
        if folder == "videos" and name.endswith(".jpg"):
            stem = name[:-len(".jpg")]
            for candidate in os.listdir(os.path.join(self.contents, "videos")):
                if candidate.startswith("thumb_" + stem + "."):
                    return os.path.join(self.contents, "videos", candidate)
        return None


class AssetHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with self.server.lock:
            self.server.asked.append(self.path)
        full = self.server.file_for(self.path.split("?")[0])
        if full is None:
            self.send_error(404)
            return
        with open(full, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class LoopbackDownload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = hs.work_folder("loopback")
        # The documents name the server, so it listens before they are
        # written; it serves the complete package.
        cls.host = PackageHost(None)
        cls.thread = threading.Thread(target=cls.host.serve_forever, daemon=True)
        cls.thread.start()
        base = "http://127.0.0.1:%d/" % cls.host.server_address[1]
        cls.complete = hs.write_samples(os.path.join(cls.folder, "complete"), base_url=base)
        cls.host.contents = os.path.join(cls.complete, "classic", "contents")
        cls.stripped = hs.write_samples(os.path.join(cls.folder, "stripped"), base_url=base, no_media=True)
        # Web fonts come from the font service, not from the document's
        # URLs: the stripped package keeps them.
        shutil.copytree(os.path.join(cls.complete, "classic", "contents", "fonts"),
                        os.path.join(cls.stripped, "classic", "contents", "fonts"))
        cls.reference = hs.run_harness(os.path.join(cls.complete, "classic"), os.path.join(cls.folder, "out-complete"))
        with cls.host.lock:
            cls.asked_by_complete = list(cls.host.asked)
            cls.host.asked.clear()
        cls.downloaded = hs.run_harness(os.path.join(cls.stripped, "classic"),
                                        os.path.join(cls.folder, "out-downloaded"))
        with cls.host.lock:
            cls.asked_by_stripped = list(cls.host.asked)

    @classmethod
    def tearDownClass(cls):
        cls.host.shutdown()
        cls.host.server_close()

    def test_the_missing_assets_are_downloaded_with_the_counts_published_forward(self):
        self.assertEqual(self.reference.code, 0, self.reference.describe())
        self.assertEqual(self.downloaded.code, 0, self.downloaded.describe())
        self.assertEqual(self.asked_by_complete, [], "the complete package downloaded files")

        events = self.downloaded.manifest["loading"]
        counts = hs.counts_by_status(events)
        self.assertEqual([status for status, _, _ in counts], [1, 2, 3, 4])
        _, completed_at_start, total_at_start = counts[0]
        self.assertGreater(total_at_start, 0)
        self.assertLess(completed_at_start, total_at_start)
        # The counts only grow, each published once per change, and loading
        # (2) comes when every download has ended.
        completed = [e["completed"] for e in events if "completed" in e]
        self.assertEqual(completed, sorted(completed))
        self.assertEqual(len(completed), len(set(completed)), "a count published without a change")
        _, completed_at_loading, total_at_loading = counts[1]
        self.assertEqual(completed_at_loading, total_at_loading)

        # Every asset file of the package was asked for, the thumbnail
        # among them; the server had each one.
        asked = {path.split("?")[0].lstrip("/") for path in self.asked_by_stripped}
        contents = os.path.join(self.complete, "classic", "contents")
        for folder in ("images", "sounds", "swf", "videos"):
            for name in os.listdir(os.path.join(contents, folder)):
                path = folder + "/" + name
                if name.startswith("thumb_"):
                    path = folder + "/" + name[len("thumb_"):].rsplit(".", 2)[0] + ".jpg"
                self.assertIn(path, asked)
        for path in asked:
            self.assertIsNotNone(self.host.file_for("/" + path), "asked for a file the package lacks: " + path)
        self.assertLessEqual(total_at_loading, len(asked))

    def test_the_downloaded_presentation_looks_like_the_complete_one_at_every_step(self):
        self.assertEqual(self.reference.code, 0, self.reference.describe())
        self.assertEqual(self.downloaded.code, 0, self.downloaded.describe())
        self.assertEqual([s["position"] for s in self.downloaded.steps],
                         [s["position"] for s in self.reference.steps])
        for index in range(len(self.reference.steps)):
            expected = self.reference.picture(index)
            actual = self.downloaded.picture(index)
            # The SWF graphic's outlines may be anti-aliased a little
            # differently when it arrived later: at most a few edge pixels.
            self.assertLess(hs.mean_difference(expected, actual), 0.5, "shot %d" % index)
            self.assertLess(hs.share_differing(expected, actual, 16), 0.005, "shot %d" % index)
            a, b = self.reference.camera(index), self.downloaded.camera(index)
            for key in ("pos_x", "pos_y", "camera_width", "camera_height", "rotation"):
                self.assertAlmostEqual(a[key], b[key], delta=1e-6 * max(1.0, abs(a[key])),
                                       msg="%s of shot %d" % (key, index))


if __name__ == "__main__":
    unittest.main()
