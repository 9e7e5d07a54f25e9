#!/usr/bin/env python3
"""The protection-password digest, written apart from the C++ one so each checks the other.

Reads lines "<digits> <number> [<group width> <base>]" on stdin and prints one digest a line.
"""
import sys

GROUP_WIDTH = 4
BASE = 10000


def digest(digits, number, width=GROUP_WIDTH, base=BASE):
    groups = []
    rest = digits
    while len(rest) > width and len(groups) < 3:
        groups.append(rest[:width])
        rest = rest[width:]
    if rest:
        groups.append(rest)
    total = sum(int(g) for g in groups)
    # C division truncates toward zero; Python's floors.
    quotient = abs(number) // base * (1 if number >= 0 else -1)
    remainder = number - quotient * base
    total += quotient + remainder
    total &= 0xFFFFFFFF
    return total - (1 << 32) if total >= 1 << 31 else total


def main():
    for line in sys.stdin:
        parts = line.split()
        if not parts:
            continue
        digits, number = parts[0], int(parts[1])
        if len(parts) >= 4:
            print(digest(digits, number, int(parts[2]), int(parts[3])))
        else:
            print(digest(digits, number))


if __name__ == "__main__":
    main()
