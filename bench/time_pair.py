#!/usr/bin/env python3
"""Times two commands in turns and prints one table row of medians (used by bench/compare).

    time_pair.py --runs N --name NAME [--each] [--settle S] OURS_CMD OURS_OUTPUT PEER_CMD PEER_OUTPUT

Each round runs both commands once, the order swapped every round, so that a slow spell of
the machine falls on both. Before every run its output file is removed (every run writes a
file that does not exist yet) and `sync` is called (no run pays for data another one left to
be written). A run's figures come from wait4(): wall time, user and system time, minor and
major page faults and peak resident memory, its child processes included.

--settle S waits S seconds before every run (after the sync). A virtual machine that hands
free memory back to its host does so a moment after it is freed; waiting lets it, so that
every run starts with the memory the last one freed gone, as on a machine just started.

A command without shell syntax is started directly; one with it through `bash -c`.
"""
import argparse
import os
import shlex
import statistics
import sys
import time


def argv_of(command):
    """The argument vector that runs `command`: its own words when it needs no shell."""
    lexer = shlex.shlex(command, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    try:
        tokens = list(lexer)
    except ValueError:
        return ["bash", "-c", command]
    operators = [t for t in tokens if t and all(ch in lexer.punctuation_chars for ch in t)]
    if operators or "$" in command or "`" in command:
        return ["bash", "-c", command]
    return shlex.split(command)


def run_once(argv, output, settle=0.0):
    """One run after removing `output` and a sync: a dict of its figures."""
    try:
        os.unlink(output)
    except FileNotFoundError:
        pass
    os.sync()
    if settle > 0:
        time.sleep(settle)
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        pid = os.posix_spawnp(argv[0], argv, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, null.fileno(), 1),
                                            (os.POSIX_SPAWN_DUP2, null.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {shlex.join(argv)}")
    return {
        "wall": wall,
        "user": usage.ru_utime,
        "sys": usage.ru_stime,
        "minflt": usage.ru_minflt,
        "majflt": usage.ru_majflt,
        "rss": usage.ru_maxrss / 1024.0,  # MiB
    }


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--name", required=True)
    parser.add_argument("--each", action="store_true", help="print every run beneath the row")
    parser.add_argument("--settle", type=float, default=0.0, help="seconds to wait before every run")
    parser.add_argument("ours")
    parser.add_argument("ours_output")
    parser.add_argument("peer")
    parser.add_argument("peer_output")
    args = parser.parse_args()

    ours_argv, peer_argv = argv_of(args.ours), argv_of(args.peer)
    # One untimed run of each first: a command that fails stops the script.
    run_once(ours_argv, args.ours_output)
    run_once(peer_argv, args.peer_output)
    ours, peer = [], []
    for round_ in range(args.runs):
        if round_ % 2 == 0:
            ours.append(run_once(ours_argv, args.ours_output, args.settle))
            peer.append(run_once(peer_argv, args.peer_output, args.settle))
        else:
            peer.append(run_once(peer_argv, args.peer_output, args.settle))
            ours.append(run_once(ours_argv, args.ours_output, args.settle))

    peer_name = args.peer.split()[0]
    o, p = median(ours, "wall"), median(peer, "wall")
    print(f"{args.name:<30} {o:7.3f}s {median(ours, 'sys'):6.3f}s {median(ours, 'minflt'):7.0f} "
          f"{median(ours, 'majflt'):4.0f} | {p:7.3f}s {median(peer, 'sys'):6.3f}s "
          f"{median(peer, 'minflt'):7.0f} {median(peer, 'majflt'):4.0f} | {o / p:5.2f}  {peer_name}",
          flush=True)
    if args.each:
        for who, runs in (("ours", ours), ("peer", peer)):
            for i, r in enumerate(runs):
                print(f"    {who} run {i + 1}: wall {r['wall']:.3f} s, user {r['user']:.3f} s, "
                      f"sys {r['sys']:.3f} s, minor faults {r['minflt']}, major faults {r['majflt']}, "
                      f"peak {r['rss']:.1f} MiB", flush=True)


if __name__ == "__main__":
    main()
