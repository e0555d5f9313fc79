"""A unittest case that works in a folder of its own: made for each test,
removed after it, with the files a test writes into it and reads back.

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
    import scratch_folder

    class MyTest(scratch_folder.ScratchFolderTest):
        prefix = "orvalt-mine-"
"""

import os
import shutil
import tempfile
import unittest


class ScratchFolderTest(unittest.TestCase):
    prefix = "orvalt-test-"  # the folder's name begins so, to tell whose it is

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def write(self, name, data):
        """Writes `data` (bytes, or text as UTF-8) to `name` in the folder,
        making its folders; returns its path."""
        path = os.path.join(self.dir, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()
