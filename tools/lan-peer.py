#!/usr/bin/python3
"""A companion device for the hub's end-to-end check, written from the sync protocol alone
(standard library only). Every message is one frame: a 4-byte big-endian length and a JSON object.
Sync and blob requests carry "requestTime" (UTC, whole seconds, "Z") and "requestProof": the Base64
of HMAC-SHA256, keyed with the 32-byte secret from pairing, over deviceId, "\\n", requestTime, "\\n"
and the decimal target (the cursor's changeId, or the blob's macTrackId), and for a request for a
part of a file ("offset") a "\\n" and the decimal offset. A request with "proveReply" gets a reply
whose payload ends in 32 bytes of HMAC-SHA256 (the same key) over "kavro-lan-reply\\n", the
request's proof, "\\n" and the rest of the payload; the library, corpus and blob commands ask for
it and refuse a reply without it. The blob command asks for the file in parts ("offset", "ifMark").

Usage: lan-peer.py STATE_FILE COMMAND ARGS...   (STATE_FILE keeps the device id and the secret)
  pair PORT CODE [DEVICE_ID [NAME]]    pair (as NAME, default "Check Phone"); prints the hub's id and name
  library PORT FREE_BYTES [USED_BYTES] device-library sync reporting that storage; prints the change
                                       count and the cap, and keeps the reply's cursor beside STATE_FILE
  library-again PORT FREE_BYTES [takes] device-library sync at that kept cursor, saying it takes an
                                       "unchanged" answer when "takes" is given; prints as library,
                                       with "unchanged=true" after the count when so answered
  corpus PORT CURSOR [OUTGOING]        full-corpus sync sending OUTGOING changes; prints count and cursor
                                       (with LAN_PEER_SAY_SENT set, "sent" on standard error once
                                       the request is out; with LAN_PEER_HOLD_REPLY set, the reply
                                       is read only after a line on standard input)
  blob PORT TRACK_ID OUT_FILE          downloads the track's audio into OUT_FILE, part by part;
                                       prints the byte count, the extension and the parts
  capture PORT FILE                    a device-library sync, its request kept in FILE
  refuse PORT CASE [ARG]               sends something the hub must refuse; prints its error
      cases: non-json, zero, big-prefix, half-frame, replay FILE (the captured request with another
      body), forged, old, unassigned TRACK_ID, bad-id
  phone LISTEN_PORT MODE               plays the phone end of a USB tunnel: waits for the tunnel on
      127.0.0.1:LISTEN_PORT; MODE "three" sends three syncs and then a forged one, "hold" one sync
      and then waits for the hub to close the tunnel
  pair-reset PORT CODE [close]         a pair request, then a reset (the reply cannot arrive);
                                       with "close" a normal close (the hub's reply meets a reset)
  pair-half PORT CODE [DEVICE_ID]      pair, half-closing after the request; then as pair
  blob-keep PORT TRACK_ID FILE         a blob request the hub must refuse, kept in FILE
  send-blob PORT FILE OUT_FILE         that request sent again; its audio into OUT_FILE
  same-second PORT TRACK_ID            a device-library sync at cursor 0 and a blob request proven
                                       in the same second (the clock's, unbumped); prints "served 2"
  flood PORT SOURCE COUNT SECONDS      COUNT connections from the address SOURCE, one byte each,
                                       held SECONDS; prints "holding N"
  stall PORT TRACK_ID COUNT SECONDS    COUNT blob requests, four per address from 127.0.0.2 on,
                                       none of whose replies is read, held SECONDS; prints "stalled N"
  storm PORT MODE FIRST LAST PER SECONDS [TRACK_ID...]
                                       PER connections from each address 127.0.0.FIRST to 127.0.0.LAST
                                       for SECONDS, each opened again as soon as the hub drops it;
                                       MODE "byte" sends one byte, "silent" nothing, "stall" a blob
                                       request of one of the tracks (a new proof each time) whose
                                       reply is never read; prints "storming N" once all are open
                                       and "opened N dropped N" at the end; "heavy" sends whole 1 MiB frames of no request, one
      after another, each on a connection of its own
  impostor LISTEN_PORT [MODE]          a host that answers in a hub's place without its secret: MODE
                                       "empty" (the default) gives every sync request an empty
                                       snapshot (no proof) and anything else an error reply, "refuse"
                                       the hub's refusal of an unknown device; prints "listening N",
                                       then "answered N" each time
Replies that are error replies print "error: MESSAGE" and exit 3.
"""

