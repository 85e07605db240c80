"""Runs the Win32 test driver (comc-driver.exe) inside a Wine session and
reads its JSON lines."""

import json

FORM_CLASS = "ComcForm"


def hex_text(text):
    """Texts travel to the driver as hexadecimal UTF-8."""
    return text.encode("utf-8").hex()


class DriverError(AssertionError):
    pass


class Driver:
    def __init__(self, session, driver_exe, caption):
        self.session = session
        self.exe = driver_exe
        self.caption = caption

    def _run(self, *args, timeout=60, expect_success=True):
        code, out, errors = self.session.run([self.exe, *args], timeout=timeout)
        lines = [json.loads(line) for line in out.splitlines() if line.strip()]
        if expect_success and code != 0:
            raise DriverError(f"comc-driver {args[0]} failed ({code}): {lines}"
                              f"\nWine's standard error:\n{errors[-4000:]}")
        return code, lines

    def _window_args(self):
        return hex_text(FORM_CLASS), hex_text(self.caption)

    def window(self, timeout_ms=0):
        """(window, children) of the panel; children in Z order (= tab order)."""
        _, lines = self._run("window", *self._window_args(), str(timeout_ms),
                             timeout=60 + timeout_ms / 1000)
        return lines[0], lines[1:]

    def click(self, text):
        self._run("click", *self._window_args(), hex_text(text))

    def post_click(self, text):
        self._run("post-click", *self._window_args(), hex_text(text))

    def select(self, index):
        self._run("select", *self._window_args(), str(index))

    def key(self, virtual_key):
        self._run("key", *self._window_args(), hex(virtual_key))

    def drop(self):
        """Drops the port list down and up again; what it showed while down."""
        _, lines = self._run("drop", *self._window_args())
        return lines[0]

    def answer_box(self, text, timeout_ms=20000):
        """Waits for a message box whose text starts with `text`, presses OK;
        returns what it saw."""
        _, lines = self._run("box", hex_text(text), str(timeout_ms),
                             timeout=60 + timeout_ms / 1000)
        return lines[0]

    def close(self):
        self._run("close", *self._window_args())

    def resources(self, exe_path):
        """The icon, manifest and version resources of a Windows executable."""
        _, lines = self._run("resources", hex_text(exe_path))
        return lines[0]
