#!/usr/bin/env python3
"""Compares pdfprobe's answers on the corpus with pdfinfo's and qpdf's.

For every file of manifest.json: the document information (pdfinfo -enc UTF-8 -rawdates -box, its
first page's MediaBox; the version from the file's first line), and the password answers (qpdf
--requires-password and qpdf --show-encryption --password=...). Files the reader cannot read by
design must give their documented status: 19 for cross-reference streams, 10 for AES, and 9 for a
file whose first line is not its header, which pdfinfo and qpdf still open.

Usage: compare_corpus.py PDFPROBE CORPUS_DIR
"""
import calendar
import concurrent.futures
import json
import os
import re
import subprocess
import sys

NOT_PDF, STRUCTURE, UNSUPPORTED, WRONG_PASSWORD = 9, 19, 10, 11
TEXT_FIELDS = {"Title": "title", "Subject": "subject", "Author": "author", "Keywords": "keywords",
               "Creator": "creator", "Producer": "producer"}
ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")


def run(args):
    return subprocess.run(args, capture_output=True, env=ENV)


def pdfprobe(tool, paths, password, whole_file):
    """One run over many files: one JSON object per file, in order."""
    args = [tool, "--json"] + (["--whole-file"] if whole_file else []) + ["--password", password, "--"] + paths
    lines = run(args).stdout.decode("utf-8").splitlines()
    return [json.loads(line) for line in lines]


def check_password(tool, path, password):
    out = run([tool, "--check-password", password, path]).stdout.decode()
    return int(re.search(r"status: (\d+)", out).group(1))


def pdfinfo(path, password):
    args = ["pdfinfo", "-enc", "UTF-8", "-rawdates", "-box", "-f", "1", "-l", "1"]
    if password:
        args += ["-upw", password]
    result = run(args + [path])
    fields, key = {}, None
    for line in result.stdout.decode("utf-8", errors="replace").splitlines():
        match = re.match(r"^([A-Z][A-Za-z0-9 ]*?):\s?(.*)$", line)
        if match:
            key = match.group(1)
            fields[key] = match.group(2).strip()
        elif key:
            fields[key] += "\n" + line  # a value that holds a line end
    return result.returncode, fields


def midnight(raw):
    """What the reader must give for a date string: UTC midnight of its day (TZ is UTC)."""
    match = re.match(r"^D:(\d{4})(\d{2})(\d{2})", raw or "")
    if not match:
        return 0
    year, month, day = map(int, match.groups())
    if year < 1971 or not 1 <= month <= 12 or not 1 <= day <= 31:
        return 0
    return calendar.timegm((year, month, 1, 0, 0, 0)) + (day - 1) * 86400


def qpdf_accepts(path, password):
    # The password test of qpdf --check, without checking every stream.
    result = run(["qpdf", "--show-encryption", "--password=" + password, path])
    return result.returncode != 2 and b"Incorrect password supplied" not in result.stdout


def compare(tool, corpus, entry, mapped, whole):
    path = os.path.join(corpus, entry["file"])
    user, owner, expect = entry["user"], entry["owner"], entry["expect"]
    problems = []
    if mapped != whole:
        problems.append("mapped and whole-file answers differ: %s / %s" % (mapped, whole))
    status = mapped["status"]

    # The password check answers 11 for any document it cannot judge.
    if expect == "structure":
        if status != STRUCTURE:
            problems.append("expected status 19 (cross-reference stream), got %d" % status)
        if check_password(tool, path, user) != WRONG_PASSWORD:
            problems.append("expected the password check to answer 11")
        return problems
    if expect == "unsupported":
        if status != UNSUPPORTED:
            problems.append("expected status 10 (AES), got %d" % status)
        if check_password(tool, path, user) != WRONG_PASSWORD:
            problems.append("expected the password check to answer 11")
        return problems
    if expect == "not a PDF file":
        # The header is looked for on the first line only; the outside readers look further.
        if status != NOT_PDF:
            problems.append("expected status 9 (not a PDF file), got %d" % status)
        if check_password(tool, path, user) != NOT_PDF:
            problems.append("expected the password check to answer 9")
        if pdfinfo(path, user)[0] != 0:
            problems.append("pdfinfo does not open it")
        if run(["qpdf", "--check", path]).returncode not in (0, 3):
            problems.append("qpdf does not open it")
        return problems
    if status != 0:
        return problems + ["status %d" % status]

    code, info = pdfinfo(path, user)
    if code != 0:
        return problems + ["pdfinfo failed"]
    for theirs, ours in TEXT_FIELDS.items():
        if info.get(theirs, "").strip() != mapped[ours].strip():
            problems.append("%s: pdfinfo %r, pdfprobe %r" % (theirs, info.get(theirs, ""), mapped[ours]))
    for theirs, ours in (("CreationDate", "creation_date"), ("ModDate", "modification_date")):
        if midnight(info.get(theirs)) != mapped[ours]:
            problems.append("%s: pdfinfo %r, pdfprobe %d" % (theirs, info.get(theirs), mapped[ours]))
    if int(info.get("Pages", "-1")) != mapped["pages"]:
        problems.append("Pages: pdfinfo %s, pdfprobe %d" % (info.get("Pages"), mapped["pages"]))
    box = [float(v) for v in info.get("Page    1 MediaBox", "0 0 0 0").split()]
    for name, extent in (("width", box[2] - box[0]), ("height", box[3] - box[1])):
        if abs(abs(extent) - mapped[name]) >= 1.0:
            problems.append("%s: pdfinfo %.2f, pdfprobe %d" % (name, extent, mapped[name]))
    with open(path, "rb") as f:
        version = re.match(rb"%PDF-(\d+\.\d+)", f.readline()).group(1).decode()
    if version != mapped["version"]:
        problems.append("version: file %s, pdfprobe %s" % (version, mapped["version"]))

    # Passwords: qpdf decides whether each one opens the file.
    encrypted = run(["qpdf", "--requires-password", path]).returncode != 2
    for password in ([user, owner, "wrong"] if encrypted else ["anything"]):
        want = 0 if not encrypted or qpdf_accepts(path, password) else WRONG_PASSWORD
        got = check_password(tool, path, password)
        if got != want:
            problems.append("password %r: qpdf %s, pdfprobe status %d" % (password, want == 0, got))
    return problems


def main():
    tool, corpus = sys.argv[1], sys.argv[2]
    with open(os.path.join(corpus, "manifest.json")) as f:
        manifest = json.load(f)
    answers = {}
    for password in sorted({entry["user"] for entry in manifest}):
        entries = [entry for entry in manifest if entry["user"] == password]
        paths = [os.path.join(corpus, entry["file"]) for entry in entries]
        for entry, mapped, whole in zip(entries, pdfprobe(tool, paths, password, False),
                                        pdfprobe(tool, paths, password, True)):
            answers[entry["file"]] = (mapped, whole)
    with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
        results = list(pool.map(lambda entry: (entry, compare(tool, corpus, entry, *answers[entry["file"]])),
                                manifest))
    failed = 0
    for entry, problems in results:
        print("%-8s %s (%s)" % ("FAIL" if problems else "ok", entry["file"], entry["expect"]))
        for problem in problems:
            print("         " + problem)
        failed += bool(problems)
    print("corpus: %d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
