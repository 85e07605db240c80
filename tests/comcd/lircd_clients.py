"""What lircd clients send comcd and get back, for its tests on Linux
(test_comcd.py) and under Wine (tests/windows/test_wine_comcd.py): a raw
connection, a reply packet's text, and many clients at once, each of whose
bytes must reach the unit once and in the order that client sent them."""

import socket
import threading


def packet(echo, success=True, data=None):
    text = f"BEGIN\n{echo}\n{'SUCCESS' if success else 'ERROR'}\n"
    if data is not None:
        text += f"DATA\n{len(data)}\n" + "".join(line + "\n" for line in data)
    return text + "END\n"


class Client:
    """A raw lircd connection: lines out, reply packets in."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    @classmethod
    def unix(cls, path, timeout=20):
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(timeout)
        try:
            sock.connect(path)
        except OSError:
            sock.close()
            raise
        return cls(sock)

    @classmethod
    def tcp(cls, port, timeout=60):
        return cls(socket.create_connection(("127.0.0.1", port), timeout=timeout))

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode())

    def packet(self):
        """The next reply packet as text, or None when the daemon closed."""
        while b"\nEND\n" not in self.buffer:
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk
        end = self.buffer.index(b"\nEND\n") + 5
        text, self.buffer = self.buffer[:end], self.buffer[end:]
        return text.decode()

    def closed_by_daemon(self):
        return self.sock.recv(1) == b""

    def command(self, line):
        self.send(line + "\n")
        return self.packet()

    def close(self):
        self.sock.close()


class ManyClients:
    """Sixteen clients' `commands` SEND_ONCE lines, one to three keys each.
    Client c owns the command bytes of four keys (two remotes of 32), so its
    bytes can be picked out of the line and checked against the order it sent
    them."""

    CLIENTS = 16

    def __init__(self, commands):
        self.owners = {}
        self.plans = []  # a client's lines and the bytes they make
        for c in range(self.CLIENTS):
            keys = [(("comc" if c < 8 else "comc-learn"), 4 * (c % 8) + i) for i in range(4)]
            lines, wanted = [], []
            for n in range(commands):
                chosen = [keys[(n + j) % 4] for j in range(1 + n % 3)]
                lines.append(f"SEND_ONCE {chosen[0][0]} " + " ".join(f"KEY{k}" for _, k in chosen))
                wanted += [(0x40 if r == "comc" else 0x00) + k for r, k in chosen]
            for byte in set(wanted):
                self.owners[byte] = c
            self.plans.append((lines, wanted))
        self.total = sum(len(w) for _, w in self.plans)

    def run(self, connect, timeout):
        """Runs every client at once on a connection from `connect()`; the
        clients whose replies were not the packets expected, with what they
        got or the error, waiting `timeout` seconds at the most for each."""
        errors = []

        def run(c):
            lines, _ = self.plans[c]
            try:
                conn = connect()
                # Half the clients send everything at once, half wait for each reply.
                if c % 2 == 0:
                    conn.send("".join(line + "\n" for line in lines))
                    replies = [conn.packet() for _ in lines]
                else:
                    replies = [conn.command(line) for line in lines]
                conn.close()
                if replies != [packet(line) for line in lines]:
                    errors.append((c, replies[:3]))
            except OSError as e:
                errors.append((c, e))

        threads = [threading.Thread(target=run, args=(c,)) for c in range(len(self.plans))]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=timeout)
        return errors

    def check(self, test, got):
        """Asserts on `test` that `got`, the unit's bytes since the clients
        started, holds each client's bytes once, in its order."""
        test.assertEqual(len(got), self.total)
        for c, (_, wanted) in enumerate(self.plans):
            test.assertEqual([b for b in got if self.owners[b] == c], wanted, f"client {c}")
