#!/usr/bin/env python3
"""The share of the tool's own instructions in a callgrind profile of the runner.

Reads the callgrind output files given and sums each one's self cost (Ir) by the object the
instructions ran in. The tool's own are the runner's program itself (its code, the data modules and
the Firebird layer are linked into it), Qt's libraries and the C++ library; the rest are Firebird's
client and engine, the C library and the kernel's interface. Prints, for each file, the rows given by
--rows, the instructions per row and the tool's share of them.
"""

import argparse
import os
import re
import sys

OWN = re.compile(r"(^|/)(blob-insert-bench|libQt6[^/]*|libstdc\+\+[^/]*)$")


def self_costs_by_object(path):
    names = {}
    costs = {}
    current = None
    skip_next = False
    with open(path, encoding="utf-8", errors="replace") as profile:
        for line in profile:
            line = line.rstrip("\n")
            if skip_next:
                # The line after calls= is the call's inclusive cost, not the caller's own.
                skip_next = False
                continue
            if line.startswith(("ob=", "cob=")):
                # An object is named once, where it first appears, as a caller's or a callee's.
                match = re.match(r"c?ob=\((\d+)\)(?: (.*))?", line)
                key = match.group(1) if match else line.split("=", 1)[1]
                if match and match.group(2) is not None:
                    names[key] = match.group(2)
                if line.startswith("ob="):
                    current = key
            elif line.startswith("calls="):
                skip_next = True
            elif line and (line[0].isdigit() or line[0] in "+-*") and current is not None:
                fields = line.split()
                if len(fields) >= 2:
                    costs[current] = costs.get(current, 0) + int(fields[1])
    return {names.get(key, key): cost for key, cost in costs.items()}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, required=True, help="rows inserted while collecting")
    parser.add_argument("--label", default="", help="what the run was, for the line printed")
    parser.add_argument("profiles", nargs="+")
    arguments = parser.parse_args()
    total = 0
    own = 0
    for path in arguments.profiles:
        for name, cost in self_costs_by_object(path).items():
            total += cost
            if OWN.search(os.path.basename(name)):
                own += cost
    if total == 0:
        sys.exit("no instructions in " + " ".join(arguments.profiles))
    print(f"{arguments.label}: {total / arguments.rows:,.0f} instructions a row, "
          f"the tool's own {own / arguments.rows:,.0f} ({100 * own / total:.2f}%)")


if __name__ == "__main__":
    main()
