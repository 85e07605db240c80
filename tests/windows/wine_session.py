"""A private Wine world for the tests: an X server (Xvfb), a fresh 64-bit
Wine prefix and its server, and every process started in it.

Nothing outlives the session: each child runs in its own process group and is
killed by the kernel if the test process dies first; close() ends the Wine
programs through their server, then the server and Xvfb themselves.
"""

import os
import shutil
import subprocess
import sys
import tempfile

WINE64 = "/usr/lib/wine/wine64"
# Debian's Wine has no preloader to hold its fixed addresses before the process
# lays out its memory. The loader is linked at 0x7d000000 and the kernel puts
# its heap anywhere in the gigabyte above that, so now and then the heap covers
# the shared user data page (0x7ffe0000) and the program dies before it starts
# ("failed to map the shared user data", exit 1). An unrandomised layout keeps
# the heap just above the loader, every time.
START_WINE = ["setarch", "--addr-no-randomize", WINE64]
WINESERVER = "/usr/lib/wine/wineserver"

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from procs import die_with_parent, stop, wait_until  # noqa: E402,F401 (the tests take them from here)
from xdisplay import read_display_name  # noqa: E402


class WineSession:
    """Xvfb, a new prefix under `workdir` and a wineserver we own.

    Wine's standard error goes to a log file in `workdir`, never to a pipe:
    Wine's helper processes inherit it and would keep a pipe open.
    """

    def __init__(self, workdir, lang="zh_CN.UTF-8"):
        """`lang` picks the system locale and with it the ANSI code page:
        zh_CN gives a Simplified Chinese system's (936), en_US a Western one (1252)."""
        self.workdir = workdir
        self.children = []
        self.log_path = os.path.join(workdir, "wine.log")
        self.log = open(self.log_path, "ab")
        self.prefix = tempfile.mkdtemp(prefix="prefix-", dir=workdir)
        self.xvfb = None
        self.server = None
        try:
            self.display = self._start_xvfb()
            self.env = dict(
                os.environ,
                DISPLAY=self.display,
                WINEPREFIX=self.prefix,
                # No Mono or Gecko to install, and no shortcut made in the
                # prefix copied to the host's menus and icons.
                WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=",
                WINEDEBUG=os.environ.get("COMC_WINEDEBUG", "-all,err+all"),
                LANG=lang,
                LC_ALL=lang,
            )
            self.env.pop("XAUTHORITY", None)
            self.env.pop("WINELOADER", None)
            self.env.pop("WINESERVER", None)
            self._start_server()
            self.run(["wineboot", "-i"], timeout=180)
        except BaseException:
            self.close()
            raise

    # -- the pieces ---------------------------------------------------------

    def _spawn(self, args, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("stdout", self.log)
        kwargs.setdefault("stderr", self.log)
        proc = subprocess.Popen(args, start_new_session=True, preexec_fn=die_with_parent,
                                **kwargs)
        self.children.append(proc)
        return proc

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            self.xvfb = self._spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                 "-dpi", "96", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), env=dict(os.environ))
            os.close(write_end)
            write_end = None
            return read_display_name(read_end)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_server(self):
        """A wineserver in the foreground, as our child, so it dies with us."""
        self.server = self._spawn([WINESERVER, "--foreground", "--persistent"], env=self.env)
        wait_until(lambda: self.server.poll() is not None or os.path.exists(self._socket()), 20,
                   "the wineserver to start")
        if self.server.poll() is not None:
            raise RuntimeError("wineserver exited at start")

    def _server_dir(self):
        """The server's directory: named after the prefix's device and inode,
        under a temporary directory whose name Debian's Wine keeps in the prefix."""
        info = os.stat(self.prefix)
        try:
            with open(os.path.join(self.prefix, "wineserver")) as f:
                base = os.path.join(tempfile.gettempdir(), f.read().strip())
        except OSError:
            base = f"/tmp/.wine-{os.getuid()}"
        return os.path.join(base, f"server-{info.st_dev:x}-{info.st_ino:x}")

    def _socket(self):
        return os.path.join(self._server_dir(), "socket")

    def _stop_server(self):
        if self.server is None:
            return
        subprocess.run([WINESERVER, "-k"], env=self.env, stdout=self.log, stderr=self.log,
                       stdin=subprocess.DEVNULL, timeout=30, check=False)
        try:
            self.server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            pass
        stop(self.server)
        self.server = None

    def restart_server(self):
        """Ends every Wine process and starts the server afresh; the next
        program sees the registry's port mapping in its device links."""
        self._stop_server()
        self._start_server()

    # -- running Wine programs ----------------------------------------------

    def start(self, program, *args, cwd=None, stdout=None, stderr=None):
        """Starts a Windows program (or Wine tool) without waiting for it."""
        return self._spawn([*START_WINE, program, *args], env=self.env, cwd=cwd or self.workdir,
                           stdout=stdout if stdout is not None else self.log,
                           stderr=stderr if stderr is not None else self.log)

    def run(self, args, timeout, cwd=None, encoding="utf-8"):
        """Runs a Windows program to its end; returns (exit code, standard
        output, standard error), decoded from `encoding` (bytes when it is
        None). What it wrote to standard error also goes to the log."""
        with tempfile.TemporaryFile(dir=self.workdir) as out, \
                tempfile.TemporaryFile(dir=self.workdir) as err:
            proc = self.start(args[0], *args[1:], cwd=cwd, stdout=out, stderr=err)
            try:
                code = proc.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                stop(proc)
                raise AssertionError(f"{args[0]} did not finish within {timeout} s")
            finally:
                self.children.remove(proc)
                err.seek(0)
                errors = err.read()
                self.log.write(errors)
                self.log.flush()
            out.seek(0)
            output = out.read()
            if encoding is None:
                return code, output, errors
            return code, output.decode(encoding, "replace"), errors.decode(encoding, "replace")

    def import_registry(self, name, keys):
        """Writes `keys` ({key path: {value name: value as .reg text}}) with
        regedit, then restarts the server: programs started after this see
        the new values."""
        reg = os.path.join(self.workdir, f"{name}.reg")
        with open(reg, "w", encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n")
            for key, values in keys.items():
                f.write(f"[{key}]\r\n")
                for value_name, value in values.items():
                    f.write(f'"{value_name}"={value}\r\n')
                f.write("\r\n")
        code, _, errors = self.run(["regedit", "/S", reg], timeout=60)
        if code != 0:
            raise RuntimeError(f"regedit failed with {code}: {errors}")
        self.restart_server()

    def set_ports(self, ports):
        """Maps COM port names to Unix devices (HKLM\\Software\\Wine\\Ports);
        the next program sees them in its device links."""
        self.import_registry("ports", {r"HKEY_LOCAL_MACHINE\Software\Wine\Ports": {
            name: f'"{device}"' for name, device in ports.items()}})

    def close(self):
        """Ends everything the session started and removes the prefix."""
        server_dir = None
        try:
            server_dir = self._server_dir()
            self._stop_server()
        except Exception:
            pass
        for proc in reversed(self.children):
            stop(proc)
        self.children.clear()
        self.xvfb = None
        self.log.close()
        shutil.rmtree(self.prefix, ignore_errors=True)
        if server_dir is not None:
            shutil.rmtree(server_dir, ignore_errors=True)
            parent = os.path.dirname(server_dir)
            if os.path.basename(parent).startswith("wine-"):
                try:
                    os.rmdir(parent)
                except OSError:
                    pass
