#!/usr/bin/env python3
"""The .vsix the build made holds what its manifest names: the main file,
every runtime dependency (and theirs) in node_modules, the readme and the
licence, an identity that matches package.json, and none of the tests.

  vsix_test.py ORVALT.VSIX
"""

import json
import re
import sys
import unittest
import zipfile

VSIX = sys.argv.pop(1) if len(sys.argv) > 1 else "orvalt.vsix"


class VsixTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.zip = zipfile.ZipFile(VSIX)
        cls.names = set(cls.zip.namelist())
        cls.manifest = json.loads(cls.zip.read("extension/package.json"))

    def test_main_readme_and_licence(self):
        main = "extension/" + self.manifest["main"].removeprefix("./")
        for name in (main, "extension/readme.md", "extension/LICENSE.txt"):
            with self.subTest(name):
                self.assertIn(name, self.names)

    def resolve(self, name, folder):
        """Where Node finds `name` from `folder`: its node_modules, then those above."""
        while True:
            path = f"{folder}/node_modules/{name}/package.json"
            if path in self.names:
                return path
            if folder == "extension":
                return None
            folder = folder.rsplit("/node_modules/", 1)[0]

    def test_runtime_dependencies_and_theirs(self):
        wanted = [(name, "extension") for name in self.manifest["dependencies"]]
        seen = set()
        while wanted:
            name, folder = wanted.pop()
            if (name, folder) in seen:
                continue
            seen.add((name, folder))
            with self.subTest(name):
                path = self.resolve(name, folder)
                self.assertTrue(path, f"{name} is not in the package (needed from {folder})")
                here = path.removesuffix("/package.json")
                wanted.extend((d, here) for d in json.loads(self.zip.read(path)).get("dependencies", {}))
        # Nothing of the build's own tools goes in.
        self.assertFalse(any("/node_modules/@vscode/vsce/" in n for n in self.names))

    def test_identity_and_no_tests(self):
        vsixmanifest = self.zip.read("extension.vsixmanifest").decode()
        identity = re.search(r"<Identity [^>]*>", vsixmanifest).group(0)
        self.assertIn(f'Id="{self.manifest["name"]}"', identity)
        self.assertIn(f'Version="{self.manifest["version"]}"', identity)
        self.assertIn(f'Publisher="{self.manifest["publisher"]}"', identity)
        self.assertFalse(any(n.startswith("extension/test/") for n in self.names))


if __name__ == "__main__":
    unittest.main()
