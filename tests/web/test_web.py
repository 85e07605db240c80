#!/usr/bin/env python3
"""comcd's web page and API without a browser: the token, the origin check,
the limits and the errors, and the event stream fed by every front end
(irsend over lircd's socket, MQTT through a real mosquitto) while idle
streams stay open.

    test_web.py --comcd COMCD --unit COMC_UNIT
"""

import argparse
import os
import re
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from web_daemon import WAIT, Daemon, EventStream, Line, free_tcp_port  # noqa: E402

import procs  # noqa: E402  (tests/e2e, put on the path by web_daemon)

COMCD = UNIT = None  # set from the command line
IRSEND = shutil.which("irsend")


class WebTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="comcd-web-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.line = Line(UNIT, self.dir)
        self.addCleanup(self.line.unplug)

    def daemon(self, *options, **kwargs):
        daemon = Daemon(COMCD, self.dir, self.line, *options, **kwargs)
        self.addCleanup(daemon.stop)
        return daemon

    def stream(self, daemon, **kwargs):
        stream = EventStream(daemon, **kwargs)
        self.addCleanup(stream.close)
        return stream

    # -- the token --------------------------------------------------------------

    def test_the_token_file_is_made_private_once_and_its_address_logged_once(self):
        unit = self.line.plug()
        token_file = os.path.join(self.dir, "state", "http-token")
        daemon = self.daemon(token_file=token_file)
        mode = stat.S_IMODE(os.stat(token_file).st_mode)
        self.assertEqual(mode, 0o600)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(token_file)).st_mode), 0o700)
        self.assertRegex(daemon.token, r"^[A-Za-z0-9_-]{32}$")
        address = f"http://127.0.0.1:{daemon.port}/?token={daemon.token}"
        self.assertEqual(daemon.log().count(address), 1, daemon.log())
        self.assertEqual(scan_logged_qr(daemon.log(), self.dir), address)
        daemon.stop()
        again = self.daemon(token_file=token_file)
        self.assertEqual(again.token, daemon.token, "the token is kept across starts")
        self.assertNotIn(daemon.token, again.log(), "only its making says the token")
        self.assertNotIn("scan it", again.log())
        self.assertEqual(again.request("POST", "/api/send/5")[0], 200)
        self.assertEqual(unit.wait_received(1), [0x45])

    def test_a_short_or_foreign_token_file_stops_the_start(self):
        self.line.plug()
        for content, said in (("short\n", "shorter than 16"), ("a" * 20 + " b\n", "may hold only")):
            with self.subTest(content=content):
                path = os.path.join(self.dir, "bad-token")
                with open(path, "w") as f:
                    f.write(content)
                caption_file = os.path.join(self.dir, "comc.ini")
                with open(caption_file, "w") as f:
                    f.write(f"[PORT]\nCOM1={self.line.link}\n")
                result = procs.run([COMCD, "--caption-file", caption_file,
                                    "--no-socket", "--http", f"127.0.0.1:{free_tcp_port()}",
                                    "--http-token-file", path], timeout=WAIT)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(said, result.stderr.decode())

    def test_without_the_right_token_401_and_nothing_is_sent(self):
        unit = self.line.plug()
        daemon = self.daemon()
        wrong = "x" * len(daemon.token)
        cases = [
            ("GET", "/api/keys", {}),
            ("GET", "/api/keys", {"Authorization": f"Bearer {wrong}"}),
            ("GET", "/api/keys", {"Authorization": f"Basic {daemon.token}"}),
            ("GET", "/api/keys", {"Cookie": f"comcd_token={wrong}"}),
            ("POST", "/api/send/5", {}),
            ("POST", "/api/send/5", {"Cookie": f"comcd_token={daemon.token[:-1]}"}),
            ("POST", "/api/macro/long", {}),
            ("POST", "/api/macro/long", {"Authorization": f"Basic {daemon.token}"}),
            ("GET", "/api/events", {}),
            ("GET", "/", {}),
            ("GET", "/app.js", {}),
            ("GET", f"/?token={wrong}", {}),
        ]
        for method, path, headers in cases:
            with self.subTest(method=method, path=path, headers=headers):
                status, got, _ = daemon.request(method, path, headers=headers, bearer=False)
                self.assertEqual(status, 401)
                self.assertIn("Bearer", got.get("www-authenticate", ""))
        self.assertEqual(daemon.request("GET", "/api/keys")[0], 200)
        self.assertEqual(unit.received(), [])

    def test_only_a_bearer_header_takes_the_cookies_place(self):
        unit = self.line.plug()
        daemon = self.daemon()
        cookie = f"comcd_token={daemon.token}"
        cases = [  # the Authorization header beside the right cookie, the status
            (f"Basic {daemon.token}", 200),  # a proxy's own credentials: the cookie counts
            ("Digest username=x", 200),
            (f"bearer {daemon.token}", 200),
            ("Bearer " + "w" * 32, 401),  # a bearer token is the one that counts
        ]
        for authorization, wanted in cases:
            with self.subTest(authorization=authorization):
                status, _, _ = daemon.request("GET", "/api/keys", bearer=False,
                                              headers={"Cookie": cookie,
                                                       "Authorization": authorization})
                self.assertEqual(status, wanted)
        # With the cookie in charge, a change still has to come from the page.
        basic = {"Cookie": cookie, "Authorization": "Basic x"}
        self.assertEqual(daemon.request("POST", "/api/send/4", bearer=False, headers=basic)[0],
                         403)
        self.assertEqual(daemon.request("POST", "/api/send/4", bearer=False,
                                        headers={**basic, "Origin": daemon.origin})[0], 200)
        self.assertEqual(unit.wait_received(1), [0x44])

    def test_the_token_in_the_address_logs_the_browser_in_with_a_strict_cookie(self):
        self.line.plug()
        daemon = self.daemon()
        status, headers, _ = daemon.request("GET", f"/?token={daemon.token}", bearer=False)
        self.assertEqual((status, headers["location"]), (303, "/"))
        cookie = headers["set-cookie"]
        self.assertTrue(cookie.startswith(f"comcd_token={daemon.token};"), cookie)
        for attribute in ("HttpOnly", "SameSite=Strict", "Path=/"):
            self.assertIn(attribute, cookie)
        self.assertGreaterEqual(int(re.search(r"Max-Age=(\d+)", cookie).group(1)), 30 * 86400)
        status, headers, body = daemon.request("GET", "/", bearer=False,
                                               headers={"Cookie": cookie.split(";")[0]})
        self.assertEqual(status, 200)
        self.assertIn(b"/app.js", body)
        csp = headers["content-security-policy"]
        for rule in ("default-src 'none'", "script-src 'self'", "frame-ancestors 'none'"):
            self.assertIn(rule, csp)
        self.assertNotIn("unsafe-inline", csp)
        self.assertEqual(headers["x-frame-options"], "DENY")
        self.assertEqual(headers["referrer-policy"], "no-referrer")

    def test_wrong_tokens_are_limited_per_address_and_logged_briefly(self):
        self.line.plug()
        daemon = self.daemon()
        for _ in range(10):
            self.assertEqual(daemon.request("GET", "/api/keys", bearer=False,
                                            headers={"Authorization": "Bearer " + "y" * 32})[0],
                             401)
        status, headers, _ = daemon.request("GET", "/api/keys")
        self.assertEqual(status, 429, "the right token too, until the minute is over")
        self.assertEqual(headers["retry-after"], "60")
        for _ in range(20):
            daemon.request("GET", "/api/keys", bearer=False,
                           headers={"Authorization": "Bearer " + "z" * 32})
        self.assertEqual(daemon.log().count("wrong token"), 2, daemon.log())

    # -- changes from elsewhere ---------------------------------------------------

    def test_cookie_changes_must_come_from_the_page_itself(self):
        unit = self.line.plug()
        daemon = self.daemon()
        cookie = {"Cookie": f"comcd_token={daemon.token}"}
        own = daemon.origin
        cases = [  # headers beyond the cookie, status, whether the key goes out
            ({"Origin": "http://evil.example"}, 403, False),
            ({"Origin": "null"}, 403, False),
            ({"Sec-Fetch-Site": "cross-site", "Origin": own}, 403, False),
            ({"Sec-Fetch-Site": "same-site"}, 403, False),
            ({}, 403, False),
            ({"Origin": own}, 200, True),
            ({"Origin": own.replace("http:", "https:")}, 200, True),  # behind an HTTPS proxy
            ({"Origin": own + ".evil.example"}, 403, False),
            ({"Sec-Fetch-Site": "same-origin", "Origin": own}, 200, True),
        ]
        sent = 0
        for extra, wanted, goes in cases:
            with self.subTest(headers=extra):
                status, body = daemon.json("POST", "/api/send/4", bearer=False,
                                           headers={**cookie, **extra})
                self.assertEqual(status, wanted, body)
                sent += goes
        # A script's bearer token is no browser's ambient credential.
        status, _ = daemon.json("POST", "/api/send/4", headers={"Origin": "http://evil.example"})
        self.assertEqual(status, 200)
        self.assertEqual(unit.wait_received(sent + 1), [0x44] * (sent + 1))
        # A macro is a change like a key.
        macro = "/api/macro/%E7%9C%8B%E7%94%B5%E8%A7%86"
        status, body = daemon.json("POST", macro, bearer=False,
                                   headers={**cookie, "Origin": "http://evil.example"})
        self.assertEqual(status, 403, body)
        status, body = daemon.json("POST", macro, bearer=False, headers={**cookie, "Origin": own})
        self.assertEqual((status, body), (200, {"macro": "看电视", "done": True}))
        self.assertEqual(unit.wait_received(sent + 5)[sent + 1:], [0x40, 0x44, 0x45, 0x45],
                         "the refused one sent nothing")

    # -- the API's answers ----------------------------------------------------------

    def test_keys_lists_every_key_in_its_block_with_its_caption_and_names(self):
        self.line.plug()
        daemon = self.daemon("--name", "客厅电视")
        status, keys = daemon.json("GET", "/api/keys")
        self.assertEqual(status, 200)
        self.assertEqual(len(keys["keys"]), 34)
        self.assertEqual(keys["keys"][5], {"key": 5, "caption": "频道-", "name": "KEY_CHANNELDOWN",
                                           "linux": "KEY_CHANNELDOWN", "block": 0})
        self.assertEqual(daemon.json("POST", "/api/send/KEY_CHANNELDOWN")[1]["key"], 5)
        self.assertEqual(keys["keys"][1]["caption"], "1")
        self.assertEqual([k["block"] for k in keys["keys"]], [0] * 16 + [1] * 16 + [2] * 2)
        self.assertEqual((keys["available"], keys["modes"]), (True, ["send", "learn"]))
        self.assertEqual([m["name"] for m in keys["macros"]], ["看电视", "静音", "typo", "long"],
                         "the caption file's macros in its order")
        self.assertEqual((keys["macros"][0], keys["macros"][3]),
                         ({"name": "看电视", "error": ""}, {"name": "long", "error": ""}))
        self.assertRegex(keys["macros"][1]["error"], r'comc\.ini:\d+: 静音: a key is named "静音"')
        self.assertRegex(keys["macros"][2]["error"],
                         r'comc\.ini:\d+: typo: step 2: no key or macro is named "频道"')
        self.assertEqual(keys["unit"], "客厅电视", "the unit's --name")

    def test_a_press_answers_with_the_units_reply_in_either_mode(self):
        unit = self.line.plug("--burst", "2")
        daemon = self.daemon()
        cases = [("/api/send/5", 0x45, "send", 5), ("/api/learn/KEY_POWER", 0x00, "learn", 0),
                 ("/api/send/%E9%9D%99%E9%9F%B3", 0x61, "send", 33), ("/api/learn/KEY16", 0x10,
                                                                       "learn", 16)]
        for path, byte, mode, key in cases:
            with self.subTest(path=path):
                status, body = daemon.json("POST", path, body="{}",
                                           headers={"Content-Type": "application/json"})
                self.assertEqual(status, 200, body)
                self.assertEqual(body["reply"], f"{byte:02X} {byte + 1:02X}")
                self.assertEqual((body["mode"], body["key"], body["sent"]), (mode, key, True))
        self.assertEqual(unit.wait_received(4), [0x45, 0x00, 0x61, 0x10])

    def test_a_macro_runs_on_the_units_queue_and_answers_once_it_has_run(self):
        unit = self.line.plug()
        daemon = self.daemon()
        events = self.stream(daemon)
        self.assertEqual(events.next()[0], "availability")
        cases = [  # the path, the body and its type
            ("/api/macro/%E7%9C%8B%E7%94%B5%E8%A7%86", None, {}),
            ("/api/macro/%e7%9c%8b%e7%94%b5%e8%a7%86", "{}", {"Content-Type": "application/json"}),
        ]
        for n, (path, body, headers) in enumerate(cases, 1):
            with self.subTest(path=path):
                status, got = daemon.json("POST", path, body=body, headers=headers)
                self.assertEqual((status, got), (200, {"macro": "看电视", "done": True}))
                # Answered once the whole macro is out: every byte is at the unit.
                self.assertEqual(unit.wait_received(4 * n)[4 * (n - 1):], [0x40, 0x44, 0x45, 0x45])
                # Its keys reach the page's events like anyone's, in order.
                told = [events.next_of("key")["keys"][0] for _ in range(4)]
                self.assertEqual([k["key"] for k in told], [0, 4, 5, 5])
                self.assertEqual(told[1], {"key": 4, "mode": "send", "caption": "频道+"})

    @unittest.skipUnless(IRSEND, "irsend")
    def test_a_macro_cancelled_or_cut_by_a_lost_port_says_so(self):
        unit = self.line.plug()
        socket_path = os.path.join(self.dir, "lircd")
        daemon = self.daemon(socket_path=socket_path)
        for ending, wanted, words in (("cancel", 409, "cancelled"), ("unplug", 503, "lost COM1")):
            with self.subTest(ending=ending):
                before = len(unit.received())
                answer = {}
                runner = threading.Thread(
                    target=lambda: answer.update(zip(("status", "body"),
                                                     daemon.json("POST", "/api/macro/long"))))
                runner.start()
                self.assertEqual(unit.wait_received(before + 1)[before:], [0x41],
                                 "the macro is in its wait")
                if ending == "cancel":
                    result = procs.run([IRSEND, "-d", socket_path, "SEND_STOP", "comc-macros",
                                        "long"], timeout=WAIT)
                    self.assertEqual(result.returncode, 0, result.stderr)
                else:
                    self.line.unplug()
                runner.join(WAIT)
                self.assertFalse(runner.is_alive(), "answered at once, not after the wait")
                self.assertEqual(answer["status"], wanted, answer)
                self.assertEqual((answer["body"]["macro"], answer["body"]["done"]), ("long", False))
                self.assertIn(words, answer["body"]["error"])
        self.assertNotIn(0x42, unit.received(), "the step after the wait never went")

    def test_bad_requests_get_a_clear_4xx_and_send_nothing(self):
        unit = self.line.plug()
        daemon = self.daemon()
        json_type = {"Content-Type": "application/json"}
        cases = [  # method, path, body, headers, status, words in the error
            ("POST", "/api/send/34", None, {}, 404, "no key"),
            ("POST", "/api/send/KEY_NONE", None, {}, 404, "no key"),
            ("POST", "/api/teach/5", None, {}, 404, "no teach"),
            ("POST", "/api/send/", None, {}, 404, "needs a key"),
            ("POST", "/api/macro/evening", None, {}, 404, "no macro is named \"evening\""),
            ("POST", "/api/macro/", None, {}, 404, "needs a macro"),
            ("POST", "/api/macro/%E9%9D%99%E9%9F%B3", None, {}, 409, "macro 静音 is refused: "),
            ("POST", "/api/macro/TYPO", None, {}, 409, 'no key or macro is named "频道"'),
            ("GET", "/api/macro/long", None, {}, 405, "POST"),
            ("POST", "/api/macro/long", '{"wait": 5}', json_type, 400, "a macro takes none"),
            ("POST", "/api/macro/long", "{}", {"Content-Type": "text/plain"}, 415, "JSON"),
            ("GET", "/api/send/5", None, {}, 405, "POST"),
            ("POST", "/api/keys", None, {}, 405, "GET"),
            ("POST", "/api/send/5", "[1]", json_type, 400, "object"),
            ("POST", "/api/send/5", "{", json_type, 400, "object"),
            ("POST", "/api/send/5", '{"wait": -1}', json_type, 400, "wait"),
            ("POST", "/api/send/5", '{"wait": 10001}', json_type, 400, "wait"),
            ("POST", "/api/send/5", '{"mode": "learn"}', json_type, 400, "unknown member"),
            ("POST", "/api/send/5", "{}", {"Content-Type": "text/plain"}, 415, "JSON"),
            ("POST", "/api/send/5", "{" + " " * 2000 + "}", json_type, 413, "longer than"),
            ("GET", "/etc/passwd", None, {}, 404, "nothing at"),
            ("GET", "/../comc.ini", None, {}, 404, "nothing at"),
        ]
        for method, path, body, headers, wanted, words in cases:
            with self.subTest(method=method, path=path, body=body):
                status, got = daemon.json(method, path, body=body, headers=headers)
                self.assertEqual(status, wanted, got)
                self.assertIn(words, got["error"])
        self.assertEqual(daemon.request("POST", "/api/send/1")[0], 200)
        self.assertEqual(unit.wait_received(1), [0x41], "none of the bad requests sent a byte")

    def test_oversized_or_broken_requests_are_answered_and_closed(self):
        self.line.plug()
        daemon = self.daemon()
        cases = [
            (b"GET /api/keys HTTP/1.1\r\nX: " + b"a" * 9000 + b"\r\n\r\n", 431),
            (b"GET /api/keys HTTP/1.1\r\n" + b"".join(b"X%d: 1\r\n" % i for i in range(80)) +
             b"\r\n", 431),
            (b"POST /api/send/5 HTTP/1.1\r\nContent-Length: 999999\r\n\r\n", 413),
            (b"\x16\x03\x01 not http\r\n\r\n", 400),
        ]
        for raw, wanted in cases:
            with self.subTest(raw=raw[:40]):
                with socket.create_connection(("127.0.0.1", daemon.port), timeout=WAIT) as s:
                    s.sendall(raw)
                    reply = b""
                    while chunk := s.recv(65536):
                        reply += chunk
                self.assertTrue(reply.startswith(b"HTTP/1.1 %d " % wanted), reply[:80])

    # -- events from every front end ------------------------------------------------

    @unittest.skipUnless(IRSEND and shutil.which("mosquitto"), "irsend and mosquitto")
    def test_events_tell_keys_from_irsend_mqtt_and_the_page_and_the_unit_coming_and_going(self):
        self.line.plug()
        broker_port = free_tcp_port()
        broker = procs.start(["mosquitto", "-p", str(broker_port)], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.addCleanup(procs.stop, broker)
        procs.wait_until(lambda: _connects(broker_port), WAIT, "mosquitto to listen")
        socket_path = os.path.join(self.dir, "lircd")
        # irsend's key waits for the unit's answer too, so no answer arrives late
        # into the next key's.
        daemon = self.daemon("--mqtt", f"127.0.0.1:{broker_port}", "--wait", "1000",
                             socket_path=socket_path)
        procs.wait_until(lambda: "MQTT: connected" in daemon.log(), WAIT, "comcd on the broker")
        events = self.stream(daemon)
        self.assertEqual(events.status, 200)
        self.assertEqual(events.next(), ("availability", {"available": True, "reason": ""}))

        result = procs.run([IRSEND, "-d", socket_path, "SEND_ONCE", "comc", "频道-"],
                           timeout=WAIT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(events.next_of("key"),
                         {"keys": [{"key": 5, "mode": "send", "caption": "频道-"}], "sent": True,
                          "reply": "45", "reason": ""})

        unit_id = re.sub(r"[^A-Za-z0-9_-]", "_", self.line.link.lstrip("/"))
        result = procs.run(["mosquitto_pub", "-p", str(broker_port), "-q", "1",
                            "-t", f"comc/{unit_id}/learn/4/press", "-m", "PRESS"], timeout=WAIT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(events.next_of("key"),
                         {"keys": [{"key": 4, "mode": "learn", "caption": "频道+"}], "sent": True,
                          "reply": "04", "reason": ""})

        daemon.request("POST", "/api/send/0")
        self.assertEqual(events.next_of("key")["keys"][0]["key"], 0)

        self.line.unplug()
        gone = events.next_of("availability")
        self.assertFalse(gone["available"])
        self.assertIn("COM1", gone["reason"])
        status, body = daemon.json("POST", "/api/send/1")
        self.assertEqual((status, body["sent"]), (503, False))
        refused = events.next_of("key")
        self.assertEqual((refused["sent"], refused["keys"][0]["key"]), (False, 1))
        self.line.plug()
        self.assertEqual(events.next_of("availability"), {"available": True, "reason": ""})

    def test_idle_event_streams_are_held_while_a_key_goes_through_at_once(self):
        unit = self.line.plug()
        daemon = self.daemon()
        streams = [self.stream(daemon) for _ in range(200)]
        self.assertEqual({s.status for s in streams}, {200})
        for s in streams:
            self.assertEqual(s.next()[0], "availability")
        status, body = daemon.json("POST", "/api/send/5", body='{"wait": 0}',
                                   headers={"Content-Type": "application/json"})
        self.assertEqual((status, body["sent"]), (200, True))
        self.assertEqual(unit.wait_received(1), [0x45])
        for s in streams:
            self.assertEqual(s.next_of("key")["keys"][0]["key"], 5)


    def test_connections_beyond_the_limit_get_503_and_the_rest_still_serve(self):
        unit = self.line.plug()
        daemon = self.daemon()
        streams = [self.stream(daemon) for _ in range(512)]
        self.assertEqual({s.status for s in streams}, {200})
        status, body = daemon.json("POST", "/api/send/5")
        self.assertEqual(status, 503)
        self.assertIn("512 connections", body["error"])
        # One that sends nothing is told and closed all the same.
        with socket.create_connection(("127.0.0.1", daemon.port), timeout=WAIT) as silent:
            reply = b""
            while chunk := silent.recv(65536):
                reply += chunk
        self.assertTrue(reply.startswith(b"HTTP/1.1 503 "), reply[:60])
        streams.pop().close()
        procs.wait_until(lambda: daemon.log().count("an event stream, closed by the client") >= 1,
                         WAIT, "comcd to see a stream go")
        self.assertEqual(daemon.request("POST", "/api/send/5")[0], 200)
        self.assertEqual(unit.wait_received(1), [0x45], "the refused press sent nothing")


def scan_logged_qr(log, folder):
    """The text of the QR code drawn in the log, as a phone's camera reads it
    (zbarimg, on the drawing made a picture: the drawn blocks light)."""
    lines = log.splitlines()
    start = next(i for i, line in enumerate(lines) if line.endswith("or scan it:")) + 1
    rows = []
    for line in lines[start:]:
        drawing = line[len("comcd: "):]
        if not drawing or set(drawing) - set("\u2588\u2580\u2584 "):
            break
        halves = {"\u2588": (0, 0), "\u2580": (0, 1), "\u2584": (1, 0), " ": (1, 1)}
        rows.append([halves[c][0] for c in drawing])
        rows.append([halves[c][1] for c in drawing])
    scale = 6
    picture = os.path.join(folder, "qr.pbm")
    with open(picture, "w") as f:
        f.write(f"P1\n{len(rows[0]) * scale} {len(rows) * scale}\n")
        for row in rows:
            line = " ".join(str(bit) for bit in row for _ in range(scale))
            f.write((line + "\n") * scale)
    result = procs.run([shutil.which("zbarimg") or "zbarimg", "--raw", "-q", picture],
                       timeout=WAIT)
    return result.stdout.decode().strip()


def _connects(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1).close()
        return True
    except OSError:
        return False


def main():
    global COMCD, UNIT
    parser = argparse.ArgumentParser()
    parser.add_argument("--comcd", required=True)
    parser.add_argument("--unit", required=True)
    args, rest = parser.parse_known_args()
    COMCD, UNIT = args.comcd, args.unit
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
