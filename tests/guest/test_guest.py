#!/usr/bin/env python3
"""The port layer, comc-send and the panel on the kernel's real serial drivers.

    test_guest.py --line-probe P --panel-probe P --send COMC_SEND --source DIR
                  --cache DIR [--artifacts DIR]

One QEMU guest on Debian's own kernel runs every test: a 16550 on ttyS1
(8250), QEMU's USB serial adapter on ttyUSB0 (ftdi_sio), and a CDC-ACM
gadget on ttyACM0 (cdc_acm), looped inside the guest to ttyGS0. The far ends
of ttyS1 and ttyUSB0 are sockets this process holds. The programs under test
are this build's own, run in the guest over a read-only share of /.
"""

import argparse
import glob
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import kernel  # noqa: E402
from guest import Guest  # noqa: E402

LINE_PROBE = PANEL_PROBE = SEND = SOURCE = CACHE = ARTIFACTS = None  # from the command line
GUEST = None

LOCK_DIR = "/run/lock"
CONFIG_HOME = "/tmp/comc-config"
CAPTION_FILE = CONFIG_HOME + "/comc/comc.ini"
# The gadget's strings, as the guest's /init gives them.
ACM_DESCRIPTION = "ACM loopback - comc tests"
USB_DESCRIPTION = "QEMU USB SERIAL - QEMU"
# Generous: a check that nothing hangs, not a measure of speed.
HANG_BOUND_S = 5.0
# Key 5 in "send code" mode.
KEY = 5
COMMAND = 0x45
REPLY = 0x5A
UNIT_SETTINGS = {"speed": "9600", "ispeed": "9600", "csize": "8", "parity": "none", "stop": "1",
                 "cread": "on", "crtscts": "off", "cooked": "none", "dtr": "off", "rts": "off",
                 "excl": "on"}


def source_constant(folder, name, value_pattern):
    """The value the source gives the constant `name` in any file of
    `folder`; None where the source has no such constant."""
    named = False
    for path in sorted(glob.glob(os.path.join(SOURCE, folder, "*.[hc]*"))):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        found = re.search(rf"\b{name}\s*=\s*{value_pattern}", text)
        if found:
            return found.group(1)
        named = named or re.search(rf"\b{name}\b", text) is not None
    if named:
        raise AssertionError(f"{folder}/: {name} has no value this test can read")
    return None


def panel_texts():
    """What the panel shows of a port whose device went away, and came back."""
    return (source_constant("comc", "PortLostText", r'"([^"]*)"'),
            source_constant("comc", "PortBackText", r'"([^"]*)"'))


def send_gone_status():
    found = source_constant("send", "ExitPortGone", r"(\d+)")
    return int(found) if found else None


# The guest mounts its own file systems over these, hiding the host's; a
# folder the guest needs under /tmp or /run is shown again in its own.
GUEST_OWN_DIRS = ("/tmp", "/run", "/dev", "/proc", "/sys")
SHOWN_AGAIN_DIRS = ("/tmp", "/run")


def folders_to_keep(paths):
    """The folders among `paths` the guest must show again: the outermost of
    those under its own /tmp and /run."""
    keep = []
    for path in sorted(os.path.abspath(p) for p in paths):
        top = path.split("/")[1]
        if "/" + top not in GUEST_OWN_DIRS:
            continue
        if "/" + top not in SHOWN_AGAIN_DIRS or path == "/" + top or path.startswith("/run/lock") \
                or any(c in path for c in " ,\t\n"):
            raise RuntimeError(f"{path}: the guest cannot see this folder of the host; "
                               "use a source and build folder elsewhere")
        if not any(path == k or path.startswith(k + "/") for k in keep):
            keep.append(path)
    return keep


def setUpModule():
    global GUEST
    keep = folders_to_keep(
        [os.path.dirname(LINE_PROBE), os.path.dirname(PANEL_PROBE), os.path.dirname(SEND),
         SOURCE, CACHE])
    tree = kernel.unpacked_kernel(CACHE)
    here = os.path.dirname(os.path.abspath(__file__))
    initramfs = kernel.initramfs(tree, os.path.join(here, "init"))
    os.makedirs(ARTIFACTS, exist_ok=True)
    GUEST = Guest(os.path.join(tree, "vmlinux"), initramfs, os.path.join(here, "agent.py"),
                  os.path.join(ARTIFACTS, "console.log"), keep)
    print(f"guest: booted to its agent in {GUEST.boot_seconds:.1f} s", file=sys.stderr)


def tearDownModule():
    if GUEST is not None:
        GUEST.stop()


# -- the far ends -----------------------------------------------------------------


