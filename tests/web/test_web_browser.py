#!/usr/bin/env python3
"""The page in a real browser: Debian's Chromium, headless, at a phone's size
(360x740, touch), driven through its chromedriver, against comcd on a
pseudo-terminal whose far end answers.

    test_web_browser.py --comcd COMCD --unit COMC_UNIT [--screenshot PNG]
"""

import argparse
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from web_daemon import WAIT, Daemon, Line  # noqa: E402

from phone_browser import PHONE, phone_browser  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

COMCD = UNIT = SCREENSHOT = None  # set from the command line


class BrowserTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="comcd-browser-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.line = Line(UNIT, self.dir)
        self.addCleanup(self.line.unplug)
        self.browser = phone_browser(os.path.join(self.dir, "profile"))
        self.addCleanup(self.browser.quit)

    def wait_for(self, condition, what):
        return WebDriverWait(self.browser, WAIT).until(condition, what)

    def text_of(self, element_id):
        return self.browser.find_element(By.ID, element_id).text

    def key(self, caption):
        return self.browser.find_element(
            By.XPATH, f"//section[contains(@class,'block')]/button[normalize-space()='{caption}']")

    def wait_text(self, element_id, text):
        self.wait_for(expected_conditions.text_to_be_present_in_element((By.ID, element_id), text),
                      f"#{element_id} to read {text!r} (it reads {self.text_of(element_id)!r})")

    def open_page(self, daemon):
        self.browser.get(f"{daemon.origin}/?token={daemon.token}")
        self.wait_for(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".block .key")) == 34,
                      "the 34 keys")
        self.wait_text("availability", "遥控器在线")

    def test_a_phone_taps_keys_in_both_modes_sees_the_unit_go_and_come_and_stays_logged_in(self):
        unit = self.line.plug("--burst", "2")
        daemon = Daemon(COMCD, self.dir, self.line, "--name", "客厅电视")
        self.addCleanup(daemon.stop)
        self.open_page(daemon)
        self.assertEqual(self.browser.current_url, f"{daemon.origin}/", "the token left the address")
        self.assertEqual(self.browser.title, "客厅电视", "the unit's name")
        self.assertEqual(self.text_of("unit"), "客厅电视")

        # The panel's three blocks of keys, four a row, and nothing wider than the phone.
        blocks = [len(self.browser.find_elements(By.CSS_SELECTOR, f"#block{b} .key"))
                  for b in range(3)]
        self.assertEqual(blocks, [16, 16, 2])
        width = self.browser.execute_script("return document.documentElement.scrollWidth")
        self.assertLessEqual(width, PHONE["width"])
        for key in self.browser.find_elements(By.CSS_SELECTOR, ".key"):
            self.assertGreaterEqual(key.size["height"], 44, "a key large enough for a finger")
            self.assertLessEqual(key.location["x"] + key.size["width"], PHONE["width"])

        self.key("频道-").click()
        self.assertEqual(unit.wait_received(1), [0x45])
        self.wait_text("reply", "返回值:46")
        self.wait_text("outcome", "已发送 频道-")
        if SCREENSHOT:  # the page as docs/ shows it
            self.browser.save_screenshot(SCREENSHOT)

        # Learning asks first; cancelling keeps send-code.
        self.browser.find_element(By.CSS_SELECTOR, "#mode [data-mode=learn]").click()
        dialog = self.browser.find_element(By.ID, "confirm-learn")
        self.assertTrue(dialog.is_displayed())
        self.browser.find_element(By.ID, "learn-no").click()
        self.key("KEY_POWER").click()
        self.assertEqual(unit.wait_received(2), [0x45, 0x40])
        self.browser.find_element(By.CSS_SELECTOR, "#mode [data-mode=learn]").click()
        self.browser.find_element(By.ID, "learn-yes").click()
        self.assertEqual(self.browser.find_element(By.CSS_SELECTOR, "#mode [data-mode=learn]")
                         .get_attribute("aria-checked"), "true")
        self.key("KEY_POWER").click()
        self.assertEqual(unit.wait_received(3), [0x45, 0x40, 0x00])
        self.wait_text("reply", "返回值:01")

        # The unit goes away and comes back: the page says so as it happens.
        self.line.unplug()
        self.wait_text("availability", "遥控器离线")
        self.assertFalse(self.key("频道-").is_enabled())
        again = self.line.plug()
        self.wait_text("availability", "遥控器在线")

        # Reloaded without the token in the address: still logged in, by the cookie.
        self.browser.get(f"{daemon.origin}/")
        self.wait_for(lambda b: len(b.find_elements(By.CSS_SELECTOR, ".block .key")) == 34,
                      "the 34 keys after a reload")
        self.wait_text("availability", "遥控器在线")
        self.key("频道+").click()
        self.assertEqual(again.wait_received(1), [0x44], "send-code again after the reload")
        self.wait_text("reply", "返回值:44")

    def macro(self, name):
        return self.browser.find_element(By.CSS_SELECTOR, f'#macros button[data-macro="{name}"]')

    def test_a_phone_taps_a_macro_and_sees_its_keys_go_out_in_order_and_its_result(self):
        unit = self.line.plug()
        daemon = Daemon(COMCD, self.dir, self.line)
        self.addCleanup(daemon.stop)
        self.open_page(daemon)
        buttons = self.browser.find_elements(By.CSS_SELECTOR, "#macros .key")
        self.assertEqual([b.get_attribute("data-macro") for b in buttons],
                         ["看电视", "静音", "typo", "long"], "a button per macro, in the file's order")
        self.assertLessEqual(self.browser.execute_script(
            "return document.documentElement.scrollWidth"), PHONE["width"])
        for button in buttons:
            self.assertGreaterEqual(button.size["height"], 44, "large enough for a finger")
            self.assertLessEqual(button.location["x"] + button.size["width"], PHONE["width"])

        self.macro("看电视").click()
        self.assertEqual(unit.wait_received(4), [0x40, 0x44, 0x45, 0x45])
        self.wait_text("macro-outcome", "宏 看电视 已完成")

        # A refused one says why when tapped, and sends nothing.
        self.assertIn("不可用", self.macro("typo").text)
        self.macro("typo").click()
        self.wait_text("macro-outcome", "宏 typo 未完成")
        self.assertIn('no key or macro is named "频道"', self.text_of("macro-outcome"))
        self.assertEqual(unit.received(), [0x40, 0x44, 0x45, 0x45])

    def test_a_key_sent_elsewhere_shows_on_the_page(self):
        unit = self.line.plug()
        daemon = Daemon(COMCD, self.dir, self.line)
        self.addCleanup(daemon.stop)
        self.open_page(daemon)
        self.assertEqual(daemon.request("POST", "/api/send/33")[0], 200)
        self.assertEqual(unit.wait_received(1), [0x61])
        self.wait_text("outcome", "已发送 静音")
        self.wait_text("reply", "返回值:61")

    def test_without_the_token_the_page_says_how_to_log_in_and_holds_no_keys(self):
        self.line.plug()
        daemon = Daemon(COMCD, self.dir, self.line)
        self.addCleanup(daemon.stop)
        self.browser.get(f"{daemon.origin}/")
        self.assertIn("需要令牌", self.browser.find_element(By.TAG_NAME, "h1").text)
        self.browser.get(f"{daemon.origin}/?token={'x' * len(daemon.token)}")
        self.assertIn("需要令牌", self.browser.find_element(By.TAG_NAME, "h1").text)
        self.assertEqual(self.browser.get_cookies(), [])


def main():
    global COMCD, UNIT, SCREENSHOT
    parser = argparse.ArgumentParser()
    parser.add_argument("--comcd", required=True)
    parser.add_argument("--unit", required=True)
    parser.add_argument("--screenshot")
    args, rest = parser.parse_known_args()
    COMCD, UNIT, SCREENSHOT = args.comcd, args.unit, args.screenshot
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
