#!/usr/bin/env python3
"""Reads a table of N records (default 1,000,000; 100 bytes each, see make_people_table.py) with the velmora
module and with dbfread, an independent pure-Python reader, and prints the times and their ratio. Also how far
another Python thread got while velmora read, which shows the interpreter lock released during the read.

    PYTHONPATH=build/default/python/site python3 bench/python_read_bench.py [N]
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

import pandas  # noqa: F401 - imported before the timing, as a program using to_pandas would have it
import velmora
from dbfread import DBF


def timed(work):
    start = time.perf_counter()
    result = work()
    return time.perf_counter() - start, result


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "people.dbf")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_people_table.py"), path,
                        str(count)], check=True)

        def read_velmora():
            with velmora.Table(path, readonly=True, codepage=437) as table:
                return sum(1 for _ in table)

        def read_pandas():
            with velmora.Table(path, readonly=True, codepage=437) as table:
                return len(table.to_pandas())

        def read_dbfread():
            return sum(1 for _ in DBF(path, encoding="cp437", load=False))

        velmora_seconds, velmora_records = timed(read_velmora)
        pandas_seconds, pandas_records = timed(read_pandas)
        dbfread_seconds, dbfread_records = timed(read_dbfread)
        assert velmora_records == dbfread_records == pandas_records, (velmora_records, dbfread_records)

        # Another thread counts, alone and then while velmora reads: it keeps much of its pace only because the
        # read gives up the interpreter lock while the engine decodes.
        def pace(seconds_of_work):
            ticks, done = [0], threading.Event()

            def count_ticks():
                while not done.is_set():
                    ticks[0] += 1

            counter = threading.Thread(target=count_ticks)
            start = time.perf_counter()
            counter.start()
            seconds_of_work()
            done.set()
            counter.join()
            return ticks[0] / (time.perf_counter() - start)

        alone = pace(lambda: time.sleep(1))
        beside = pace(read_velmora)

        print(f"{velmora_records} records of {count} (the rest deleted)")
        print(f"velmora iteration  {velmora_seconds:8.2f} s")
        print(f"velmora to_pandas  {pandas_seconds:8.2f} s")
        print(f"dbfread            {dbfread_seconds:8.2f} s")
        print(f"velmora iteration is {dbfread_seconds / velmora_seconds:.1f} times as fast as dbfread")
        print(f"another thread kept {100 * beside / alone:.0f}% of its pace during a velmora read")


if __name__ == "__main__":
    main()