import base64
import datetime
import hashlib
import hmac
import json
import os
import socket
import struct
import sys
import time
import uuid


def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def read_exact(sock, count):
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(min(count - len(data), 1 << 20))
        if not chunk:
            raise EOFError("closed after %d of %d bytes" % (len(data), count))
        data.extend(chunk)
    return bytes(data)


def read_frame(sock):
    (length,) = struct.unpack(">I", read_exact(sock, 4))
    return read_exact(sock, length)


def exchange(port, payload, raw=False):
    with socket.create_connection(("127.0.0.1", port), timeout=60) as sock:
        sock.sendall(payload if raw else frame(payload))
        return read_frame(sock)


def error_of(reply):
    try:
        message = json.loads(reply)
    except ValueError:
        return None
    if isinstance(message, dict) and message.get("messageType") == "lan_error":
        return message.get("message")
    return None


def fail_if_error(reply):
    message = error_of(reply)
    if message is not None:
        print("error: " + message)
        sys.exit(3)
    return reply


def now_text(offset=0):
    moment = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=offset)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


LAST_TIME_FILE = None


def fresh_time(offset=0):
    """A request time this device has not proven before: the hub takes each proof once, so a second
    request in the same second waits for the next one (the last time is kept beside the state file)."""
    last = ""
    if LAST_TIME_FILE:
        try:
            with open(LAST_TIME_FILE) as handle:
                last = handle.read().strip()
        except FileNotFoundError:
            pass
    text = now_text()
    while text == last:
        time.sleep(0.05)
        text = now_text()
    if LAST_TIME_FILE:
        with open(LAST_TIME_FILE, "w") as handle:
            handle.write(text)
    return now_text(offset) if offset else text


def proof(state, request_time, target, secret=None, offset=None):
    key = secret if secret is not None else base64.b64decode(state["secret"])
    message = "%s\n%s\n%d" % (state["deviceId"], request_time, target)
    if offset is not None:
        message += "\n%d" % offset
    return base64.b64encode(hmac.new(key, message.encode(), hashlib.sha256).digest()).decode()


def proven_body(state, request, reply):
    """The reply's body once its last 32 bytes prove it against the request's proof."""
    key = base64.b64decode(state["secret"])
    body, mac = reply[:-32], reply[-32:]
    expected = hmac.new(key, b"kavro-lan-reply\n" + json.loads(request)["requestProof"].encode() + b"\n" + body, hashlib.sha256).digest()
    if len(reply) < 32 or not hmac.compare_digest(mac, expected):
        if error_of(reply) is not None:
            return reply  # a refusal before the hub knew the device is not proven
        print("unproven reply: %r" % reply[:80])
        sys.exit(4)
    return body


def sync_request(state, scope, cursor, free=None, outgoing=(), offset=0, secret=None, takes_unchanged=False, used=0, prove=False):
    request_time = fresh_time(offset)
    request = {
        "cursor": {"changeId": cursor},
        "outgoing": list(outgoing),
        "deviceId": state["deviceId"],
        "deviceName": "Check Phone",
        "scope": scope,
        "requestTime": request_time,
        "requestProof": proof(state, request_time, cursor, secret),
    }
    if free is not None:
        request["storageReport"] = {"freeBytes": free, "usedDeviceLibraryBytes": used}
    if takes_unchanged:
        request["takesUnchanged"] = True
    if prove:
        request["proveReply"] = True
    return json.dumps(request).encode()


def blob_part(state, track, offset, mark):
    request_time = fresh_time()
    request = {
        "messageType": "device_library_blob_request",
        "deviceId": state["deviceId"],
        "deviceName": "Check Phone",
        "macTrackId": track,
        "requestTime": request_time,
        "requestProof": proof(state, request_time, track, offset=offset),
        "offset": offset,
        "proveReply": True,
    }
    if mark is not None:
        request["ifMark"] = mark
    return json.dumps(request).encode()


def blob_request(state, track):
    return blob_at(state, track, fresh_time())


def blob_at(state, track, request_time):
    return json.dumps({
        "messageType": "device_library_blob_request",
        "deviceId": state["deviceId"],
        "deviceName": "Check Phone",
        "macTrackId": track,
        "requestTime": request_time,
        "requestProof": proof(state, request_time, track),
    }).encode()


