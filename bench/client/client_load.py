#!/usr/bin/env python3
"""What the real table client costs: CPU of `tavo` and of the X server at a still table and
during a hand on auto-play.

Starts an Xvfb of its own (so that its process is known), the local game server with three
robots, the proxy, the web pages and the hall as scripts/demo does; the hall starts the client of
user 1001. Once the client is at the table (its play trace shows the start button) it reads the
CPU time of both processes from /proc over the idle window, then presses start, switches
auto-play on and reads them again over the hand's window. Afterwards it counts the client's
system calls for a few seconds with strace, when there is one: writes to the X connection
(request batches), poll and timerfd_settime calls a second.

With --screen WxH the X server's screen is that size (default 1024x768); with --window WxH the
client's main window is made that size as soon as it shows (a window below the table's least
size shows the table shrunk).

Usage: client_load.py BUILD_DIR [--idle S] [--hand S] [--strace S] [--art DIR] [--screen WxH]
                      [--window WxH]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    """utime + stime of every thread of the process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def thread_ticks(pid):
    """Clock ticks of each thread of the process, by thread id and name."""
    ticks = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
            fields = tail.split()
            ticks[(tid, head.split("(", 1)[1])] = int(fields[11]) + int(fields[12])
        except (OSError, IndexError):
            pass
    return ticks


def measure(pids, seconds, threads_of=None):
    """Per cent of one core used by each process over the window (and, for threads_of, by its
    busiest threads, under "threads")."""
    before = {name: cpu_ticks(pid) for name, pid in pids.items()}
    threads = thread_ticks(threads_of) if threads_of else {}
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    result = {name: 100.0 * (cpu_ticks(pid) - before[name]) / TICKS / elapsed
              for name, pid in pids.items()}
    if threads_of:
        after = thread_ticks(threads_of)
        used = sorted(((100.0 * (t - threads.get(k, 0)) / TICKS / elapsed, k[1])
                       for k, t in after.items()), reverse=True)
        result["threads"] = ", ".join(f"{name} {pc:.2f} %" for pc, name in used[:4] if pc > 0)
    return result


def settle(pid, quiet=2.0, longest=30.0):
    """Waits until the client is at rest: its first frames drawn, the window shown and the
    advert page loaded (a browser page loads after the table's first frame, for some seconds
    on a busy machine). At rest means two 1 s windows in a row under `quiet` per cent of a
    core; at least 3 s and at most `longest`. Returns the seconds waited."""
    start = time.monotonic()
    time.sleep(1)
    calm = 0
    while time.monotonic() - start < longest:
        before = cpu_ticks(pid)
        time.sleep(1)
        calm = calm + 1 if 100.0 * (cpu_ticks(pid) - before) / TICKS <= quiet else 0
        if calm >= 2 and time.monotonic() - start >= 3:
            break
    return time.monotonic() - start


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


class Trace:
    """The client's play trace (docs/mahjong.md)."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait(self, match, seconds, start=0):
        """The index and text of the first line from start on that match accepts."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for i, line in enumerate(self.lines()[start:], start):
                if match(line):
                    return i, line
            time.sleep(0.2)
        return -1, ""


def point(view, name):
    m = re.search(r" %s=(-?\d+),(-?\d+)" % name, view)
    return (int(m.group(1)), int(m.group(2))) if m else None


def click(display, p):
    env = dict(os.environ, DISPLAY=display)
    x, y = p
    subprocess.run(["xdotool", "mousemove", str(x + 1), str(y), "sleep", "0.05", "mousemove",
                    str(x), str(y), "sleep", "0.2", "mousedown", "1", "sleep", "0.15",
                    "mouseup", "1"], env=env, check=False, stdout=subprocess.DEVNULL)


SCREEN = (1024, 768)


def park_pointer(display):
    # The pointer rests in the screen's corner (outside a window smaller than the screen), as it
    # would while its player looks away.
    subprocess.run(["xdotool", "mousemove", str(SCREEN[0] - 4), str(SCREEN[1] - 4)],
                   env=dict(os.environ, DISPLAY=display), check=False, stdout=subprocess.DEVNULL)


def resize_main_window(display, pid, size, longest=60.0):
    """Makes the client's largest shown window (its frame) w x h once it shows; True when done."""
    env = dict(os.environ, DISPLAY=display)
    start = time.monotonic()
    while time.monotonic() - start < longest:
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)], env=env,
                             capture_output=True, text=True).stdout.split()
        best, area = None, 0
        for wid in ids:
            out = subprocess.run(["xdotool", "getwindowgeometry", wid], env=env,
                                 capture_output=True, text=True).stdout
            m = re.search(r"Geometry: (\d+)x(\d+)", out)
            if m and int(m.group(1)) * int(m.group(2)) > area:
                best, area = wid, int(m.group(1)) * int(m.group(2))
        if best and area >= 500 * 400:
            subprocess.run(["xdotool", "windowmove", best, "0", "0", "windowsize", best,
                            str(size[0]), str(size[1])], env=env, check=False)
            return True
        time.sleep(0.2)
    return False


