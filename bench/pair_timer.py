#!/usr/bin/env python3
"""Times two shell commands alternately (A, B, A, B, ...) and prints the medians of their CPU time (user + system
of the whole process tree), their peak memory and the ratio A/B. A setup command, untimed, may run before each
timed one (a fresh table for an import). Output of the timed commands goes to /dev/null.
Usage: pair_timer.py LABEL RUNS SETUP_A CMD_A SETUP_B CMD_B   (an empty SETUP means none)"""
import os
import statistics
import subprocess
import sys
import tempfile


def timed(command):
    # /usr/bin/time measures a child forked from its own small image, so the peak memory is the command's, not
    # this interpreter's; the shell execs or waits for what it runs, so their time is in its account.
    with tempfile.NamedTemporaryFile("r") as report, open(os.devnull, "wb") as null:
        done = subprocess.run(["/usr/bin/time", "-f", "%U %S %M", "-o", report.name, "bash", "-c", command],
                              stdout=null, stderr=null)
        if done.returncode != 0:
            sys.exit("failed: " + command)
        user, system, peak_kb = report.read().split()[-3:]
    return float(user) + float(system), float(peak_kb) / 1024.0


def untimed(command):
    if command:
        subprocess.run(["bash", "-c", command], check=True, stdout=subprocess.DEVNULL)


def main(label, runs, setup_a, cmd_a, setup_b, cmd_b):
    a, b, mem_a, mem_b = [], [], [], []
    for _ in range(int(runs)):
        untimed(setup_a)
        t, m = timed(cmd_a)
        a.append(t)
        mem_a.append(m)
        untimed(setup_b)
        t, m = timed(cmd_b)
        b.append(t)
        mem_b.append(m)
    ta, tb = statistics.median(a), statistics.median(b)
    print("%-34s %9.3f s %7.1f MiB %9.3f s %7.1f MiB %7.2f" % (label, ta, max(mem_a), tb, max(mem_b),
                                                              ta / tb if tb > 0 else float("nan")), flush=True)


if __name__ == "__main__":
    if len(sys.argv) != 7:
        sys.exit(__doc__)
    main(*sys.argv[1:])