def pair_request(code, device_id, name="Check Phone"):
    return json.dumps({"code": code, "deviceId": device_id, "deviceName": name, "platform": "iOS"}).encode()


def keep_pairing(state_path, device_id, reply):
    secret = base64.b64decode(reply["sharedSecret"], validate=True)
    assert len(secret) == 32, reply
    with open(state_path, "w") as handle:
        json.dump({"deviceId": device_id, "secret": reply["sharedSecret"]}, handle)
    print("paired hub=%s name=%s" % (reply["hubDeviceId"], reply["hubName"]))


def connect_from(port, source):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind((source, 0))
    sock.settimeout(10)
    sock.connect(("127.0.0.1", port))
    return sock


def change(i):
    return {"id": i, "entity_kind": "rating", "entity_id": str(i), "revision": 1, "updated_at": now_text(),
            "is_tombstone": False, "payload_json": "{\"rating\":%d}" % (i % 5)}


# A whole 1 MiB frame that is no request at all: the hub must read it to the end to refuse it.
HEAVY_FRAME = frame(b"[" + b"0," * (512 * 1024 - 1) + b"0]")


def storm(state, port, mode, first, last, per, seconds, tracks):
    """Connections that hold a place in the hub without finishing a request, reopened when dropped."""
    proofs = iter((track, offset) for offset in range(-290, 291) for track in tracks)
    counts = {"opened": 0, "dropped": 0}

    def open_one(source):
        while True:
            try:
                sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                if mode == "stall":
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                sock.bind((source, 0))
                sock.settimeout(5)
                sock.connect(("127.0.0.1", port))
                if mode == "byte":
                    sock.sendall(b"\x00")
                elif mode == "heavy":
                    sock.sendall(HEAVY_FRAME)
                elif mode == "stall":
                    track, offset = next(proofs)
                    sock.sendall(frame(blob_at(state, track, now_text(offset))))
                sock.setblocking(False)
                counts["opened"] += 1
                return sock
            except OSError:
                sock.close()
                time.sleep(0.01)

    def dropped(sock):
        if mode == "stall":
            # Its reply is never read: the hub's close shows in the connection's state alone.
            info = sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)
            return info[0] in (7, 8)  # TCP_CLOSE, TCP_CLOSE_WAIT
        try:
            return sock.recv(65536) == b""  # the hub's error reply, then its close
        except BlockingIOError:
            return False
        except OSError:
            return True

    held = [(source, open_one(source)) for source in ("127.0.0.%d" % a for a in range(first, last + 1)) for _ in range(per)]
    print("storming %d" % len(held), flush=True)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for i, (source, sock) in enumerate(held):
            if dropped(sock):
                sock.close()
                counts["dropped"] += 1
                held[i] = (source, open_one(source))
        time.sleep(0.02)
    for _, sock in held:
        sock.close()
    print("opened %d dropped %d" % (counts["opened"], counts["dropped"]), flush=True)


def load(path):
    try:
        with open(path) as handle:
            return json.load(handle)
    except FileNotFoundError:
        return {}


