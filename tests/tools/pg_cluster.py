"""The throwaway PostgreSQL cluster that tests/pg_cluster.sh makes, driven
from a Python suite: its settings, and pg_ctl run as the cluster's owner.

A suite puts this folder on its path, subclasses Cluster for how it talks to
the server, and gives the settings of its own:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
    import pg_cluster
"""

import os
import shlex
import subprocess


class Cluster:
    """The cluster in args.data, with args.pgbin, args.socket and
    args.as_owner as pg_cluster.sh gives them: a server on its socket only,
    with messages in English and a log collector, plus `settings` (lines of
    postgresql.conf)."""

    def __init__(self, args, settings=""):
        self.pgbin = args.pgbin
        self.data = args.data
        self.socket = args.socket
        self.as_owner = shlex.split(args.as_owner)
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = ''\nunix_socket_directories = '{self.socket}'\n"
                       "logging_collector = on\nlc_messages = 'C'\n" + settings)

    def ctl(self, *args):
        """pg_ctl with `args`, waiting for it; the server's own output in
        the error when it fails."""
        p = subprocess.run([*self.as_owner, os.path.join(self.pgbin, "pg_ctl"), "-D", self.data,
                            "-w", *args], capture_output=True, text=True, timeout=120)
        if p.returncode != 0:
            server = os.path.join(self.data, "server.out")
            said = open(server).read() if os.path.exists(server) else ""
            raise RuntimeError(f"pg_ctl {' '.join(args)}: {p.stdout}{p.stderr}{said}")
