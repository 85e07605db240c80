"""Debian's Chromium, headless, at a phone's size (360x740, touch), driven
through its chromedriver: for the page's tests and its benchmark."""

import shutil
import sys

try:
    from selenium import webdriver
except ImportError:  # another Python than Debian's, which has python3-selenium
    sys.path.append("/usr/lib/python3/dist-packages")
    from selenium import webdriver
from selenium.webdriver.chrome.service import Service

PHONE = {"width": 360, "height": 740, "pixelRatio": 3.0, "touch": True}


def phone_browser(profile):
    """A new browser with the profile folder `profile` (fresh for each)."""
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    # As root, and with nothing of its own going to the network.
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 f"--user-data-dir={profile}", "--lang=zh-CN"):
        options.add_argument(flag)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": PHONE,
        "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 "
                     "(KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