def main():
    global LAST_TIME_FILE
    state_path, command, args = sys.argv[1], sys.argv[2], sys.argv[3:]
    LAST_TIME_FILE = state_path + ".last-time"
    state = load(state_path)
    if command == "pair":
        port, code = int(args[0]), args[1]
        device_id = args[2] if len(args) > 2 else str(uuid.uuid4())
        name = args[3] if len(args) > 3 else "Check Phone"
        keep_pairing(state_path, device_id, json.loads(fail_if_error(exchange(port, pair_request(code, device_id, name)))))
    elif command == "pair-reset":
        with socket.create_connection(("127.0.0.1", int(args[0])), timeout=10) as sock:
            sock.sendall(frame(pair_request(args[1], str(uuid.uuid4()))))
            if args[2:] != ["close"]:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        print("closed" if args[2:] == ["close"] else "reset")
    elif command == "pair-half":
        device_id = args[2] if len(args) > 2 else str(uuid.uuid4())
        with socket.create_connection(("127.0.0.1", int(args[0])), timeout=60) as sock:
            sock.sendall(frame(pair_request(args[1], device_id)))
            sock.shutdown(socket.SHUT_WR)
            keep_pairing(state_path, device_id, json.loads(fail_if_error(read_frame(sock))))
    elif command == "blob-keep":
        request = blob_request(state, int(args[1]))
        message = error_of(exchange(int(args[0]), request))
        if message is None:
            print("not refused")
            sys.exit(1)
        with open(args[2], "wb") as handle:
            handle.write(request)
        print("refused: " + message)
    elif command == "send-blob":
        with open(args[1], "rb") as handle:
            reply = fail_if_error(exchange(int(args[0]), handle.read()))
        (header_length,) = struct.unpack(">I", reply[:4])
        with open(args[2], "wb") as handle:
            handle.write(reply[4 + header_length:])
        print("blob bytes=%d" % (len(reply) - 4 - header_length))
    elif command == "same-second":
        port, track = int(args[0]), int(args[1])
        # As a peer that proves its clock's second: two targets, one second (one no earlier request used).
        request_time = fresh_time()
        sync = json.loads(sync_request(state, "device_library", 0))
        sync["requestTime"] = request_time
        sync["requestProof"] = proof(state, request_time, 0)
        fail_if_error(exchange(port, json.dumps(sync).encode()))
        fail_if_error(exchange(port, blob_at(state, track, request_time)))
        print("served 2")
    elif command == "flood":
        port, source, count, seconds = int(args[0]), args[1], int(args[2]), float(args[3])
        held = []
        for _ in range(count):
            sock = connect_from(port, source)
            try:
                sock.sendall(b"\x00")
            except OSError:
                pass  # the hub let a newer one of this address take its place
            held.append(sock)
        print("holding %d" % len(held), flush=True)
        time.sleep(seconds)
        for sock in held:
            sock.close()
    elif command == "storm":
        storm(state, int(args[0]), args[1], int(args[2]), int(args[3]), int(args[4]), float(args[5]), [int(t) for t in args[6:]])
    elif command == "stall":
        port, track, count, seconds = int(args[0]), int(args[1]), int(args[2]), float(args[3])
        held = []
        for i in range(count):
            sock = connect_from(port, "127.0.0.%d" % (2 + i // 4))
            # A read buffer of its own smallest size, never read: the hub's sending stalls.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.sendall(frame(blob_at(state, track, now_text(-60 - i))))
            held.append(sock)
        print("stalled %d" % len(held), flush=True)
        time.sleep(seconds)
        for sock in held:
            sock.close()
    elif command in ("library", "library-again"):
        cursor_file = state_path + ".cursor"
        cursor, takes = 0, False
        if command == "library-again":
            with open(cursor_file) as handle:
                cursor = int(handle.read())
            takes = len(args) > 2 and args[2] == "takes"
        used = int(args[2]) if command == "library" and len(args) > 2 else 0
        request = sync_request(state, "device_library", cursor, int(args[1]), takes_unchanged=takes, used=used, prove=True)
        reply = json.loads(fail_if_error(proven_body(state, request, exchange(int(args[0]), request))))
        with open(cursor_file, "w") as handle:
            handle.write(str(reply["cursor"]["changeId"]))
        cap = reply.get("storageCap", {})
        unchanged = " unchanged=true" if reply.get("unchanged") is True else ""
        print("changes=%d%s effectiveMaxBytes=%s assignedBytes=%s" % (len(reply["changes"]), unchanged,
                                                                    cap.get("effectiveMaxBytes"), cap.get("assignedBytes")))
    elif command == "capture":
        request = sync_request(state, "device_library", 11)
        fail_if_error(exchange(int(args[0]), request))
        with open(args[1], "wb") as handle:
            handle.write(request)
        print("captured")
    elif command == "corpus":
        cursor = int(args[1])
        outgoing = [change(i) for i in range(1, int(args[2]) + 1)] if len(args) > 2 else []
        request = sync_request(state, "full_corpus", cursor, outgoing=outgoing, prove=True)
        with socket.create_connection(("127.0.0.1", int(args[0])), timeout=60) as sock:
            sock.sendall(frame(request))
            if os.environ.get("LAN_PEER_SAY_SENT"):
                print("sent", file=sys.stderr, flush=True)
            if os.environ.get("LAN_PEER_HOLD_REPLY"):
                sys.stdin.readline()
            reply = json.loads(fail_if_error(proven_body(state, request, read_frame(sock))))
        print("changes=%d cursor=%d" % (len(reply["changes"]), reply["cursor"]["changeId"]))
    elif command == "blob":
        track = int(args[1])
        audio, mark, parts, header = b"", None, 0, None
        while header is None or len(audio) < header["totalBytes"]:
            request = blob_part(state, track, len(audio), mark)
            reply = fail_if_error(proven_body(state, request, exchange(int(args[0]), request)))
            (header_length,) = struct.unpack(">I", reply[:4])
            header = json.loads(reply[4:4 + header_length])
            part = reply[4 + header_length:]
            assert header["macTrackId"] == track and header["byteCount"] == len(part), header
            if header["offset"] != len(audio):
                assert header["offset"] == 0, header
                audio = b""
            audio += part
            mark, parts = header["fileMark"], parts + 1
        with open(args[2], "wb") as handle:
            handle.write(audio)
        print("blob bytes=%d extension=%s parts=%d" % (len(audio), header["fileExtension"], parts))
    elif command == "refuse":
        port, case = int(args[0]), args[1]
        if case == "non-json":
            reply = exchange(port, b"this is not json")
        elif case == "zero":
            reply = exchange(port, b"\x00\x00\x00\x00", raw=True)
        elif case == "big-prefix":
            reply = exchange(port, struct.pack(">I", 5 * 1024 * 1024), raw=True)
        elif case == "half-frame":
            # Half of a frame, then silence: the hub gives up at its deadline.
            reply = exchange(port, struct.pack(">I", 64) + b"{" * 32, raw=True)
        elif case == "replay":
            with open(args[2], "rb") as handle:
                request = json.loads(handle.read())
            request["storageReport"] = {"freeBytes": 1, "usedDeviceLibraryBytes": 1}
            reply = exchange(port, json.dumps(request).encode())
        elif case == "forged":
            reply = exchange(port, sync_request(state, "device_library", 12, secret=b"\x07" * 32))
        elif case == "old":
            reply = exchange(port, sync_request(state, "device_library", 13, offset=-301))
        elif case == "unassigned":
            reply = exchange(port, blob_request(state, int(args[2])))
        elif case == "bad-id":
            reply = exchange(port, sync_request({"deviceId": "../x", "secret": state["secret"]}, "device_library", 14))
        else:
            raise SystemExit("unknown case " + case)
        message = error_of(reply)
        if message is None:
            print("not refused: %r" % reply[:80])
            sys.exit(1)
        print("refused: " + message)
    elif command == "phone":
        listen_port, mode = int(args[0]), args[1]
        with socket.create_server(("127.0.0.1", listen_port)) as server:
            server.settimeout(60)
            tunnel, _ = server.accept()
        with tunnel:
            tunnel.settimeout(60)
            for cursor in ((21, 22, 23) if mode == "three" else (31,)):
                tunnel.sendall(frame(sync_request(state, "device_library", cursor)))
                fail_if_error(read_frame(tunnel))
                print("tunnel answered cursor=%d" % cursor, flush=True)
            if mode == "three":
                tunnel.sendall(frame(sync_request(state, "device_library", 24, secret=b"\x07" * 32)))
                print("tunnel refused: %s" % error_of(read_frame(tunnel)), flush=True)
            try:
                rest = tunnel.recv(1)
            except OSError:
                rest = b""
            print("tunnel closed" if not rest else "tunnel still open", flush=True)
    elif command == "impostor":
        with socket.create_server(("127.0.0.1", int(args[0]))) as server:
            print("listening %d" % server.getsockname()[1], flush=True)
            answered = 0
            while True:
                conn, _ = server.accept()
                with conn:
                    conn.settimeout(10)
                    try:
                        request = json.loads(read_frame(conn))
                    except (OSError, EOFError, ValueError):
                        continue
                    if len(args) > 1 and args[1] == "refuse":
                        reply = {"messageType": "lan_error", "message": "This device is not paired with the Mac hub."}
                    elif "cursor" in request:
                        reply = {"cursor": {"changeId": 1}, "changes": []}
                    else:
                        reply = {"messageType": "lan_error", "message": "That track’s audio file isn’t available on the Mac."}
                    conn.sendall(frame(json.dumps(reply).encode()))
                    answered += 1
                    print("answered %d" % answered, flush=True)
    else:
        raise SystemExit("unknown command " + command)


if __name__ == "__main__":
    main()
