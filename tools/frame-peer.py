#!/usr/bin/python3
"""A LAN frame peer for the frame reader's checks: connects to 127.0.0.1:PORT and sends one case.

Usage: frame-peer.py PORT CASE. Frames are a 4-byte big-endian length and the payload. Cases:
  bytewise      one 300-byte frame, one byte per send
  back-to-back  two frames (5 and 3 bytes) in one send
  zero          the prefix 00 00 00 00
  top-bit       the prefix 80 00 00 00
  half-prefix   two bytes of a prefix, then close
  mid-payload   a prefix of 10 and 4 payload bytes, then close
  huge-silent   the prefix 20 00 00 00 (0x20000000), then silence until the other end sends a
                byte or closes; then close
  too-big:N     a prefix of N, then silence as huge-silent
Written from the frame layout alone (standard library only).
"""

import socket
import struct
import sys
import time


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def wait_for_other_end(sock):
    sock.settimeout(60)
    try:
        sock.recv(1)
    except (socket.timeout, OSError):
        pass


def main():
    port, case = int(sys.argv[1]), sys.argv[2]
    sock = socket.create_connection(("127.0.0.1", port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if case == "bytewise":
        for byte in frame(bytes(i % 251 for i in range(300))):
            sock.sendall(bytes([byte]))
            time.sleep(0.0005)  # pacing only, so the bytes go out one by one
        wait_for_other_end(sock)
    elif case == "back-to-back":
        sock.sendall(frame(b"first") + frame(b"two"))
        wait_for_other_end(sock)
    elif case == "zero":
        sock.sendall(b"\x00\x00\x00\x00")
        wait_for_other_end(sock)
    elif case == "top-bit":
        sock.sendall(b"\x80\x00\x00\x00")
        wait_for_other_end(sock)
    elif case == "half-prefix":
        sock.sendall(b"\x00\x00")
    elif case == "mid-payload":
        sock.sendall(struct.pack(">I", 10) + b"abcd")
    elif case == "huge-silent":
        sock.sendall(b"\x20\x00\x00\x00")
        wait_for_other_end(sock)
    elif case.startswith("too-big:"):
        sock.sendall(struct.pack(">I", int(case.split(":", 1)[1])))
        wait_for_other_end(sock)
    else:
        sys.exit("unknown case " + case)
    sock.close()


if __name__ == "__main__":
    main()
