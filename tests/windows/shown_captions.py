"""The key captions a comc.exe under Wine shows, and the per-user caption
file it reads when none lies beside it (%APPDATA%\\comc\\comc.ini)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from source_facts import KEY_COUNT  # noqa: E402
from wine_fixture import panel_driver as _panel_driver  # noqa: E402
from wine_session import stop  # noqa: E402


def panel_driver(session, source, root):
    """The test driver, looking for the panel by its window caption (read
    from the source tree this file is in; `source` is that tree)."""
    del source
    return _panel_driver(session, root)


def user_caption_file(session):
    """The Unix path of the session user's %APPDATA%\\comc\\comc.ini."""
    _, out, _ = session.run(["cmd", "/c", "echo", "%APPDATA%"], timeout=60)
    _, unix, _ = session.run(["winepath", "-u", out.strip()], timeout=60)
    return os.path.join(unix.strip(), "comc", "comc.ini")


def write_caption_file(path, captions):
    """Section [KEY] naming `captions` ({key: caption}), in the ANSI code page
    of a Chinese system, which every reader takes."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    lines = ["[KEY]"] + [f"KEY{key}={text}" for key, text in captions.items()]
    with open(path, "wb") as f:
        f.write("\r\n".join(lines).encode("gbk"))


def key_captions(session, driver, exe, cwd):
    """Starts `exe` in `cwd`, reads the captions of its keys ({key: caption})
    and closes it; fails unless it shows all its keys and ends cleanly."""
    proc = session.start(exe, cwd=cwd)
    try:
        _, children = driver.window(timeout_ms=30000)
        keys = [c for c in children if c["class"] != "Static"][5:]
        if len(keys) != KEY_COUNT:
            raise AssertionError(f"{len(keys)} keys shown, not {KEY_COUNT}")
        driver.close()
        code = proc.wait(timeout=30)
        if code != 0:
            raise AssertionError(f"{exe} ended with {code}")
        return {key: control["text"] for key, control in enumerate(keys)}
    finally:
        stop(proc)
        session.children.remove(proc)
