#!/usr/bin/env python3
"""CPU while playing: the disk under Xvfb with SDL's dummy audio, against libopenmpt rendering
the same stretch of the same song alone (in one go, and at the pace a device asks for it).

Runs the disk for SECONDS (after a warm-up) on a virtual display, reads the CPU time the program
and the X server spent from /proc, and the frames per second from the program's -v line at its
end; then renders SECONDS of the first song with libopenmpt (44,100 Hz stereo, as the program
plays it) and takes its CPU time. Extra arguments go to the program (-nopace, -zoom 2, -gdi).
With --wine the disk is the Windows one (build-win64/disk) and korvath.exe runs under Wine
(wine64, the prefix the Windows tests use); the program's figure is then the Wine process's. Its
sound goes to Wine's audio driver: without a sound device (as on a build machine) the program
plays silently; --pulse gives it a private PulseAudio with a null sink (as
tests/windows/sound_gaps.sh does), so the figure includes Wine's audio threads in the process.

    cpu_play.py --disk build/disk [--seconds 30] [program options...]
    cpu_play.py --wine [--pulse] --disk build-win64/disk [--seconds 20] [-gdi]
"""

import argparse
import ctypes
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from xdisplay import Display  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User plus system time of a process and all its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


WINE = os.environ.get("WINE", "/usr/lib/wine/wine64")
WINESERVER = os.environ.get("WINESERVER", "/usr/lib/wine/wineserver")


def start_pulse(work):
    """A PulseAudio of its own in `work` with a null sink as the default output; the variables
    that lead a client to it."""
    run = os.path.join(work, "run")
    os.makedirs(run, mode=0o700)
    os.makedirs(os.path.join(work, "home"))
    env = dict(XDG_RUNTIME_DIR=run, PULSE_RUNTIME_PATH=os.path.join(run, "pulse"),
               HOME=os.path.join(work, "home"))
    script = os.path.join(work, "pulse.pa")
    with open(script, "w") as f:
        f.write("load-module module-native-protocol-unix\n"
                "load-module module-null-sink sink_name=korvath rate=44100 channels=2\n"
                "set-default-sink korvath\n")
    subprocess.run(["pulseaudio", "--start", "--exit-idle-time=-1", "-n", "-F", script,
                    "--log-target=file:" + os.path.join(work, "pulse.log")],
                   env=dict(os.environ, **env), check=True)
    return env


