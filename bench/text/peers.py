#!/usr/bin/env python3
"""Python's own edits on the benchmark's three 1 MiB texts, as
bench/text/text_bench times the module's: re.sub(r'\\+', r'\\', text) on a
text of backslashes, str.replace(';', '; ') and str.replace(';', '') on
"abc;" repeated. Prints "1mib KEY MS" lines, best of 5 runs each."""
import re
import time

MIB = 1 << 20


def best(run, rounds=5):
    fastest = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest


backslashes = "\\" * MIB
every_fourth = ("abc;" * (MIB // 4))[:MIB]
runs = re.compile(r"\\+")
cases = [
    ("collapse", lambda: runs.sub(r"\\", backslashes)),
    ("replace_grow", lambda: every_fourth.replace(";", "; ")),
    ("replace_delete", lambda: every_fourth.replace(";", "")),
]
for key, run in cases:
    print("  1mib %s %.4f" % (key, best(run) * 1e3))
