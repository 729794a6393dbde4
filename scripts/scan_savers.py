#!/usr/bin/env python3
"""Builds a screensaver table for Velmora from the programs in a folder.

Usage: scripts/scan_savers.py DIR [OUT] [--config CONFIG_DIR] [--ordane PATH]

Every executable file in DIR becomes a record of OUT/file0feed.dbf (OUT defaults to the current folder): TITLE is
the program's readable title, EXENAME its absolute path, and OUT/TITLE.NDX indexes the titles. The files are made
with the ordane tool, as the sample data is. Titles come from the savers' own descriptions where they exist (the
XML files in CONFIG_DIR, /usr/share/xscreensaver/config by default, whose screensaver element carries a _label),
else from the file name ("fuzzy-clock" becomes "Fuzzy Clock"). Then run: velmora OUT

On Debian the XScreenSaver hacks lie in /usr/libexec/xscreensaver (package xscreensaver-data and its -extra
siblings); each opens a window of its own when started without options.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

FIELD_WIDTH = 55  # TITLE and EXENAME are 55 characters wide


def readable_name(file_name):
    """A title made from a file name: words split at '-', '_' and '.', each capitalised."""
    stem = file_name
    for suffix in (".scr", ".SCR", ".sh", ".py"):
        if stem.endswith(suffix):
            stem = stem[: -len(suffix)]
    words = stem.replace("_", " ").replace("-", " ").replace(".", " ").split()
    return " ".join(w[:1].upper() + w[1:] for w in words) or file_name


def described_title(config_dir, file_name):
    """The _label of the saver's description file, or None."""
    path = os.path.join(config_dir, file_name + ".xml")
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError):
        return None
    label = root.get("_label") or root.get("label")
    return " ".join(label.split()) if label else None


def find_ordane(given):
    if given:
        return given
    found = shutil.which("ordane")
    if found:
        return found
    here = os.path.dirname(os.path.abspath(__file__))
    built = os.path.join(here, "..", "build", "default", "tools", "ordane")
    return built if os.access(built, os.X_OK) else None


def scan(folder, config_dir):
    """(title, program path) for every executable file of folder, and the names left out with why."""
    records, skipped = [], []
    for name in sorted(os.listdir(folder)):
        path = os.path.abspath(os.path.join(folder, name))
        if not os.path.isfile(path) or not os.access(path, os.X_OK):
            continue
        if len(path) > FIELD_WIDTH:
            skipped.append((name, "its path is longer than %d characters" % FIELD_WIDTH))
            continue
        title = described_title(config_dir, name) or readable_name(name)
        records.append((title[:FIELD_WIDTH].rstrip(), path))
    records.sort(key=lambda r: r[0].lower())
    return records, skipped


def main():
    parser = argparse.ArgumentParser(description="Build file0feed.dbf and TITLE.NDX from the screensaver "
                                     "programs in a folder.")
    parser.add_argument("folder", metavar="DIR", help="the folder of screensaver programs")
    parser.add_argument("out", metavar="OUT", nargs="?", default=".", help="where the table goes (default: here)")
    parser.add_argument("--config", default="/usr/share/xscreensaver/config",
                        help="the folder of the savers' XML descriptions")
    parser.add_argument("--ordane", help="the ordane tool (default: on PATH, else the built one)")
    args = parser.parse_args()

    if not os.path.isdir(args.folder):
        print("scan_savers: %s is not a folder" % args.folder, file=sys.stderr)
        return 2
    ordane = find_ordane(args.ordane)
    if not ordane:
        print("scan_savers: the ordane tool was not found (build it, or give --ordane)", file=sys.stderr)
        return 2
    records, skipped = scan(args.folder, args.config)
    for name, why in skipped:
        print("scan_savers: left out %s: %s" % (name, why), file=sys.stderr)
    if not records:
        print("scan_savers: no screensaver programs in %s" % args.folder, file=sys.stderr)
        return 1

    os.makedirs(args.out, exist_ok=True)
    table = os.path.join(args.out, "file0feed.dbf")
    index = os.path.join(args.out, "TITLE.NDX")
    # Built beside the result and moved in place only when whole, so that a failure leaves the old table.
    work = tempfile.mkdtemp(prefix=".scan-", dir=args.out)
    try:
        rows = os.path.join(work, "rows.jsonl")
        with open(rows, "w", encoding="utf-8") as out:
            for title, path in records:
                out.write(json.dumps({"TITLE": title, "EXENAME": path}) + "\n")
        new_table = os.path.join(work, "file0feed.dbf")
        new_index = os.path.join(work, "TITLE.NDX")
        steps = [
            [ordane, "create", new_table, "--version", "0x03", "--fields", "TITLE C(55); EXENAME C(55)"],
            [ordane, "import", new_table, "--replace-unmappable", "--from", rows],
            [ordane, "index", new_table, "--create", new_index, "--tag", "TITLE", "--key", "TITLE"],
        ]
        for step in steps:
            done = subprocess.run(step, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if done.returncode != 0:
                print("scan_savers: %s failed: %s" % (" ".join(step[:2]), done.stderr.strip()), file=sys.stderr)
                return 1
        os.replace(new_table, table)
        os.replace(new_index, index)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d screensavers in %s; run: velmora %s" % (len(records), table, args.out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
