#!/usr/bin/python3
"""A link as homes have it, between a phone and its sync hub on loopback (standard library only): it
accepts on 127.0.0.1:LISTEN_PORT, connects each connection on to 127.0.0.1:TARGET_PORT, and carries
the bytes toward the phone at RATE bytes a second, each piece LATENCY ms late with up to JITTER ms
more (in order), the other way at once. Which side is the phone: the accepting side (--phone
accepted, a phone that connects to the hub) or the target (--phone target, the hub's USB tunnel
reaching the phone's listener).

Faults come as commands on standard input, one a line; AT counts the bytes toward the phone from
the moment the command is read:
  reset AT            the connection carrying byte AT is reset there (both ends)
  stall AT SECONDS    nothing more goes toward the phone for SECONDS from byte AT, then it goes on
  blackhole AT        nothing more goes either way from byte AT, and nothing is closed: a peer
                      that stops answering; the connection is dropped once the phone closes it
  trickle AT SECONDS  from byte AT the connection carrying it sends one byte each SECONDS, until
                      the phone closes it (a link that is dying, not dead)
  drops BYTES         from now on every connection is reset once it carried BYTES toward the
                      phone (0: no more); each drop is said as "fault drop at N"
  hold K SECONDS      the K-th connection from now carries nothing toward the hub for SECONDS from
                      its start (a request held on its way), then goes on; said as "fault hold at K"
  rate BYTES_PER_S    a new rate from now on
  gone K              from the K-th connection from now on, each is reset as it comes, never
                      reaching the hub (a hub that quit); said as "fault gone at K" (0: no more)
  refuse-files 1|0    from now on every connection whose request asks for a file is reset before
                      a byte of it reaches the hub (1), or no more (0); said as "fault file refused at N"
  count               prints "bytes N connections N"
It prints "listening PORT" once ready, "fault KIND at N" as a fault strikes, and at its end (standard
input closed) "bytes N connections N".

Usage: sync-link-proxy.py LISTEN_PORT TARGET_PORT RATE LATENCY_MS JITTER_MS SEED [--phone accepted|target]
"""

import queue
import random
import select
import socket
import sys
import threading
import time

CHUNK = 16384


class Link:
    def __init__(self, rate, latency, jitter, seed):
        self.lock = threading.Lock()
        self.rate = rate
        self.latency = latency / 1000.0
        self.jitter = jitter / 1000.0
        self.random = random.Random(seed)
        self.toward_phone = 0  # bytes carried toward the phone, all connections
        self.connections = 0
        self.drop_every = 0  # bytes toward the phone after which each connection is reset
        self.faults = []  # [kind, at (a byte of the whole count), seconds]
        self.holds = {}  # connection number -> seconds its bytes toward the hub are held
        self.gone_from = 0  # the first connection reset as it comes (0: none)
        self.refuse_files = False  # connections asking for a file are reset before the hub hears them

    def add_fault(self, kind, at, seconds=0.0):
        with self.lock:
            self.faults.append([kind, self.toward_phone + at, seconds])

    def next_fault(self, start, end):
        """The first fault that strikes within bytes [start, end), taken off the list."""
        with self.lock:
            due = [f for f in self.faults if start <= f[1] < end]
            if not due:
                return None
            fault = min(due, key=lambda f: f[1])
            self.faults.remove(fault)
            return fault

    def delay(self):
        with self.lock:
            return self.latency + self.random.uniform(0, self.jitter)


def say(line):
    print(line, flush=True)


def shut(sock, reset=False):
    """Closes the socket: with a reset (nothing may be reading it then), or with a FIN that also
    wakes a read blocked on it in another thread."""
    try:
        if reset:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        else:
            sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    try:
        sock.close()
    except OSError:
        pass


