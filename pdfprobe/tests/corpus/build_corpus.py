#!/usr/bin/env python3
"""Builds the comparison corpus from PDF files that other programs wrote.

Sources: the PDF manuals of a few Debian documentation packages (found with dpkg -L) and
ghostscript's ps2pdf output for PostScript files those packages ship. For each source, qpdf
writes a classic-table twin, a linearized copy and encrypted copies (RC4 40 and 128 bits, RC4 with
crypt filters, AES, clear-text metadata); an incremental update of our own is appended to the
classic twin, and copies of that twin are put after a line that is not their header. manifest.json
lists every file with its passwords and what the reader must give.

Usage: build_corpus.py OUT_DIR   (does nothing when OUT_DIR already holds this script's corpus)
"""
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

PACKAGES = ["camlidl-doc", "freefem-doc", "python-reportlab-doc", "xorg-docs", "gri-pdf-doc"]
XORG_DOCS = {"README"}
POSTSCRIPT = ["refcard.ps.gz"]
USER, OWNER = "probe-user", "probe-owner"


def package_files(package):
    listing = subprocess.run(["dpkg", "-L", package], check=True, capture_output=True, text=True).stdout
    return [line for line in listing.splitlines() if os.path.isfile(line)]


def sources(work):
    """(name, path) of every source PDF, unpacked or converted into `work`."""
    found = []
    for package in PACKAGES:
        for path in package_files(package):
            base = os.path.basename(path)
            if base.endswith(".pdf.gz"):
                stem = base[:-7]
                if package == "xorg-docs" and stem not in XORG_DOCS:
                    continue
                target = os.path.join(work, stem + ".pdf")
                with gzip.open(path) as packed, open(target, "wb") as out:
                    shutil.copyfileobj(packed, out)
                found.append((stem, target))
            elif base.endswith(".pdf"):
                found.append((base[:-4], path))
            elif base in POSTSCRIPT:
                stem = base[:-6] + "-ps2pdf"
                source = os.path.join(work, base[:-3])
                with gzip.open(path) as packed, open(source, "wb") as out:
                    shutil.copyfileobj(packed, out)
                target = os.path.join(work, stem + ".pdf")
                subprocess.run(["ps2pdf", source, target], check=True)
                found.append((stem, target))
    return sorted(found)


def uses_xref_stream(path):
    data = open(path, "rb").read()
    tail = data[-1024:]
    match = re.search(rb"startxref\s+(\d+)", tail)
    if not match:
        return False
    offset = int(match.group(1))
    return data[offset:offset + 4] != b"xref"


def qpdf(source, target, *options):
    # qpdf exits 3 for warnings, which still leave a good file.
    result = subprocess.run(["qpdf", "--allow-weak-crypto", "--static-id", *options, "--", source, target],
                            capture_output=True)
    if result.returncode not in (0, 3):
        raise SystemExit("qpdf failed on %s: %s" % (source, result.stderr.decode(errors="replace")))


def append_update(source, target):
    """Appends an incremental update that replaces the information dictionary."""
    data = open(source, "rb").read()
    trailer = data[data.rindex(b"trailer"):]
    size = int(re.search(rb"/Size (\d+)", trailer).group(1))
    root = re.search(rb"/Root (\d+ \d+ R)", trailer).group(1)
    ids = re.search(rb"/ID \[[^\]]*\]", trailer)
    previous = int(re.search(rb"startxref\s+(\d+)", data[-64:]).group(1))
    if not data.endswith(b"\n"):
        data += b"\n"
    offset = len(data)
    data += (b"%d 0 obj\n<< /Title (Appended \\(incremental\\) title) /Author <FEFF00C9006C00E9006E0065>"
             b" /Producer (pdfprobe corpus) /ModDate (D:20240229235959-08'00') >>\nendobj\n" % size)
    xref = len(data)
    data += b"xref\n%d 1\n%010d 00000 n \n" % (size, offset)
    data += b"trailer\n<< /Size %d /Root %s /Info %d 0 R /Prev %d " % (size + 1, root, size, previous)
    if ids:
        data += ids.group(0) + b" "
    data += b">>\nstartxref\n%d\n%%%%EOF\n" % xref
    open(target, "wb").write(data)


def preceded(source, target, size):
    """Writes the source after a line of `size` bytes that is not its header: other readers look
    for the header in the first 1024 bytes, the reader on the first line only."""
    data = open(source, "rb").read()
    open(target, "wb").write(b"x" * (size - 1) + b"\n" + data)


def main():
    out = os.path.abspath(sys.argv[1])
    stamp = os.path.join(out, "stamp")
    script_hash = hashlib.sha256(open(__file__, "rb").read()).hexdigest()
    if os.path.exists(stamp) and open(stamp).read() == script_hash:
        return
    shutil.rmtree(out, ignore_errors=True)
    work = os.path.join(out, "sources")
    os.makedirs(work)
    manifest = []

    def add(path, expect, password="", owner=""):
        manifest.append({"file": os.path.relpath(path, out), "expect": expect, "user": password, "owner": owner})

    for name, path in sources(work):
        original = os.path.join(out, name + ".orig.pdf")
        shutil.copyfile(path, original)
        add(original, "structure" if uses_xref_stream(original) else "read")
        classic = os.path.join(out, name + ".classic.pdf")
        qpdf(path, classic, "--object-streams=disable")
        add(classic, "read")
        plain = ["--object-streams=disable"]
        variants = [
            ("linearized", ["--linearize"], "read", False),
            ("rc4-40", ["--encrypt", USER, OWNER, "40"], "read", True),
            ("rc4-128", ["--encrypt", USER, OWNER, "128", "--use-aes=n"], "read", True),
            ("rc4-v4", ["--encrypt", USER, OWNER, "128", "--force-V4", "--use-aes=n"], "read", True),
            ("cleartext-metadata",
             ["--encrypt", USER, OWNER, "128", "--force-V4", "--use-aes=n", "--cleartext-metadata"], "read", True),
            ("aes-128", ["--encrypt", USER, OWNER, "128", "--use-aes=y"], "unsupported", True),
            ("aes-256", ["--encrypt", USER, OWNER, "256"], "unsupported", True),
        ]
        for suffix, options, expect, encrypted in variants:
            target = os.path.join(out, "%s.%s.pdf" % (name, suffix))
            qpdf(classic, target, *plain, *options)
            add(target, expect, USER if encrypted else "", OWNER if encrypted else "")
        appended = os.path.join(out, name + ".appended.pdf")
        append_update(classic, appended)
        add(appended, "read")
        # A line before the header: the header at byte 23, 600 and 1000.
        for size in (23, 600, 1000):
            target = os.path.join(out, "%s.after-%d-bytes.pdf" % (name, size))
            preceded(classic, target, size)
            add(target, "not a PDF file")

    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)
    with open(stamp, "w") as f:
        f.write(script_hash)


if __name__ == "__main__":
    main()
