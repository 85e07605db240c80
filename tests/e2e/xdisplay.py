"""X servers (a private Xvfb, or one running already) and the X tools that look at
and drive them."""

import os
import re

import procs
from procs import wait_until  # noqa: F401 (the tests take it from here)
from image import Image


def read_display_name(read_end, timeout=20):
    """The display an Xvfb started with -displayfd reports on `read_end`, as ":N"."""
    return ":" + procs.first_line(read_end, timeout, "Xvfb").strip()


class XServer:
    """The X tools pointed at a running X server, `name` (":N"); `env` adds to
    the environment they run in."""

    def __init__(self, name, env=None):
        self.name = name
        self.env = dict(os.environ, **(env or {}), DISPLAY=name)
        self.env.pop("XAUTHORITY", None)

    # -- running the X tools ------------------------------------------------

    def tool(self, *args, timeout=10):
        result = procs.run(list(args), timeout=timeout, env=self.env)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def visible_windows(self, pid):
        """Mapped top-level windows of process `pid`."""
        result = procs.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           env=self.env)
        return [int(w) for w in result.stdout.split()]

    def geometry(self, window):
        """(left, top, width, height) of a window, relative to the root."""
        text = self.tool("xwininfo", "-id", str(window))
        field = lambda name: int(re.search(rf"{name}:\s+(-?\d+)", text).group(1))
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                field("Height"))

    def is_viewable(self, window):
        result = procs.run(["xwininfo", "-id", str(window)], env=self.env)
        return result.returncode == 0 and b"IsViewable" in result.stdout

    def properties(self, window):
        """The window's properties as xprop prints them: {name: text after '=' or ':'}."""
        props = {}
        current = None
        for line in self.tool("xprop", "-id", str(window)).splitlines():
            m = re.match(r"^([A-Za-z_][A-Za-z0-9_]*)\(([^)]*)\)\s*(?:=|:)\s*(.*)$", line)
            if m:
                current = m.group(1)
                props[current] = m.group(3)
            elif current and line.startswith((" ", "\t")):
                props[current] += "\n" + line.strip()
        return props

    # -- input --------------------------------------------------------------

    def click(self, window, x, y):
        """Left click at client coordinates of `window`."""
        self.tool("xdotool", "mousemove", "--window", str(window), str(x), str(y), "click", "1")

    def park_pointer(self):
        """Moves the pointer to the screen's corner, off every window, so nothing is hovered."""
        self.tool("xdotool", "mousemove", "0", "0")

    def key(self, *keys):
        for key in keys:
            self.tool("xdotool", "key", key)

    # -- pictures -----------------------------------------------------------

    def screenshot(self, window):
        """The window's client area as an Image."""
        ppm = procs.run(["import", "-window", str(window), "-depth", "8", "ppm:-"], timeout=20,
                        env=self.env)
        if ppm.returncode != 0:
            raise RuntimeError("import failed: " + ppm.stderr.decode(errors="replace"))
        return Image.from_ppm(ppm.stdout)


class XDisplay(XServer):
    """Xvfb on the first free display number, at 96 dpi."""

    def __init__(self, width=1024, height=768):
        read_end, write_end = os.pipe()
        self.server = procs.start(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-dpi", "96", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=procs.subprocess.DEVNULL,
            stderr=procs.subprocess.DEVNULL)
        os.close(write_end)
        try:
            name = read_display_name(read_end)
        except BaseException:
            procs.stop(self.server)
            raise
        finally:
            os.close(read_end)
        super().__init__(name)

    def close(self):
        procs.stop(self.server)