class SocketEnd:
    """The far end of ttyS1 or ttyUSB0: a socket QEMU's chardev is joined to."""

    def __init__(self, channel):
        self.channel = channel

    def receive(self, count, timeout=15):
        return self.channel.read_bytes(count, timeout)

    def send(self, data):
        self.channel.send(data)

    def drain(self):
        self.channel.drain()


class GadgetEnd:
    """The far end of ttyACM0: the gadget's ttyGS0, held by the agent."""

    path = "/dev/ttyGS0"

    def receive(self, count, timeout=15):
        return bytes.fromhex(GUEST.ask("tty_read", path=self.path, count=count,
                                       timeout=timeout)["hex"])

    def send(self, data):
        GUEST.ask("tty_write", path=self.path, hex=data.hex())

    def drain(self):
        self.receive(65536, timeout=0.2)


def far_end(device):
    if device == "/dev/ttyACM0":
        return GadgetEnd()
    return SocketEnd(GUEST.uart if device == "/dev/ttyS1" else GUEST.usb)


PORTS = ["/dev/ttyS1", "/dev/ttyUSB0", "/dev/ttyACM0"]


# -- the programs in the guest -------------------------------------------------------


class Probe:
    """comc_line_probe in the guest, holding `device` through the port layer."""

    count = 0

    def __init__(self, device):
        Probe.count += 1
        self.name = f"probe{Probe.count}"
        self.pid = GUEST.ask("spawn", name=self.name, argv=[LINE_PROBE, device])["pid"]
        self.first = self.line()
        self.ended = None

    def line(self, timeout=30):
        line = GUEST.ask("readline", name=self.name, timeout=timeout)["line"]
        if line is None:
            raise AssertionError(f"{self.name}: no answer; it ended with {self.end()}")
        return line

    def ask(self, request, timeout=30):
        GUEST.ask("send", name=self.name, text=request + "\n")
        return self.line(timeout)

    def settings(self):
        reply = self.ask("settings").split()
        assert reply[0] == "settings", reply
        return dict(field.split("=", 1) for field in reply[1:])

    def end(self):
        if self.ended is None:
            self.ended = GUEST.ask("wait", name=self.name, timeout=30)
        return self.ended


def send(*args, timeout=30):
    """Runs comc-send in the guest to its end."""
    return GUEST.ask("run", argv=[SEND, "--caption-file", CAPTION_FILE, *args], timeout=timeout)


def start_send(name, *args):
    GUEST.ask("spawn", name=name, argv=[SEND, "--caption-file", CAPTION_FILE, *args])


def locks():
    return GUEST.ask("listdir", path=LOCK_DIR)["names"]


# COM2 and COM3 open the 8250's legacy ports that have no UART; the other
# fixed items open nothing, so every real port is one of the system's items
# after the eight.
FIXED_ITEMS = {n: f"/dev/comc-absent-{n}" for n in range(1, 9)}
FIXED_ITEMS.update({2: "/dev/ttyS2", 3: "/dev/ttyS3"})


def write_caption_file(ports):
    text = "[PORT]\n" + "".join(f"COM{n}={device}\n" for n, device in ports.items())
    GUEST.ask("write", path=CAPTION_FILE, text=text)


