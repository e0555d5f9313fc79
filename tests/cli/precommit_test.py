#!/usr/bin/env python3
"""The repository's .pre-commit-hooks.yaml under Debian's pre-commit, on a
throwaway git repository: `git commit` runs the hooks for real, with the
tool under test first on PATH and no network.

Environment: ORVALT_BIN (the binary), ORVALT_SOURCE (the source tree).
"""

import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("ORVALT_BIN", "orvalt")
SOURCE = os.environ.get("ORVALT_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
MESSY = b"select a,b from t where x=1;\n"


def formatted(text):
    return subprocess.run([BIN], input=text, capture_output=True, check=True).stdout


class PreCommitTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvalt-pre-commit-")
        bin_dir = os.path.join(self.dir, "bin")
        os.makedirs(bin_dir)
        os.symlink(os.path.abspath(BIN), os.path.join(bin_dir, "orvalt"))
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"],
                        PRE_COMMIT_HOME=os.path.join(self.dir, "cache"),
                        HOME=self.dir, GIT_CONFIG_NOSYSTEM="1",
                        GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
                        GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid")
        # The hooks, as a repository of their own that pre-commit clones by path.
        self.hooks = os.path.join(self.dir, "hooks")
        os.makedirs(self.hooks)
        shutil.copy(os.path.join(SOURCE, ".pre-commit-hooks.yaml"), self.hooks)
        self.git(self.hooks, "init", "-q")
        self.git(self.hooks, "add", ".")
        self.git(self.hooks, "commit", "-q", "-m", "hooks")
        self.rev = self.git(self.hooks, "rev-parse", "HEAD").strip()
        self.work = os.path.join(self.dir, "work")
        os.makedirs(self.work)
        self.git(self.work, "init", "-q")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def git(self, cwd, *args, check=True):
        r = subprocess.run(["git", *args], cwd=cwd, env=self.env, capture_output=True)
        if check:
            self.assertEqual(r.returncode, 0, r.stderr.decode())
        return r.stdout.decode() if check else r

    def use(self, hook):
        with open(os.path.join(self.work, ".pre-commit-config.yaml"), "w") as f:
            f.write(f"repos:\n- repo: {self.hooks}\n  rev: {self.rev}\n  hooks:\n  - id: {hook}\n")
        r = subprocess.run(["pre-commit", "install"], cwd=self.work, env=self.env, capture_output=True)
        self.assertEqual(r.returncode, 0, r.stderr.decode() + r.stdout.decode())
        self.git(self.work, "add", ".pre-commit-config.yaml")

    def stage(self, name, text):
        path = os.path.join(self.work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(text)
        self.git(self.work, "add", name)
        return path

    def commit(self):
        return self.git(self.work, "commit", "-q", "-m", "change", check=False)

    def test_check_stops_a_commit_of_unformatted_sql(self):
        self.use("orvalt-check")
        self.stage("sql/q.sql", MESSY)
        self.stage("notes.txt", MESSY)
        r = self.commit()
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(b"sql/q.sql:1: would be reformatted", r.stdout + r.stderr)
        self.stage("sql/q.sql", formatted(MESSY))
        r = self.commit()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_format_rewrites_then_lets_the_commit_through(self):
        self.use("orvalt-format")
        path = self.stage("q.sql", MESSY)
        r = self.commit()
        self.assertNotEqual(r.returncode, 0)  # files were modified by this hook
        with open(path, "rb") as f:
            self.assertEqual(f.read(), formatted(MESSY))
        self.git(self.work, "add", "q.sql")
        r = self.commit()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
