# A run's verdict as JSON (--verdict-json) against the run itself: its base, cycles,
# readings and --check status, the verdict on standard error (its first line, each
# finding's text, one unindented line for each finding that is not a consequence), and
# each finding's cycles. With findings given, the document's findings must be exactly
# those, in order, each in the short form below.
#
# A finding's short form: its kind (a "+" before it for a consequence of the one before),
# the channels ("channels 12-13"), a stuck line and what it reads ("line 3 reads 1"), and
# when it held: "every cycle" or "in 2 of 6 cycles, 3 to 6".
#
# Usage: check_verdict.py DOCUMENT VERDICT-TEXT STATUS BASE CYCLES [FINDING...]
# Prints what differs and exits 1; nothing and 0 when the document holds.
import json
import sys

ANSWER_STATUS = {"pass": 0, "no_fault_found": 0, "fault": 3, "setting": 4, "undecided": 5,
                 "unread": 5}
FINDING_FIELDS = ["kind", "consequence", "intermittent", "table", "channels", "lines",
                  "cycles_held", "first_cycle", "last_cycle", "first_time_utc",
                  "last_time_utc", "figures", "text"]


def spans(numbers):
    """12, 13, 14, 20 as '12-14,20'."""
    out, start = [], None
    for i, n in enumerate(numbers):
        if start is None:
            start = n
        if i + 1 == len(numbers) or numbers[i + 1] != n + 1:
            out.append(str(start) if start == n else f"{start}-{n}")
            start = None
    return ",".join(out)


def short_form(finding, cycles):
    words = ("+" if finding["consequence"] else "") + finding["kind"]
    if finding["channels"]:
        words += " channels " + spans(finding["channels"])
    if finding["kind"] == "stuck_line":
        words += f" line {spans(finding['lines'])} reads {finding['reads']}"
    if finding["intermittent"]:
        return words + (f", in {finding['cycles_held']} of {cycles} cycles,"
                        f" {finding['first_cycle']} to {finding['last_cycle']}")
    return words + ", every cycle"


def problems(doc, verdict, status, base, cycles, wanted):
    lines = verdict.splitlines()
    flat = " ".join(verdict.split())
    if doc.get("format") != 2:
        yield f"format is {doc.get('format')!r}, not 2"
    if doc.get("base") != "0x" + base.upper() or doc.get("card_answers") is not True:
        yield f"base {doc.get('base')!r}, card_answers {doc.get('card_answers')!r}: not a card at {base}"
    if doc.get("status") != status or ANSWER_STATUS.get(doc.get("answer")) != status:
        yield f"status {doc.get('status')!r}, answer {doc.get('answer')!r}: --check gave {status}"
    if doc.get("byte_order") not in ("manual", "high-first", "undecided"):
        yield f"byte_order {doc.get('byte_order')!r}"
    if doc.get("cycles") != cycles or doc.get("readings") != cycles * 96:
        yield f"{doc.get('cycles')!r} cycles, {doc.get('readings')!r} readings: not {cycles} of 96"
    if not lines or doc.get("verdict") != lines[0]:
        yield f"verdict {doc.get('verdict')!r} is not the first line on standard error"
    findings = doc.get("findings", [])
    for f in findings:
        missing = [k for k in FINDING_FIELDS if k not in f]
        if missing:
            yield f"a finding without {', '.join(missing)}: {f}"
            return
        if f["intermittent"] != (f["cycles_held"] < cycles) or not (
                1 <= f["first_cycle"] <= f["last_cycle"] <= cycles) or (
                f["last_cycle"] - f["first_cycle"] + 1 < f["cycles_held"]):
            yield f"{f['kind']}: held {f['cycles_held']} cycles, {f['first_cycle']} to {f['last_cycle']}"
        if " ".join(f["text"].split()) not in flat:
            yield f"{f['kind']}: its text is not in the verdict: {f['text']!r}"
    # Below the first line: the byte order's line, then one for each finding, then the
    # answer's class with what it rests on.
    said = sum(1 for line in lines[1:]
               if line and not line[0].isspace() and not line.startswith("answer: "))
    counted = sum(1 for f in findings if not f["consequence"])
    if lines and not lines[0].startswith("no card") and said != counted + 1:
        yield f"the verdict says {said - 1} findings, the document {counted}"
    if wanted is not None:
        got = [short_form(f, cycles) for f in findings]
        if got != wanted:
            yield f"findings {got}, not {wanted}"


def main():
    path, verdict_path, status, base, cycles = sys.argv[1:6]
    wanted = sys.argv[6:] or None
    if wanted == [""]:
        wanted = []
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    with open(verdict_path, encoding="utf-8") as f:
        verdict = f.read()
    found = list(problems(doc, verdict, int(status), base, int(cycles), wanted))
    for p in found:
        print(f"{path}: {p}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
