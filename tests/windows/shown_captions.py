"""The key captions a comc.exe under Wine shows, and the per-user caption
file it reads when none lies beside it (%APPDATA%\\comc\\comc.ini)."""

import os
import re

from driver_client import Driver
from wine_session import stop

KEY_COUNT = 34


def panel_driver(session, source, root):
    """The test driver, looking for the panel by its window caption."""
    with open(os.path.join(source, "comc", "form1_text.h"), encoding="utf-8") as f:
        caption = re.search(r'Caption = "([^"]*)"', f.read()).group(1)
    return Driver(session, os.path.join(root, "build-win32-driver", "comc-driver.exe"), caption)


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