def count_calls(pid, seconds, xfd_inodes):
    """System calls of the client a second: X connection writes, poll, timerfd_settime (None
    without strace or with a window of 0 s)."""
    if seconds <= 0 or not shutil.which("strace"):
        return None
    out = tempfile.NamedTemporaryFile(delete=False, suffix=".strace").name
    proc = subprocess.Popen(["strace", "-f", "-qq", "-o", out, "-e",
                             "trace=poll,ppoll,timerfd_settime,write,writev,sendmsg", "-p",
                             str(pid)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    proc.send_signal(signal.SIGINT)
    proc.wait()
    counts = {"x_writes": 0, "poll": 0, "timerfd_settime": 0}
    with open(out, errors="replace") as f:
        for line in f:
            m = re.match(r"\d+\s+(\w+)\((\d+)?", line)
            if not m:
                continue
            call, fd = m.group(1), m.group(2)
            if call in ("poll", "ppoll"):
                counts["poll"] += 1
            elif call == "timerfd_settime":
                counts["timerfd_settime"] += 1
            elif fd is not None and int(fd) in xfd_inodes:
                counts["x_writes"] += 1
    os.unlink(out)
    return {k: v / seconds for k, v in counts.items()}


def x_connection_fds(pid, xpid):
    """The client's descriptors of its connections to the X server (`ss` names the peers);
    every socket of the client when that cannot be told."""
    sockets = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            m = re.match(r"socket:\[(\d+)\]", os.readlink(f"/proc/{pid}/fd/{fd}"))
        except OSError:
            continue
        if m:
            sockets[int(m.group(1))] = int(fd)
    try:
        listing = subprocess.run(["ss", "-xpn"], capture_output=True, text=True).stdout
    except OSError:
        return set(sockets.values())
    server = set()
    pairs = []
    for line in listing.splitlines():
        m = re.search(r"\s(\d+)\s+\S+\s+(\d+)\s+users:", line)
        if not m:
            continue
        local, peer = int(m.group(1)), int(m.group(2))
        if f"pid={xpid}," in line:
            server.add(local)
        if f"pid={pid}," in line:
            pairs.append((local, peer))
    fds = {sockets[local] for local, peer in pairs if peer in server and local in sockets}
    return fds or set(sockets.values())


def start_tool(run, name, args):
    out = open(os.path.join(run, name + ".out"), "w")
    err = open(os.path.join(run, name + ".log"), "w")
    proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                            start_new_session=True)
    for _ in range(300):
        with open(os.path.join(run, name + ".out")) as f:
            m = re.search(r"listening on 127\.0\.0\.1:(\d+)", f.read())
        if m:
            return proc, int(m.group(1))
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    raise SystemExit(f"client_load: {name} did not start (see {run}/{name}.log)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--idle", type=float, default=20)
    parser.add_argument("--hand", type=float, default=20)
    parser.add_argument("--strace", type=float, default=5)
    parser.add_argument("--art", help="the made art (default: BUILD_DIR/art)")
    parser.add_argument("--screen", default="1024x768", help="the X server's screen, WxH")
    parser.add_argument("--window", help="the client's main window, WxH")
    args = parser.parse_args()
    global SCREEN
    SCREEN = tuple(int(v) for v in args.screen.split("x"))
    build = os.path.abspath(args.build)
    art = os.path.abspath(args.art or os.path.join(build, "art"))
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            print(f"client_load: skipped ({tool} is missing)")
            return 0

    run = os.path.join(build, "client-load")
    shutil.rmtree(run, ignore_errors=True)
    for sub in ("hall", "client", "system", "trace"):
        os.makedirs(os.path.join(run, sub))
    procs = []
    try:
        # The X server, on a display number it picks itself.
        rfd, wfd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0",
                                 f"{SCREEN[0]}x{SCREEN[1]}x24",
                                 "-nolisten", "tcp"], pass_fds=(wfd,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        os.close(wfd)
        with os.fdopen(rfd) as f:
            display = ":" + f.readline().strip()
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy",
                   TAVO_SYSTEM_DIR=os.path.join(run, "system"),
                   TAVO_PLAY_TRACE=os.path.join(run, "trace"))
        os.environ.update(env)

        tables = os.path.join(ROOT, "tools/common/demo-tables.ini")
        server, server_port = start_tool(run, "devserver", [
            f"{build}/tools/devserver/tavo-devserver", "--tables", tables, "--robots", "3"])
        procs.append(server)
        proxy, proxy_port = start_tool(run, "proxy", [f"{build}/tools/proxy/tavo-proxy"])
        procs.append(proxy)
        web, web_port = start_tool(run, "web", [f"{build}/tools/web/tavo-web"])
        procs.append(web)

        client_dir = os.path.join(run, "client")
        subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools/art/stage.py"), "--art", art, "--res", os.path.join(ROOT, "res"), "--program",
                        client_dir], check=True, cwd=ROOT, stdout=subprocess.DEVNULL)
        os.environ["TAVO_RES_DIR"] = ":".join(
            [os.path.join(art, "res"), os.path.join(ROOT, "tests/framework/res"),
             os.path.join(ROOT, "res")])
        client = os.path.join(build, "mahjong/tavo")
        if not os.access(client, os.X_OK):
            found = subprocess.run(["find", build, "-name", "tavo", "-type", "f", "-perm",
                                    "-u+x"], capture_output=True, text=True).stdout.split()
            client = found[0]
        hall_env = dict(os.environ, TAVO_PROGRAM_DIR=os.path.join(run, "hall"))
        hall = subprocess.Popen(
            [f"{build}/tools/hall/tavo-hall", "--tables", tables, "--server",
             f"127.0.0.1:{server_port}", "--web", f"127.0.0.1:{web_port}", "--proxy",
             f"socks5:127.0.0.1:{proxy_port}", "--users", "1001", "--client", client,
             "--client-dir", client_dir], env=hall_env, stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(run, "hall.out"), "w"),
            stderr=open(os.path.join(run, "hall.log"), "w"))
        procs.append(hall)

        trace = Trace(os.path.join(run, "trace", "play-1001.trace"))
        _, first = trace.wait(lambda l: l.startswith("client pid="), 60)
        if not first:
            raise SystemExit("client_load: the client did not start")
        pid = int(re.search(r"pid=(\d+)", first).group(1))
        seen = 0
        if args.window:
            size = tuple(int(v) for v in args.window.split("x"))
            if not resize_main_window(display, pid, size):
                raise SystemExit("client_load: the client's window did not show")
            print(f"client_load: the main window made {size[0]} x {size[1]} on a "
                  f"{SCREEN[0]} x {SCREEN[1]} screen")
            seen = len(trace.lines())
        # The start button's point as the table shows it now (after a resize: a later view).
        at, view = trace.wait(lambda l: l.startswith("view ") and point(l, "start"), 60, seen)
        if at < 0 and seen:
            at, view = trace.wait(lambda l: l.startswith("view ") and point(l, "start"), 1)
        if at < 0:
            raise SystemExit("client_load: the client did not reach the table")
        park_pointer(display)
        settled = settle(pid)
        pids = {"tavo": pid, "X server": xvfb.pid}
        print(f"client_load: the table settled in {settled:.0f} s")
        print(f"client_load: load before {load()}")
        idle = measure(pids, args.idle, pid)
        print(f"idle {args.idle:.0f} s: tavo {idle['tavo']:.2f} %, X server "
              f"{idle['X server']:.2f} % of a core (load {load()}); tavo's busiest threads: "
              f"{idle['threads'] or 'none'}")
        xfds = x_connection_fds(pid, xvfb.pid)
        calls = count_calls(pid, args.strace, xfds)
        if calls:
            print(f"idle calls a second: socket writes (X requests batches) "
                  f"{calls['x_writes']:.1f}, poll {calls['poll']:.1f}, timerfd_settime "
                  f"{calls['timerfd_settime']:.1f}")

        # A hand on auto-play: start, the game's start notification, the auto-play button.
        seen = len(trace.lines())
        click(display, point(view, "start"))
        at, _ = trace.wait(lambda l: l.startswith("notify 211040 "), 60, seen)
        if at < 0:
            raise SystemExit("client_load: the hand did not start")
        for _ in range(3):
            _, v = trace.wait(lambda l: l.startswith("view ") and point(l, "autoplay"), 30, at)
            click(display, point(v, "autoplay"))
            on, _ = trace.wait(lambda l: l.startswith("view ") and " auto=1" in l, 10, at)
            if on >= 0:
                break
        park_pointer(display)
        hand = measure(pids, args.hand)
        ended = trace.wait(lambda l: l.startswith("dialog result"), 0, at)[0] >= 0
        print(f"hand {args.hand:.0f} s: tavo {hand['tavo']:.2f} %, X server "
              f"{hand['X server']:.2f} % of a core (load {load()})"
              + (" (the hand ended inside the window)" if ended else ""))
        calls = count_calls(pid, args.strace, xfds)
        if calls:
            print(f"hand calls a second: socket writes (X requests batches) "
                  f"{calls['x_writes']:.1f}, poll {calls['poll']:.1f}, timerfd_settime "
                  f"{calls['timerfd_settime']:.1f}")
    finally:
        # The hall first (it passes SIGTERM to the client), then the tools, then the X server.
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
