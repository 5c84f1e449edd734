#!/usr/bin/env python3
"""A local stand-in for the MusicBrainz WS/2 service, for tests, checks and benches.

Serves GET /ws/2/recording/?query=…, /ws/2/recording/<mbid>?… and /ws/2/release/<mbid>?… on
127.0.0.1 and writes one JSON line per request to the log: monotonic start time, path, the raw
query text, the decoded query items in order, User-Agent and Accept.

The script (JSON) says what to answer:
  "sequence": answers given to the first requests, in order, whatever they ask:
              {"status": 503, "retry_after": "1", "body": "..."} (body optional), or
              {"drop": true}: the connection closed without an answer (the service unreachable)
  "recordings": {"<title>": {"artist", "album", "year", "mbid", "release_mbid", "length_ms",
                             "track", "faults": ["503", "malformed", ...], "faults_repeat"}}
              a search whose recording:"…" clause names the title answers one hit, after the
              title's faults have each answered one request (every request, with
              "faults_repeat"); other titles answer no hit.
  "default_body": the body of every search the above does not answer.
Usage: musicbrainz-peer.py --port-file F --log F [--script F] [--port N]
"""

import argparse
import json
import re
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def lucene_unescape(text):
    return re.sub(r'\\(.)', r'\1', text)


class State:
    def __init__(self, script):
        self.script = script
        self.sequence = list(script.get("sequence", []))
        self.faults = {title: list(spec.get("faults", []))
                       for title, spec in script.get("recordings", {}).items()}
        self.lock = threading.Lock()


def search_body(spec, title):
    release = {
        "id": spec.get("release_mbid", "rel-" + spec.get("mbid", "x")),
        "title": spec.get("album", title),
        "status": "Official",
        "date": str(spec["year"]) if spec.get("year") else None,
        "artist-credit": [{"name": spec["artist"], "artist": {"name": spec["artist"]}}],
        "release-group": {"primary-type": "Album", "secondary-types": []},
        "media": [{"position": 1, "track-count": 10, "track-offset": spec.get("track", 1) - 1,
                   "track": [{"number": str(spec.get("track", 1)), "position": spec.get("track", 1)}]}],
    }
    recording = {"id": spec.get("mbid", "rec-" + title), "score": 100, "title": title,
                 "artist-credit": [{"name": spec["artist"], "artist": {"name": spec["artist"]}}],
                 "releases": [release]}
    if spec.get("length_ms"):
        recording["length"] = spec["length_ms"]
    return json.dumps({"created": "2026-01-01T00:00:00.000Z", "count": 1, "offset": 0,
                       "recordings": [recording]})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, retry_after=None):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        if retry_after is not None:
            self.send_header("Retry-After", str(retry_after))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        started = time.monotonic()
        parsed = urllib.parse.urlsplit(self.path)
        items = urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)
        state = self.server.state
        entry = {"t": started, "path": parsed.path, "raw_query": parsed.query, "items": items,
                 "user_agent": self.headers.get("User-Agent"), "accept": self.headers.get("Accept")}
        with state.lock:
            with open(self.server.log_path, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
            if state.sequence:
                step = state.sequence.pop(0)
                if step.get("drop"):
                    self.close_connection = True
                    self.connection.shutdown(2)
                    return
                self.answer(step.get("status", 200), step.get("body", '{"recordings": []}'), step.get("retry_after"))
                return
            query = dict(items).get("query", "")
            match = re.match(r'recording:"((?:[^"\\]|\\.)*)"', query)
            title = lucene_unescape(match.group(1)) if match else None
            recordings = state.script.get("recordings", {})
            if parsed.path == "/ws/2/recording/" and title in recordings:
                faults = state.faults[title]
                if faults:
                    fault = faults[0] if recordings[title].get("faults_repeat") else faults.pop(0)
                    if fault == "malformed":
                        self.answer(200, '{"recordings": [{"id": "x", "score": "high"')
                    else:
                        self.answer(int(fault), '{"error": "busy"}')
                    return
                self.answer(200, search_body(recordings[title], title))
                return
            if parsed.path.startswith("/ws/2/recording/") or parsed.path.startswith("/ws/2/release/"):
                self.answer(200, "{}")
                return
            self.answer(200, state.script.get("default_body", '{"recordings": []}'))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script")
    args = parser.parse_args()
    script = {}
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.state = State(script)
    server.log_path = args.log
    open(args.log, "w").close()
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.replace(args.port_file + ".tmp", args.port_file)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