def wait_for_device(name, present, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if (name in GUEST.ask("listdir", path="/dev")["names"]) == present:
            return True
        time.sleep(0.1)
    return False


class GuestTest(unittest.TestCase):
    panel = None

    @classmethod
    def setUpClass(cls):
        GUEST.ask("tty_open", path=GadgetEnd.path)
        write_caption_file(FIXED_ITEMS)
        # One window for every test: it starts slowly under emulation.
        cls.panel = Panel()

    @classmethod
    def tearDownClass(cls):
        cls.panel.end()
        GUEST.ask("tty_close", path=GadgetEnd.path)

    def setUp(self):
        for device in PORTS:
            far_end(device).drain()

    def tearDown(self):
        # The next test finds the window with its port closed.
        if self.panel.state["button"] == "关闭":
            self.panel.ask("button")
        self.assertEqual(locks(), [], "a lock file outlived the test")

    # -- line settings and traffic ---------------------------------------------------

    def test_unit_line_settings_and_a_command_each_way_on_each_driver(self):
        for device in PORTS:
            with self.subTest(device=device):
                far = far_end(device)
                probe = Probe(device)
                self.assertEqual(probe.first, "opened")
                settings = probe.settings()
                self.assertEqual({k: settings.get(k) for k in UNIT_SETTINGS}, UNIT_SETTINGS)
                self.assertEqual(probe.ask(f"write {COMMAND:02X}"), "written 1")
                self.assertEqual(far.receive(1), bytes([COMMAND]))
                far.send(bytes([REPLY]))
                self.assertEqual(probe.ask("read 10000"), f"read {REPLY:02X}")
                self.assertRegex(probe.ask("close"), r"^closed \d+$")
                self.assertEqual(probe.end()["status"], 0)
                self.assertEqual(locks(), [])

    def test_the_uart_shows_dtr_and_rts_off_while_the_unit_holds_it(self):
        # The driver's own table, read without opening the port (a second
        # open would raise both lines again).
        probe = Probe("/dev/ttyS1")
        self.assertEqual(probe.first, "opened")
        table = GUEST.ask("read", path="/proc/tty/driver/serial")["text"]
        line = next(row for row in table.splitlines() if row.startswith("1:"))
        self.assertIn("uart:16550A", line)
        self.assertNotIn("DTR", line)
        self.assertNotIn("RTS", line)
        probe.ask("close")
        probe.end()

    def test_comc_send_exchanges_a_key_on_each_driver(self):
        for device in PORTS:
            with self.subTest(device=device):
                far = far_end(device)
                start_send("send", "--port", device, "--wait", "20000", str(KEY))
                self.assertEqual(far.receive(1), bytes([COMMAND]))
                far.send(bytes([REPLY]))
                result = GUEST.ask("wait", name="send", timeout=60)
                self.assertEqual((result["status"], result["stderr"]), (0, ""))
                self.assertEqual(result["stdout"], f"{KEY} sent {COMMAND:02X} got {REPLY:02X}\n")

    def test_the_panel_sends_a_key_and_shows_the_reply_on_the_usb_adapter(self):
        panel = self.panel
        panel.ask("choose ttyUSB0")
        state = panel.ask("button")
        self.assertEqual((state["button"], state["held"], state["modal"]), ("关闭", "yes", ""))
        panel.ask(f"key {KEY}")
        self.assertEqual(GUEST.usb.read_bytes(1, 15), bytes([COMMAND]))
        GUEST.usb.send(bytes([REPLY]))
        state = panel.wait_for(lambda s: s["reply"] != "返回值:")
        self.assertEqual(state["reply"], f"返回值:{REPLY:02X}")
        state = panel.ask("button")
        self.assertEqual((state["button"], state["held"]), ("打开", "no"))

    # -- the port list --------------------------------------------------------------

    def test_port_list_on_real_sysfs_in_the_panel_and_comc_send(self):
        listed = system_ports_from_send()
        self.assertEqual(listed.get("ttyS1"), "/dev/ttyS1 present")
        self.assertNotIn("ttyS2", listed)
        self.assertNotIn("ttyS3", listed)
        self.assertEqual(listed.get("ttyUSB0"), f"/dev/ttyUSB0 present {USB_DESCRIPTION}")
        self.assertEqual(listed.get("ttyACM0"), f"/dev/ttyACM0 present {ACM_DESCRIPTION}")
        fixed = fixed_items_from_send()
        self.assertEqual(fixed["COM2"], ["/dev/ttyS2", "absent"])
        self.assertEqual(fixed["COM3"], ["/dev/ttyS3", "absent"])

        dropped = self.system_ports_from_panel()
        self.assertEqual(dropped.get("ttyS1"), "ttyS1  /dev/ttyS1")
        self.assertNotIn("ttyS2", dropped)
        self.assertNotIn("ttyS3", dropped)
        self.assertEqual(dropped.get("ttyUSB0"), f"ttyUSB0  /dev/ttyUSB0  {USB_DESCRIPTION}")
        self.assertEqual(dropped.get("ttyACM0"), f"ttyACM0  /dev/ttyACM0  {ACM_DESCRIPTION}")
        fixed = dict(self.panel.list())
        self.assertEqual(fixed["COM2"], "COM2  /dev/ttyS2  （不存在）")
        self.assertEqual(fixed["COM3"], "COM3  /dev/ttyS3  （不存在）")

        GUEST.unplug_usb_serial()
        try:
            self.assertTrue(wait_for_device("ttyUSB0", present=False))
            self.assertNotIn("ttyUSB0", system_ports_from_send())
            self.assertNotIn("ttyUSB0", self.system_ports_from_panel())
        finally:
            GUEST.replug_usb_serial()
        self.assertTrue(wait_for_device("ttyUSB0", present=True))
        self.assertIn("ttyUSB0", system_ports_from_send())
        self.assertEqual(self.system_ports_from_panel().get("ttyUSB0"),
                         f"ttyUSB0  /dev/ttyUSB0  {USB_DESCRIPTION}")

    def system_ports_from_panel(self):
        """The items after the eight fixed ones, as the dropped list shows them."""
        return {text: dropped for text, dropped in self.panel.list()
                if not re.fullmatch(r"COM[1-8]", text)}

    # -- exclusive open -------------------------------------------------------------

    def test_a_second_open_is_refused_and_nothing_is_left_after_close(self):
        for device in PORTS:
            with self.subTest(device=device):
                # Someone else keeps the tty alive, so its flags outlive our close.
                holder = "/dev/ttyGS0" if device == "/dev/ttyACM0" else device
                if holder != GadgetEnd.path:
                    GUEST.ask("tty_open", path=holder)
                try:
                    first = Probe(device)
                    self.assertEqual(first.first, "opened")
                    lock = "LCK.." + os.path.basename(device)
                    self.assertEqual(locks(), [lock])
                    second = Probe(device)
                    self.assertRegex(second.first, r"^refused another program holds it "
                                     rf"\(comc_line_probe, process {first.pid}\)")
                    self.assertEqual(second.end()["status"], 1)
                    first.ask("close")
                    first.end()
                    self.assertEqual(locks(), [])
                    if holder != GadgetEnd.path:
                        self.assertEqual(GUEST.ask("tty_exclusive", path=holder)["on"], False)
                    again = Probe(device)
                    self.assertEqual(again.first, "opened")
                    again.ask("close")
                    again.end()
                finally:
                    if holder != GadgetEnd.path:
                        GUEST.ask("tty_close", path=holder)

    # -- a stalled line -------------------------------------------------------------

    def test_close_and_comc_send_return_on_a_stalled_uart(self):
        # The socket behind ttyS1 is not read: QEMU's UART stops taking bytes
        # once the socket is full, and the driver's output queue backs up.
        try:
            probe = Probe("/dev/ttyS1")
            self.assertEqual(probe.first, "opened")
            filled = probe.ask("fill", timeout=90)
            unsent = int(re.search(r"unsent=(\d+)", filled).group(1))
            self.assertGreater(unsent, 0, filled)
            closed = probe.ask("close", timeout=60)
            took_ms = int(closed.split()[1])
            print(f"guest: stalled ttyS1 ({filled}): Close took {took_ms} ms", file=sys.stderr)
            self.assertLess(took_ms, HANG_BOUND_S * 1000)
            self.assertEqual(probe.end()["status"], 0)
            self.assertEqual(locks(), [])

            result = send("--port", "/dev/ttyS1", "--wait", "0", str(KEY), str(KEY))
            print(f"guest: comc-send on the stalled ttyS1 took {result['elapsed']:.2f} s",
                  file=sys.stderr)
            self.assertNotIn("timed_out", result)
            self.assertLess(result["elapsed"], HANG_BOUND_S)
            self.assertEqual(locks(), [])
        finally:
            # Let the line run again, and what was queued go.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if GUEST.uart.drain() == 0:
                    time.sleep(0.2)
                    if GUEST.uart.drain() == 0:
                        break


    # -- an adapter pulled out while the port is open ---------------------------------

    def test_the_panel_lets_go_of_a_pulled_out_adapter_and_takes_it_back(self):
        lost, back = panel_texts()
        if lost is None:
            self.skipTest("this build's panel does not handle a device that goes away")
        panel = self.panel
        panel.ask("choose ttyUSB0")
        self.assertEqual(panel.ask("button")["held"], "yes")
        GUEST.unplug_usb_serial()
        try:
            state = panel.wait_for(lambda s: lost in s["labels"])
            self.assertIn(lost, state["labels"])
            self.assertEqual((state["held"], state["modal"]), ("no", ""))
            # Our lock goes with the port, and nothing takes a click meanwhile.
            self.assertEqual(locks(), [])
            self.assertEqual(panel.ask(f"key {KEY}")["held"], "no")
        finally:
            GUEST.replug_usb_serial()
        state = panel.wait_for(lambda s: s["held"] == "yes")
        self.assertIn(back, state["labels"])
        self.assertEqual((state["button"], state["modal"]), ("关闭", ""))
        # The key clicked while it was gone was not kept for later.
        self.assertEqual(GUEST.usb.read_bytes(1, 1), b"")
        panel.ask(f"key {KEY}")
        self.assertEqual(GUEST.usb.read_bytes(1, 15), bytes([COMMAND]))
        GUEST.usb.send(bytes([REPLY]))
        state = panel.wait_for(lambda s: s["reply"] == f"返回值:{REPLY:02X}")
        self.assertEqual(state["reply"], f"返回值:{REPLY:02X}")

        # Closing while it waits for the adapter gives up the wait.
        GUEST.unplug_usb_serial()
        try:
            panel.wait_for(lambda s: lost in s["labels"])
            state = panel.ask("button")
            self.assertEqual((state["button"], state["held"], state["list"]),
                             ("打开", "no", "enabled"))
        finally:
            GUEST.replug_usb_serial()
        self.assertTrue(wait_for_device("ttyUSB0", present=True))
        state = panel.ask("wait 1500")  # more than a tick
        self.assertEqual((state["button"], state["held"]), ("打开", "no"))
        self.assertNotIn(lost, state["labels"])

    def test_comc_send_ends_at_once_when_its_adapter_is_pulled_out(self):
        gone = send_gone_status()
        if gone is None:
            self.skipTest("this build's comc-send does not handle a device that goes away")
        start_send("send", "--port", "/dev/ttyUSB0", "--wait", "20000", *[str(KEY)] * 3)
        self.assertEqual(GUEST.usb.read_bytes(1, 15), bytes([COMMAND]))
        GUEST.unplug_usb_serial()
        try:
            result = GUEST.ask("wait", name="send", timeout=60)
        finally:
            GUEST.replug_usb_serial()
        print(f"guest: comc-send ran {result['elapsed']:.2f} s, unplugged after its first key",
              file=sys.stderr)
        self.assertEqual(result["status"], gone)
        self.assertRegex(result["stderr"], r"/dev/ttyUSB0.* went away: .*2 keys not sent")
        self.assertNotIn("timed_out", result)
        # No further key reached the adapter; the node comes back for the next test.
        self.assertTrue(wait_for_device("ttyUSB0", present=True))
        self.assertEqual(GUEST.usb.read_bytes(1, 0.5), b"")


def list_lines_from_send():
    result = send("--list")
    assert result["status"] == 0, result
    lines = result["stdout"].split("\n")
    return [line.strip() for line in lines[lines.index("ports:") + 1:] if line.strip()]


def system_ports_from_send():
    """The items after the eight fixed ones: {item: the rest of its line}."""
    items = {}
    for line in list_lines_from_send():
        fields = line.split(None, 1)
        if not re.fullmatch(r"COM[1-8]", fields[0]):
            items[fields[0]] = " ".join(fields[1].split(None, 2))
    return items


def fixed_items_from_send():
    """The eight fixed items: {item: [device, present or absent, ...]}."""
    items = {}
    for line in list_lines_from_send():
        fields = line.split()
        if re.fullmatch(r"COM[1-8]", fields[0]):
            items[fields[0]] = fields[1:]
    return items


class Panel:
    """comc_panel_probe in the guest: the real window, offscreen."""

    def __init__(self):
        self.name = "panel"
        GUEST.ask("spawn", name=self.name, argv=[PANEL_PROBE],
                  env={"QT_QPA_PLATFORM": "offscreen", "XDG_CONFIG_HOME": CONFIG_HOME,
                       "XDG_RUNTIME_DIR": "/tmp"})
        self.state = self.parse(self.line(120))

    def line(self, timeout=30):
        line = GUEST.ask("readline", name=self.name, timeout=timeout)["line"]
        if line is None:
            raise AssertionError(f"the panel did not answer: {self.end()}")
        return line

    @staticmethod
    def parse(line):
        fields = line.split("\t")
        assert fields[0] == "state", line
        return dict(field.split("=", 1) for field in fields[1:])

    def ask(self, request, timeout=30):
        GUEST.ask("send", name=self.name, text=request + "\n")
        self.state = self.parse(self.line(timeout))
        return self.state

    def wait_for(self, condition, timeout=20):
        deadline = time.monotonic() + timeout
        while not condition(self.state) and time.monotonic() < deadline:
            self.ask("wait 200")
        return self.state

    def list(self):
        GUEST.ask("send", name=self.name, text="list\n")
        items = []
        while (line := self.line()) != "end":
            _, text, dropped = line.split("\t")
            items.append((text, dropped))
        return items

    def end(self):
        return GUEST.ask("wait", name=self.name, timeout=30)


def main():
    global LINE_PROBE, PANEL_PROBE, SEND, SOURCE, CACHE, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--line-probe", required=True)
    parser.add_argument("--panel-probe", required=True)
    parser.add_argument("--send", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--cache", required=True)
    parser.add_argument("--artifacts", default=None)
    args, rest = parser.parse_known_args()
    LINE_PROBE, PANEL_PROBE, SEND, SOURCE, CACHE = map(
        os.path.abspath, (args.line_probe, args.panel_probe, args.send, args.source, args.cache))
    ARTIFACTS = os.path.abspath(args.artifacts or os.path.join(CACHE, "..", "artifacts"))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
