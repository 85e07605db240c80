"""One QEMU guest on Debian's kernel, with its serial ports' far ends here.

The guest has a 16550 UART on ttyS1 and QEMU's USB serial adapter (FTDI,
ttyUSB0) whose far ends are sockets this side holds, a CDC-ACM gadget looped
to ttyGS0 inside, and a control channel to the agent it runs. QEMU connects
to sockets this side listens on, so every far end is there from its start.
"""

import json
import os
import select
import shutil
import socket
import subprocess
import tempfile
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import procs  # noqa: E402

USB_SERIAL = {"driver": "usb-serial", "id": "usbser0", "chardev": "usb", "bus": "xhci.0",
              "serial": "COMC-FTDI-1"}


class GuestError(RuntimeError):
    pass


class Channel:
    """A stream socket read a line or a chunk at a time, with timeouts."""

    def __init__(self, sock):
        self.sock = sock
        self.pending = b""

    def read_line(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                raise GuestError(f"no answer within {timeout} s")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise GuestError("the guest closed the channel")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def read_bytes(self, count, timeout):
        """Up to `count` bytes, what came within `timeout`."""
        deadline = time.monotonic() + timeout
        while len(self.pending) < count:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                break
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            self.pending += chunk
        got, self.pending = self.pending[:count], self.pending[count:]
        return got

    def drain(self):
        """Reads whatever is waiting now; returns how much."""
        total = len(self.pending)
        self.pending = b""
        while select.select([self.sock], [], [], 0)[0]:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            total += len(chunk)
        return total

    def send(self, data):
        self.sock.sendall(data)


class Guest:
    def __init__(self, vmlinux, initramfs, agent, log_path, keep=(), boot_timeout=90):
        """`keep`: folders of the host under /tmp or /run that the guest's
        own /tmp and /run must still show (a source or build folder there)."""
        self.dir = tempfile.mkdtemp(prefix="comc-guest-")
        self.log_path = log_path
        names = ("ctl", "qmp", "uart", "usb")
        listeners = {}
        for name in names:
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            listener.bind(os.path.join(self.dir, name))
            listener.listen(1)
            listeners[name] = listener
        sock = {n: os.path.join(self.dir, n) for n in names}
        usb = ",".join(f"{k}={v}" for k, v in USB_SERIAL.items())
        command = [
            "qemu-system-x86_64", "-nodefaults", "-no-user-config", "-display", "none",
            "-machine", "q35", "-accel", "tcg", "-m", "512", "-smp", "1",
            "-kernel", vmlinux, "-initrd", initramfs,
            "-append", f"console=ttyS0 quiet loglevel=3 panic=-1 comc.agent={agent}"
                       + (f" comc.keep={','.join(keep)}" if keep else ""),
            "-serial", f"file:{log_path}",
            "-no-reboot",
            "-fsdev", "local,id=fs0,path=/,security_model=none,readonly=on,multidevs=remap",
            "-device", "virtio-9p-pci,fsdev=fs0,mount_tag=hostroot",
            "-chardev", f"socket,id=ctl,path={sock['ctl']}",
            "-device", "virtio-serial-pci",
            "-device", "virtserialport,chardev=ctl,name=comc.ctl",
            "-chardev", f"socket,id=qmp,path={sock['qmp']}",
            "-mon", "chardev=qmp,mode=control",
            "-chardev", f"socket,id=uart,path={sock['uart']}",
            "-device", "isa-serial,chardev=uart,index=1",
            "-device", "qemu-xhci,id=xhci",
            "-chardev", f"socket,id=usb,path={sock['usb']}",
            "-device", usb,
        ]
        self.qemu_err = open(os.path.join(self.dir, "qemu.err"), "w+b")
        self.qemu = procs.start(command, stdin=subprocess.DEVNULL, stdout=self.qemu_err,
                                stderr=self.qemu_err)
        self.started = time.monotonic()
        self.ends = {}
        try:
            for name in names:
                ready = select.select([listeners[name]], [], [], 30)[0]
                if not ready:
                    raise GuestError(f"QEMU did not connect {name}: {self.qemu_output()}")
                conn, _ = listeners[name].accept()
                self.ends[name] = Channel(conn)
                listeners[name].close()
            self.qmp_events = []
            greeting = json.loads(self.ends["qmp"].read_line(30))
            assert "QMP" in greeting
            self.qmp("qmp_capabilities")
            ready = json.loads(self.ends["ctl"].read_line(boot_timeout))
            if not ready.get("ready"):
                raise GuestError(f"the agent did not start: {ready}")
            self.boot_seconds = time.monotonic() - self.started
        except Exception:
            self.stop()
            raise

    @property
    def uart(self):
        return self.ends["uart"]

    @property
    def usb(self):
        return self.ends["usb"]

    def qemu_output(self):
        self.qemu_err.seek(0)
        return self.qemu_err.read().decode(errors="replace")

    def console(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def qmp(self, command, **arguments):
        request = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self.ends["qmp"].send(json.dumps(request).encode() + b"\n")
        while True:
            reply = json.loads(self.ends["qmp"].read_line(30))
            if "event" in reply:
                self.qmp_events.append(reply)
                continue
            if "error" in reply:
                raise GuestError(f"QMP {command}: {reply['error']}")
            return reply.get("return")

    def qmp_event(self, name, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for event in self.qmp_events:
                if event["event"] == name:
                    self.qmp_events.remove(event)
                    return event
            left = deadline - time.monotonic()
            if left <= 0:
                raise GuestError(f"no QMP event {name} within {timeout} s")
            reply = json.loads(self.ends["qmp"].read_line(left))
            if "event" in reply:
                self.qmp_events.append(reply)

    def unplug_usb_serial(self):
        self.qmp("device_del", id=USB_SERIAL["id"])
        self.qmp_event("DEVICE_DELETED")

    def replug_usb_serial(self):
        self.qmp("device_add", **USB_SERIAL)

    def ask(self, op, **arguments):
        """Sends the agent one request and returns its answer. A request's own
        `timeout` is the agent's; this side allows a minute more."""
        self.ends["ctl"].send(json.dumps({"op": op, **arguments}).encode() + b"\n")
        reply = json.loads(self.ends["ctl"].read_line(arguments.get("timeout", 0) + 60))
        if "error" in reply:
            raise GuestError(f"agent {op}: {reply['error']}")
        return reply

    def stop(self, timeout=30):
        """Asks the guest to power off, and makes sure QEMU is gone."""
        if self.qemu.poll() is None and "ctl" in self.ends:
            try:
                self.ask("quit")
            except (GuestError, OSError):
                pass
        try:
            self.qemu.wait(timeout)
        except subprocess.TimeoutExpired:
            pass
        procs.stop(self.qemu)
        for end in self.ends.values():
            end.sock.close()
        self.qemu_err.close()
        shutil.rmtree(self.dir, ignore_errors=True)