class Connection:
    def __init__(self, link, accepted, target, phone_is_target):
        self.link = link
        self.accepted, self.target = accepted, target
        self.phone, self.hub = (target, accepted) if phone_is_target else (accepted, target)
        self.dead = threading.Event()
        self.holed = threading.Event()
        self.carried = 0  # bytes toward the phone on this connection
        self.trickle = 0.0  # seconds between bytes once trickling
        self.hold = (0, 0.0)  # (its number, seconds) when its bytes toward the hub are held
        self.asked = False  # its request's first bytes went on toward the hub

    def start(self):
        threading.Thread(target=self.to_phone, daemon=True).start()
        threading.Thread(target=self.to_hub, daemon=True).start()

    def end(self, reset=False):
        if not self.dead.is_set():
            self.dead.set()
            # The phone's side is read only between selects, so its reset goes out at once.
            shut(self.phone, reset)
            shut(self.hub)

    def to_hub(self):
        number, seconds = self.hold
        if seconds:
            say("fault hold at %d" % number)
            if self.dead.wait(seconds):
                return
        try:
            while not self.dead.is_set():
                # Never blocked in a read: a reset from the other thread must reach the phone at
                # once, and a socket closed under a blocked read is not let go until it returns.
                if not select.select([self.phone], [], [], 0.1)[0]:
                    continue
                data = self.phone.recv(CHUNK)
                if not data:
                    break
                if self.holed.is_set():
                    continue  # swallowed: the other side hears nothing
                if not self.asked:
                    self.asked = True
                    # The message type is the request's first key, in its first bytes.
                    with self.link.lock:
                        refuse = self.link.refuse_files and b"device_library_blob_request" in data[:256]
                    if refuse:
                        say("fault file refused at %d" % self.hold[0])
                        self.end(reset=True)
                        return
                self.hub.sendall(data)
            if not self.holed.is_set():
                self.hub.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        if self.holed.is_set():
            self.end()

    def from_hub(self, pieces):
        """Reads ahead of the link, each piece stamped with its arrival: latency delays the
        pieces, it does not stop the reading."""
        try:
            while not self.dead.is_set() and not self.holed.is_set():
                data = self.hub.recv(CHUNK)
                pieces.put((time.monotonic(), data))
                if not data:
                    return
        except OSError:
            pieces.put((time.monotonic(), b""))

    def to_phone(self):
        # A bounded queue: once it holds this much the hub's sends back up, as on a real link.
        pieces = queue.Queue(maxsize=256)
        threading.Thread(target=self.from_hub, args=(pieces,), daemon=True).start()
        next_free = time.monotonic()
        try:
            while not self.dead.is_set():
                arrived, data = pieces.get()
                if not data:
                    break
                send_at = arrived + self.link.delay()
                while data and not self.dead.is_set():
                    with self.link.lock:
                        start = self.link.toward_phone
                    fault = self.link.next_fault(start, start + len(data))
                    with self.link.lock:
                        drop_every = self.link.drop_every
                    if drop_every and (fault is None or fault[1] - start > drop_every - self.carried) \
                            and self.carried + len(data) >= drop_every:
                        if fault is not None:
                            self.link.add_fault(fault[0], fault[1] - self.link.toward_phone, fault[2])
                        fault = ["drop", start + max(0, drop_every - self.carried), 0.0]
                    piece = data if fault is None else data[:fault[1] - start]
                    data = b"" if fault is None else data[len(piece):]
                    if piece and self.trickle:
                        for i in range(len(piece)):
                            if self.dead.wait(self.trickle):
                                return
                            self.phone.sendall(piece[i:i + 1])
                            self.carried += 1
                            with self.link.lock:
                                self.link.toward_phone += 1
                        piece = b""
                    if piece:
                        # The link takes the piece once the one before has gone, and it arrives
                        # a latency after it came.
                        with self.link.lock:
                            rate = self.link.rate
                        next_free = max(next_free, time.monotonic()) + len(piece) / rate
                        pause = max(next_free, send_at) - time.monotonic()
                        if pause > 0:
                            time.sleep(pause)
                        self.phone.sendall(piece)
                        self.carried += len(piece)
                        with self.link.lock:
                            self.link.toward_phone += len(piece)
                    if fault is not None:
                        kind, at, seconds = fault
                        say("fault %s at %d" % (kind, at))
                        if kind in ("reset", "drop"):
                            self.end(reset=True)
                            return
                        if kind == "stall":
                            time.sleep(seconds)
                            next_free = time.monotonic()
                            send_at = next_free
                        elif kind == "trickle":
                            self.trickle = seconds
                        elif kind == "blackhole":
                            # The hub's sends back up as they would toward a phone gone quiet.
                            self.holed.set()
                            self.dead.wait()
                            return
            if not self.holed.is_set() and not self.dead.is_set():
                self.phone.shutdown(socket.SHUT_WR)
        except OSError:
            self.end()


def main():
    args = sys.argv[1:]
    phone_is_target = "--phone" in args and args[args.index("--phone") + 1] == "target"
    listen_port, target_port, rate, latency, jitter, seed = (int(args[0]), int(args[1]), float(args[2]), float(args[3]),
                                                             float(args[4]), int(args[5]))
    link = Link(rate, latency, jitter, seed)
    server = socket.create_server(("127.0.0.1", listen_port))
    say("listening %d" % server.getsockname()[1])

    def accept():
        while True:
            try:
                accepted, _ = server.accept()
            except OSError:
                return
            with link.lock:
                gone = link.gone_from and link.connections + 1 >= link.gone_from
                if gone:
                    link.connections += 1
                    number = link.connections
            if gone:
                say("fault gone at %d" % number)
                shut(accepted, reset=True)
                continue
            try:
                target = socket.create_connection(("127.0.0.1", target_port), timeout=10)
                target.settimeout(None)
            except OSError:
                shut(accepted, reset=True)
                continue
            for sock in (accepted, target):
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with link.lock:
                link.connections += 1
                number = link.connections
                hold = link.holds.pop(number, 0.0)
            connection = Connection(link, accepted, target, phone_is_target)
            connection.hold = (number, hold)
            connection.start()

    threading.Thread(target=accept, daemon=True).start()
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] in ("reset", "blackhole"):
            link.add_fault(words[0], int(words[1]))
        elif words[0] in ("stall", "trickle"):
            link.add_fault(words[0], int(words[1]), float(words[2]))
        elif words[0] == "drops":
            with link.lock:
                link.drop_every = int(words[1])
        elif words[0] == "hold":
            with link.lock:
                link.holds[link.connections + int(words[1])] = float(words[2])
        elif words[0] == "gone":
            with link.lock:
                link.gone_from = link.connections + int(words[1]) if int(words[1]) > 0 else 0
        elif words[0] == "refuse-files":
            with link.lock:
                link.refuse_files = words[1] == "1"
        elif words[0] == "rate":
            with link.lock:
                link.rate = float(words[1])
        elif words[0] == "count":
            with link.lock:
                say("bytes %d connections %d" % (link.toward_phone, link.connections))
    with link.lock:
        say("bytes %d connections %d" % (link.toward_phone, link.connections))


if __name__ == "__main__":
    main()
