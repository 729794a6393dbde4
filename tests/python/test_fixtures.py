# The module reads the peer-made and real fixtures value for value as `ordane dump` shows them, in physical order
# and in the order of every tag of the index files beside them.
import base64
import datetime
import decimal
import json
import math

import pytest
import velmora

from conftest import fixture_tables, index_files, ordane

TABLES = fixture_tables()


def same(python, shown, field_type):
    """Whether the module's typed value is the value ordane shows as JSON."""
    if shown is None:
        return python is None
    if python is None:
        # A blank logical is unknown here; ordane shows it false. A missing memo is no text there.
        return (field_type == "L" and shown is False) or (field_type in "MGB" and shown == "")
    if isinstance(python, bool):
        return python is shown
    if isinstance(python, (int, float, decimal.Decimal)):
        return isinstance(shown, (int, float)) and math.isclose(float(python), shown, rel_tol=1e-12, abs_tol=1e-9)
    if isinstance(python, datetime.datetime):
        return python.isoformat(timespec="milliseconds") == shown
    if isinstance(python, datetime.date):
        return python.isoformat() == shown
    if isinstance(python, bytes):
        return base64.b64decode(shown) == python
    return python == shown


def dumped(table, *args):
    status, out = ordane("dump", table, "--deleted", *args)
    if status != 0:
        return None
    return [json.loads(line) for line in out.splitlines()]


def check_records(records, expected, types):
    assert [r.recno for r in records] == [e["recno"] for e in expected]
    for record, shown in zip(records, expected):
        assert record.deleted == shown["deleted"], record.recno
        assert list(record) == list(shown["fields"]), record.recno
        for name, value in shown["fields"].items():
            assert same(record[name], value, types[name]), (record.recno, name, record[name], value)


@pytest.mark.skipif(not TABLES, reason="no fixtures")
@pytest.mark.parametrize("path", TABLES, ids=lambda p: str(p.relative_to(p.parents[2])))
def test_physical_order_value_for_value(path):
    expected = dumped(path)
    if expected is None:
        pytest.skip("ordane refuses this table too")
    with velmora.Table(str(path), readonly=True, deleted=True) as table:
        types = {f.name: f.type for f in table.fields}
        records = list(table)
        check_records(records, expected, types)
        # Reading by number gives the same records.
        if records:
            assert table[records[-1].recno] == records[-1]


TAGGED = [(table, index) for table in TABLES for index in index_files(table)]


@pytest.mark.skipif(not TAGGED, reason="no fixtures with indexes")
@pytest.mark.parametrize("path,index", TAGGED, ids=lambda p: p.name)
def test_every_tag_orders_as_ordane_does(path, index):
    try:
        table = velmora.Table(str(path), indexes=[str(index)], readonly=True, deleted=True)
    except velmora.Error as error:
        assert dumped(path, "--index", index) is None, error  # refused by both
        return
    # Tags that do not match their table (some fixtures hold such) have no one right order to agree on.
    _, verified = ordane("verify", path, "--index", index)
    sound = {line["tag"] for line in map(json.loads, verified.splitlines()) if line.get("ok") and "tag" in line}
    with table:
        types = {f.name: f.type for f in table.fields}
        for tag in table.tags:
            expected = dumped(path, "--index", index, "--tag", tag)
            if expected is None or tag not in sound:
                continue
            table.tag = tag
            check_records(list(table), expected, types)
