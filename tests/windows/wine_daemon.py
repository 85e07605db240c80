"""comcd.exe started in a Wine session as from a console, what it writes to a
log file of its own; the tests and the benchmark start it alike."""

import os

from wine_session import stop, wait_until


class WineDaemon:
    """comcd.exe from `app_dir` with `options`, started in `session`; ready once
    its log says `ready`."""

    def __init__(self, session, app_dir, log_path, *options, ready="opened COM1"):
        self.session = session
        self.log_path = log_path
        self.log_file = open(log_path, "wb")
        self.proc = session.start(os.path.join(app_dir, "comcd.exe"), *options, cwd=app_dir,
                                  stdout=self.log_file, stderr=self.log_file)
        try:
            wait_until(lambda: ready in self.log() or self.proc.poll() is not None, 60,
                       f"comcd to log {ready!r}")
            if self.proc.poll() is not None:
                raise AssertionError(f"comcd ended with {self.proc.returncode}: {self.log()}")
        except BaseException:
            self.stop()
            raise

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        """Ends it as the session ends its programs."""
        if self.proc in self.session.children:
            self.session.children.remove(self.proc)
        stop(self.proc)
        self.log_file.close()
