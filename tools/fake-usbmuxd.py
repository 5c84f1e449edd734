#!/usr/bin/python3
"""A stand-in for usbmuxd for the hub's end-to-end check (standard library only): on the Unix socket
PATH it lists one device (DeviceID 7, serial FAKE-7) and answers Connect with success, then bridges
the connection to 127.0.0.1:PHONE_PORT, where tools/lan-peer.py plays the phone. Messages are a
16-byte little-endian header (length, version 1, type 8, tag) and an XML property list. It logs each
Connect's PortNumber and the end of each tunnel on standard output.

Usage: fake-usbmuxd.py PATH PHONE_PORT
"""

import os
import plistlib
import socket
import struct
import sys
import threading


def read_exact(sock, count):
    data = b""
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def send_plist(sock, tag, value):
    body = plistlib.dumps(value)
    sock.sendall(struct.pack("<IIII", 16 + len(body), 1, 8, tag) + body)


def pump(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    for sock in (source, target):
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def serve(client, phone_port):
    try:
        length, _, _, tag = struct.unpack("<IIII", read_exact(client, 16))
        request = plistlib.loads(read_exact(client, length - 16))
    except (EOFError, OSError, ValueError):
        client.close()
        return
    if request.get("MessageType") == "ListDevices":
        send_plist(client, tag, {"DeviceList": [{"DeviceID": 7, "Properties": {"SerialNumber": "FAKE-7"}}]})
        client.close()
        return
    print("connect PortNumber %d" % request.get("PortNumber"), flush=True)
    try:
        phone = socket.create_connection(("127.0.0.1", phone_port), timeout=5)
    except OSError:
        send_plist(client, tag, {"Number": 3})
        client.close()
        return
    phone.settimeout(None)
    send_plist(client, tag, {"Number": 0})
    back = threading.Thread(target=pump, args=(phone, client), daemon=True)
    back.start()
    pump(client, phone)
    back.join()
    print("tunnel ended", flush=True)
    client.close()
    phone.close()


def main():
    path, phone_port = sys.argv[1], int(sys.argv[2])
    if os.path.exists(path):
        os.unlink(path)
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(8)
    while True:
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client, phone_port), daemon=True).start()


if __name__ == "__main__":
    main()
