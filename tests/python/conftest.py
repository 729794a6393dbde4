# What the module's tests share: the peer and real fixtures, the ordane tool that reads them too, and folders of
# their own. The build hands over where things are through the environment (tests/python/python.cmake).
import os
import pathlib
import subprocess

import pytest

FIXTURES = pathlib.Path(os.environ.get("VELMORA_FIXTURES_DIR", "../shared/fixtures"))
ORDANE = os.environ.get("VELMORA_ORDANE", "ordane")


def fixture_tables():
    if not FIXTURES.is_dir():
        return []
    return sorted(p for p in FIXTURES.rglob("*") if p.suffix.lower() == ".dbf")


def index_files(table):
    return sorted(p for p in table.parent.iterdir() if p.suffix.lower() in (".ndx", ".ntx", ".mdx", ".cdx"))


def ordane(*args):
    """ordane's exit status and standard output."""
    run = subprocess.run([ORDANE, *map(str, args)], capture_output=True, text=True)
    return run.returncode, run.stdout


@pytest.fixture
def folder(tmp_path):
    return tmp_path
