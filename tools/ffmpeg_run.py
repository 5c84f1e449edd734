"""ffmpeg for the generators of test libraries. A run on a starved machine can fail for want of
memory or time, not for its input: each is tried three times, and a third failure names what it was
making and what ffmpeg said, so the check that wanted the library says why it stopped."""
import subprocess
import sys


def ffmpeg(*args):
    """ffmpeg -nostdin -loglevel error -y ARGS; after a third failure, exits naming its outputs."""
    for _ in range(3):
        run = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", *args], capture_output=True, text=True)
        if run.returncode == 0:
            return
    outputs = [a for a in args if isinstance(a, str) and "/" in a and not a.startswith("-")]
    sys.exit("ffmpeg failed 3 times (exit %d) making %s: %s" % (run.returncode, ", ".join(outputs[-3:]), run.stderr.strip()[-600:]))
