#!/usr/bin/env python3
"""The README's samples for editors, hooks and CI, run as a user would:
neovim's init.lua formats a file on save through `orvalt lsp`, the project
file sets the layout, the pre-commit configuration runs the repository's
hook, the CI step fails on unformatted SQL, and the VS Code settings name
what the extension declares.

Environment: ORVALT_BIN (the tool), ORVALT_SOURCE (the source tree).
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import yaml

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import scratch_folder  # noqa: E402

BIN = os.path.abspath(os.environ.get("ORVALT_BIN", "orvalt"))
SOURCE = os.environ.get("ORVALT_SOURCE", os.path.join(os.path.dirname(__file__), "..", ".."))
MESSY = "select a,b from t where x = 'Zoë 😀' and y=2;\nselect  c , d from u;\n".encode()


def formatted(text, *args):
    return subprocess.run([BIN, *args], input=text, capture_output=True, check=True).stdout


class ReadmeSamplesTest(scratch_folder.ScratchFolderTest):
    prefix = "orvalt-readme-run-"

    @classmethod
    def setUpClass(cls):
        cls.samples = tempfile.mkdtemp(prefix="orvalt-readme-")
        subprocess.run([sys.executable, os.path.join(SOURCE, "tests/install/extract_samples.py"),
                        os.path.join(SOURCE, "README.md"), cls.samples], check=True,
                       capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.samples)

    def setUp(self):
        super().setUp()
        bin_dir = os.path.join(self.dir, "bin")
        os.makedirs(bin_dir)
        os.symlink(BIN, os.path.join(bin_dir, "orvalt"))
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"], HOME=self.dir,
                        XDG_CONFIG_HOME=self.dir, XDG_DATA_HOME=self.dir, XDG_STATE_HOME=self.dir,
                        PRE_COMMIT_HOME=os.path.join(self.dir, "cache"), GIT_CONFIG_NOSYSTEM="1",
                        GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
                        GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid")

    def sample(self, name, part):
        with open(os.path.join(self.samples, name, part), encoding="utf-8") as f:
            return f.read()

    def test_nvim_init_formats_on_save(self):
        init = self.write("init.lua", self.sample("nvim", "init.lua"))
        self.write("q.sql", MESSY)
        wait = ("lua vim.wait(5000, function() local c = vim.lsp.buf_get_clients()[1] "
                "return c ~= nil and c.initialized end, 10)")
        r = subprocess.run(["nvim", "--headless", "-u", init, "q.sql", "-c", wait, "-c", "write",
                            "-c", "qall!"], cwd=self.dir, env=self.env, capture_output=True,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.read("q.sql"), formatted(MESSY))

    def test_project_file(self):
        self.write("p/.orvalt.toml", self.sample("project", ".orvalt.toml"))
        wide = b"select alpha, beta, gamma, delta, epsilon, zeta, eta from t where alpha = 1 and beta = 2;\r\n"
        self.write("p/sql/q.sql", wide)
        r = subprocess.run([BIN, "p/sql/q.sql"], cwd=self.dir, capture_output=True)
        self.assertEqual(r.stdout, formatted(wide, "--width", "80", "--lf"), r.stderr)

    def test_pre_commit_config(self):
        config = yaml.safe_load(self.sample("pre-commit", ".pre-commit-config.yaml"))
        hooks_repo = os.path.join(self.dir, "hooks")
        os.makedirs(hooks_repo)
        shutil.copy(os.path.join(SOURCE, ".pre-commit-hooks.yaml"), hooks_repo)
        git = lambda cwd, *a: subprocess.run(["git", *a], cwd=cwd, env=self.env, check=True,
                                             capture_output=True).stdout.decode().strip()
        git(hooks_repo, "init", "-q")
        git(hooks_repo, "add", ".")
        git(hooks_repo, "commit", "-q", "-m", "hooks")
        # The sample as it is but for where the hooks come from.
        config["repos"][0]["repo"] = hooks_repo
        config["repos"][0]["rev"] = git(hooks_repo, "rev-parse", "HEAD")
        work = os.path.join(self.dir, "work")
        os.makedirs(work)
        git(work, "init", "-q")
        with open(os.path.join(work, ".pre-commit-config.yaml"), "w") as f:
            yaml.safe_dump(config, f)
        with open(os.path.join(work, "q.sql"), "wb") as f:
            f.write(MESSY)
        git(work, "add", ".")
        run = lambda: subprocess.run(["pre-commit", "run", "--all-files"], cwd=work, env=self.env,
                                     capture_output=True)
        r = run()
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn(b"q.sql:1: would be reformatted", r.stdout)
        with open(os.path.join(work, "q.sql"), "wb") as f:
            f.write(formatted(MESSY))
        r = run()
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_ci_step(self):
        workflow = yaml.safe_load(self.sample("ci", "workflow.yml"))
        steps = next(iter(workflow["jobs"].values()))["steps"]
        check = next(s["run"] for s in steps if "orvalt --check" in s.get("run", ""))
        self.write("sql/a.sql", formatted(MESSY))
        self.write("sql/deep/b.sql", MESSY)
        step = lambda: subprocess.run(["bash", "-e", "-c", check], cwd=self.dir, env=self.env,
                                      capture_output=True)
        r = step()
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"sql/deep/b.sql:1: would be reformatted", r.stderr)
        subprocess.run([BIN, "-i", "sql/"], cwd=self.dir, check=True)
        self.assertEqual(step().returncode, 0)

    def test_vscode_settings(self):
        settings = json.loads(self.sample("vscode", "settings.json"))
        with open(os.path.join(SOURCE, "editors/vscode/package.json")) as f:
            manifest = json.load(f)
        declared = manifest["contributes"]["configuration"]["properties"]
        for key in (k for k in settings if k.startswith("orvalt.")):
            self.assertIn(key, declared)
        self.assertEqual(settings["[sql]"]["editor.defaultFormatter"],
                         f'{manifest["publisher"]}.{manifest["name"]}')
        # The .vsix the README tells to install is the one the build made.
        with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
            readme = f.read()
        named = readme.split("code --install-extension ", 1)[1].split("`", 1)[0]
        vsix = os.environ.get("ORVALT_VSIX")
        if vsix:
            self.assertEqual(os.path.basename(named), os.path.basename(vsix))
            self.assertTrue(os.path.exists(vsix), vsix)


if __name__ == "__main__":
    unittest.main()