def play(disk, seconds, options, warmup, wine, pulse_env=None):
    display = Display(800, 600, depth=24)
    env = dict(display.env, SDL_AUDIODRIVER="dummy")
    if pulse_env:
        env.update(pulse_env)
    command = [os.path.join(disk, "korvath"), "-v", *options]
    if wine:
        env.update(WINEPREFIX=os.environ.get("KORVATH_WINEPREFIX",
                                             "/var/cache/korvath-mingw/wine64"),
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", KORVATH_NO_BOX="1")
        command = [WINE, "korvath.exe", "-v", *options]
    program = subprocess.Popen(command, cwd=disk, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    try:
        window = None
        for _ in range(200):
            window = next(iter(v for k, v in display.windows().items() if k and k != "korvath"
                               and v[3] >= 350), None)
            if window:
                break
            time.sleep(0.05)
        if not window:
            raise SystemExit("no window appeared: %r" % program.communicate(timeout=5)[1])
        time.sleep(warmup)
        p0, x0, t0 = cpu_seconds(program.pid), cpu_seconds(display.server.pid), time.time()
        time.sleep(seconds)
        p1, x1, t1 = cpu_seconds(program.pid), cpu_seconds(display.server.pid), time.time()
        display.run("xdotool", "windowfocus", "--sync", str(window[0]))
        display.run("xdotool", "key", "Escape")
        err = program.communicate(timeout=10)[1]
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        if wine:
            subprocess.run([WINESERVER, "-k"], env=env, check=False)
        display.close()
    wall = t1 - t0
    m = re.search(r"video: (\d+) frames in ([\d.]+) s, ([\d.]+) per second, (.*)", err)
    path = re.search(r"video: (\w+ \w+), converter row (-?\d+), scale ([\d.]+)", err)
    return (p1 - p0) / wall, (x1 - x0) / wall, m, path, err


def render_alone(module_path, seconds, real_time=False, ahead=1):
    """CPU seconds libopenmpt spends rendering `seconds` of the module, as the program plays it:
    in one go, or with real_time `ahead` device buffers (1,024 frames each) read back to back at
    the pace the device asks for them (each burst starts with the caches cold: one read per
    buffer costs several times more; the program's sound thread reads 8 at a time). Only the
    reads are timed (the thread's CPU clock), not this script's loop."""
    lib = ctypes.CDLL("libopenmpt.so.0")
    lib.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    lib.openmpt_module_create_from_memory2.argtypes = [
        ctypes.c_char_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
        ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    lib.openmpt_module_read_interleaved_stereo.restype = ctypes.c_size_t
    lib.openmpt_module_read_interleaved_stereo.argtypes = [ctypes.c_void_p, ctypes.c_int32,
                                                           ctypes.c_size_t, ctypes.c_void_p]
    lib.openmpt_module_set_repeat_count.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    lib.openmpt_module_ctl_set_integer.argtypes = [ctypes.c_void_p, ctypes.c_char_p,
                                                   ctypes.c_int64]
    lib.openmpt_module_destroy.argtypes = [ctypes.c_void_p]
    with open(module_path, "rb") as f:
        data = f.read()
    module = lib.openmpt_module_create_from_memory2(data, len(data), None, None, None, None,
                                                    None, None, None)
    if not module:
        raise SystemExit("libopenmpt cannot read %s" % module_path)
    lib.openmpt_module_set_repeat_count(module, -1)  # the whole stretch, even past the end
    lib.openmpt_module_ctl_set_integer(module, b"dither", 0)
    frames, chunk = 44100 * seconds, 1024
    buffer = (ctypes.c_int16 * (2 * chunk))()
    done, spent = 0, 0.0
    if real_time:
        start = time.monotonic()
        while done < frames:
            t0 = time.thread_time()
            for _ in range(ahead):
                done += (lib.openmpt_module_read_interleaved_stereo(module, 44100, chunk, buffer)
                         or chunk)
            spent += time.thread_time() - t0
            wait = start + done / 44100 - time.monotonic()
            if wait > 0:
                time.sleep(wait)
        lib.openmpt_module_destroy(module)
        return spent
    start = resource.getrusage(resource.RUSAGE_SELF)
    while done < frames:
        done += lib.openmpt_module_read_interleaved_stereo(module, 44100, chunk, buffer) or chunk
    end = resource.getrusage(resource.RUSAGE_SELF)
    lib.openmpt_module_destroy(module)
    return (end.ru_utime - start.ru_utime) + (end.ru_stime - start.ru_stime)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--disk", required=True, help="the assembled disk's folder")
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--warmup", type=float, default=3.0)
    parser.add_argument("--song", default="heroes01.xm", help="the first song of the programme")
    parser.add_argument("--wine", action="store_true", help="korvath.exe under Wine")
    parser.add_argument("--pulse", action="store_true",
                        help="with --wine: a private PulseAudio with a null sink for its sound")
    args, options = parser.parse_known_args()
    disk = os.path.abspath(args.disk)

    if args.pulse and not args.wine:
        parser.error("--pulse goes with --wine")
    work = tempfile.mkdtemp(prefix="korvath-cpu-") if args.pulse else None
    pulse_env = None
    try:
        if work:
            pulse_env = start_pulse(work)
        program, xserver, frames, path, err = play(disk, args.seconds, options, args.warmup,
                                                    args.wine, pulse_env)
    finally:
        if pulse_env:
            subprocess.run(["pulseaudio", "--kill"], env=dict(os.environ, **pulse_env),
                           check=False)
        if work:
            shutil.rmtree(work, ignore_errors=True)
    if not args.wine:
        sound = "SDL dummy audio"
    elif "sound: no audio device" in err:
        sound = "no audio device (the program's silent output)"
    else:
        sound = "Wine's audio driver" + (" into a PulseAudio null sink" if args.pulse else "")
    alone = render_alone(os.path.join(disk, args.song), args.seconds) / args.seconds
    paced = render_alone(os.path.join(disk, args.song), args.seconds, True) / args.seconds
    paced8 = render_alone(os.path.join(disk, args.song), args.seconds, True, 8) / args.seconds
    print("korvath%s %s over %d s on Xvfb 800x600x24, %s" %
          (".exe under Wine" if args.wine else "", " ".join(options) or "(no options)",
           args.seconds, sound))
    if path:
        print("  path:                 %s, converter row %s, scale %s" % path.groups())
    print("  program:              %5.2f%% of a core" % (100 * program))
    print("  X server:             %5.2f%% of a core" % (100 * xserver))
    print("  program + X server:   %5.2f%% of a core (goal <= %s%%)" %
          (100 * (program + xserver), "3" if args.wine else "0.5"))
    print("  libopenmpt alone:     %5.2f%% of a core (%s, same %d s)" % (100 * alone, args.song,
                                                                        args.seconds))
    print("  at real time:         %5.2f%% of a core (the same reads, 1,024 frames at a time at "
          "the device's pace)" % (100 * paced))
    print("  8 at a time:          %5.2f%% of a core (8 such reads back to back every 8 buffers, as "
          "the program's sound thread reads)" % (100 * paced8))
    if frames:
        print("  frames per second:    %s (%s; goal 55-65), %s frames in %s s" %
              (frames.group(3), frames.group(4), frames.group(1), frames.group(2)))
    else:
        print("  frames per second:    unknown; stderr %r" % err)
    drawn = re.search(r"video: (\d+) of them drawn", err)
    if drawn:
        print("  frames drawn:         %s (the others kept on screen unchanged)" % drawn.group(1))
    return 0


if __name__ == "__main__":
    sys.exit(main())
