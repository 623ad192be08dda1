#!/usr/bin/env python3
"""Every message the programs say (messages::Error) stands in a manual page: its words, in
their order, with a few of the manual's in place of each value it fills in, are found in
kestrawl-diag.1.in or kestrawl-diag-report.1.in, once the manual's markup is taken off.

Usage: manual_messages.py SOURCE-DIR"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
# The program's own code: the tests, the fuzzers and the benchmark's tools say nothing to users.
skip = {"tests", "fuzz", "bench", "docs", "packaging", "cmake", "scripts"}
call = re.compile(r'messages::Error\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)')
literal = re.compile(r'"((?:[^"\\]|\\.)*)"')
conversion = re.compile(r"(?:0x)?%[-+ #0-9.]*(?:hh|h|ll|l|z|j|t)?[diouxXscp]")


def manual_text(path):
    words = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith(".\\\""):
            continue
        if line.startswith("."):
            line = line.split(None, 1)[1] if " " in line else ""
        line = line.replace('"', "")
        for markup, text in (("\\(aq", "'"), ("\\-", "-"), ("\\e", "\\"), ("\\fR", ""),
                             ("\\fB", ""), ("\\fI", ""), ("\\&", "")):
            line = line.replace(markup, text)
        words.append(line)
    return re.sub(r"\s+", " ", " ".join(words))


manual = " ".join(manual_text(root / "docs" / name)
                  for name in ("kestrawl-diag.1.in", "kestrawl-diag-report.1.in"))

missing = []
for source in sorted(root.rglob("*.[ch]pp")):
    parts = source.relative_to(root).parts
    if parts[0] in skip or parts[0].startswith("build"):
        continue
    text = source.read_text(encoding="utf-8")
    for found in call.finditer(text):
        message = "".join(literal.findall(found.group(1)))
        message = message.replace('\\"', '"').replace("\\\\", "\\")
        pieces = [re.sub(r"\s+", " ", p).strip() for p in conversion.split(message)]
        if max(len(p) for p in pieces) < 8:
            continue  # a message made elsewhere, handed on whole
        # Its words in their order, each value a few words of the manual's (a name, REASON).
        words = r".{0,60}?".join(re.escape(p) for p in pieces if p)
        piece = message
        if not re.search(words, manual):
            line = text.count("\n", 0, found.start()) + 1
            missing.append(f"{source.relative_to(root)}:{line}: '{piece}'")

for m in missing:
    print(f"not in the manual: {m}")
sys.exit(1 if missing else 0)
