# The module's own behaviour: creating tables, typed writes and reads back, locks, seeks, order and filter, index
# builds, errors as Python exceptions, pandas, and the table as a context manager.
import datetime
import decimal
import fcntl
import json
import os

import pytest
import velmora
from conftest import ordane

D = decimal.Decimal
PEOPLE = [
    {"NAME": "Olsen", "CITY": "Bergen", "AMOUNT": D("12.50"), "COUNT": 3, "BORN": datetime.date(1961, 5, 2), "OK": True},
    {"NAME": "Åberg", "CITY": "Umeå", "AMOUNT": D("-0.75"), "COUNT": 0, "BORN": None, "OK": False},
    {"NAME": "Keller", "CITY": "Bergen", "AMOUNT": None, "COUNT": 41, "BORN": datetime.date(2001, 12, 31), "OK": None},
]
FIELDS = "NAME C(12); CITY C(10); AMOUNT N(9,2); COUNT N(5); BORN D; OK L; NOTE M"


@pytest.fixture
def people(folder):
    table = velmora.create(str(folder / "people.dbf"), FIELDS, version=0x83)
    for row in PEOPLE:
        table.append(row)
    yield table
    table.close()


def test_values_come_back_with_their_types(people):
    assert [f.name for f in people.fields] == ["NAME", "CITY", "AMOUNT", "COUNT", "BORN", "OK", "NOTE"]
    assert people.fields[2] == velmora.Field("AMOUNT", "N", 9, 2)
    assert len(people) == 3
    records = list(people)
    assert [r.recno for r in records] == [1, 2, 3]
    for record, row in zip(records, PEOPLE):
        assert dict(record) == {**row, "NOTE": None}
        assert type(record["COUNT"]) is int and not record.deleted
    assert type(records[0]["AMOUNT"]) is D and records[0]["AMOUNT"] == D("12.50")
    assert people[-1] == people[3] == records[2]
    assert records[0].get("name") == "Olsen" and records[0].get("NOPE", 7) == 7 and "city" in records[0]
    with pytest.raises(IndexError):
        people[4]
    with pytest.raises(KeyError):
        records[0]["NOPE"]


def test_replace_delete_and_recall_change_only_what_they_name(people):
    people.replace(2, {"CITY": "Lund", "NOTE": "moved\nsouth"}, COUNT=9)
    assert dict(people[2]) == {**PEOPLE[1], "CITY": "Lund", "COUNT": 9, "NOTE": "moved\nsouth"}
    people.delete(1)
    assert people[1].deleted and [r.recno for r in people] == [2, 3]
    people.deleted = True
    assert [r.recno for r in people] == [1, 2, 3]
    people.recall(1)
    assert not people[1].deleted


@pytest.mark.parametrize("values,error", [
    ({"NAME": "x" * 13}, ValueError),           # longer than the field
    ({"NAME": "中"}, ValueError),               # a character the code page lacks
    ({"COUNT": "seven"}, ValueError),
    ({"COUNT": 123456}, velmora.Error),        # wider than the field: the engine's error
    ({"BORN": "2001-01-01"}, ValueError),
    ({"OK": 1.5}, ValueError),
    ({"NOPE": 1}, KeyError),
    ({"NAME": object()}, TypeError),
])
def test_a_value_the_field_cannot_take_changes_nothing(people, values, error):
    before = [dict(r) for r in people]
    with pytest.raises(error):
        people.replace(1, values)
    with pytest.raises(error):
        people.append(values)
    assert [dict(r) for r in people] == before


def test_a_record_another_program_holds_is_refused(people, folder):
    # Another program's lock over every record (a classic record lock, which the engine's locks respect).
    with open(folder / "people.dbf", "r+b") as raw:
        fcntl.lockf(raw, fcntl.LOCK_EX | fcntl.LOCK_NB, 2**62, 0, os.SEEK_SET)
        with pytest.raises(velmora.Error) as raised:
            people.replace(2, {"COUNT": 1})
        assert raised.value.code == 33
        fcntl.lockf(raw, fcntl.LOCK_UN, 2**62, 0, os.SEEK_SET)
    assert people[2]["COUNT"] == 0


def test_order_seek_and_filter(people, folder):
    people.create_index(str(folder / "name.ndx"), "UPPER(NAME)")
    people.create_index(str(folder / "people.mdx"), "COUNT", tag="COUNT", descending=True)
    assert people.tags == ["NAME", "COUNT"]
    people.tag = "NAME"
    assert [r["NAME"] for r in people] == ["Keller", "Olsen", "Åberg"]
    assert people.seek("OL")["NAME"] == "Olsen"
    assert people.seek("OL", exact=True) is None
    assert people.seek(41, tag="COUNT").recno == 3
    assert people.tag == "NAME"  # a seek in another tag leaves the order alone
    people.filter = "CITY = 'Bergen'"
    assert [r.recno for r in people] == [3, 1]
    people.tag = None
    people.filter = None
    assert [r.recno for r in people] == [1, 2, 3]
    # Writes keep the open indexes in step.
    people.append(NAME="Adams", COUNT=100)
    assert people.seek("ADAMS", tag="NAME").recno == 4 and people.seek(100, tag="COUNT").recno == 4
    with pytest.raises(ValueError, match="seek needs a tag"):
        people.seek("ADAMS")
    reopened = velmora.Table(str(folder / "people.dbf"), indexes=[str(folder / "people.mdx")], tag="COUNT")
    assert [r["COUNT"] for r in reopened] == [100, 41, 3, 0]


def test_iteration_survives_reads_in_between(people):
    seen = []
    for record in people:
        seen.append(record.recno)
        people[1]  # moves the table's cursor
    assert seen == [1, 2, 3]


@pytest.mark.parametrize("make,message", [
    (lambda f: velmora.Table(str(f / "none.dbf")), "File not found"),
    (lambda f: velmora.Table(str(f / "people.dbf"), tag="NOPE"), "Cannot find index tag NOPE"),
    (lambda f: velmora.Table(str(f / "people.dbf"), filter="COUNT +"), ""),
    (lambda f: velmora.Table(str(f / "people.dbf"), indexes=[str(f / "bad.ndx")]),
     "Index file header invalid - "),
    (lambda f: velmora.Table(str(f / "people.dbf"), lock="Nope"), "lock must be"),
])
def test_engine_errors_are_python_exceptions_with_the_engine_message(people, folder, make, message):
    (folder / "bad.ndx").write_bytes(b"not an index")
    with pytest.raises((velmora.Error, ValueError)) as raised:
        make(folder)
    assert message in str(raised.value) and "\r" not in str(raised.value)


def test_a_refused_index_says_why(people, folder):
    (folder / "bad.ndx").write_bytes(b"not an index")
    with pytest.raises(velmora.Error, match=r"BAD.NDX: the file ends within its header"):
        people.open_index(str(folder / "bad.ndx"))


def test_binary_and_date_time_fields_of_the_0x30_family(folder):
    table = velmora.create(str(folder / "vfp.dbf"), [("ID", "I"), ("PRICE", "Y"), ("RATE", "B"), ("AT", "T"),
                                                      ("PIC", "G")], version=0x30)
    moment = datetime.datetime(2024, 2, 29, 13, 45, 7, 250000)
    table.append(ID=-7, PRICE=D("12.3456"), RATE=0.5, AT=moment, PIC=b"\x00\xff")
    assert dict(table[1]) == {"ID": -7, "PRICE": D("12.3456"), "RATE": 0.5, "AT": moment, "PIC": b"\x00\xff"}


def test_to_pandas_builds_the_columns_of_the_walk(people):
    pandas = pytest.importorskip("pandas")
    people.delete(2)
    frame = people.to_pandas()
    assert list(frame.columns) == [f.name for f in people.fields]
    assert list(frame.index) == [1, 3] and frame.index.name == "recno"
    assert frame.loc[3, "COUNT"] == 41 and frame.loc[1, "NAME"] == "Olsen"
    assert isinstance(frame, pandas.DataFrame)


def test_a_closed_table_refuses_use(folder):
    with velmora.create(str(folder / "t.dbf"), "A C(1)") as table:
        table.append(A="x")
    assert table.closed
    with pytest.raises(ValueError, match="closed"):
        len(table)


def test_verify_names_a_stale_tag_as_ordane_does_and_pack_rebuilds_the_set(people, folder):
    people.create_index(str(folder / "name.ndx"), "UPPER(NAME)")
    people.replace(1, NOTE="first memo")
    people.replace(3, NOTE="third memo")
    assert people.verify() == []
    with pytest.raises(ValueError, match="exclusive"):
        people.pack()
    people.close()
    with velmora.Table(str(folder / "people.dbf")) as unindexed:  # a change the index does not follow
        unindexed.replace(1, NAME="Zander")
    status, out = ordane("verify", folder / "people.dbf", "--index", folder / "name.ndx")
    expected = [f"tag NAME: {p}" for line in out.splitlines() for p in json.loads(line)["problems"]]
    assert status == 3 and expected

    table = velmora.Table(str(folder / "people.dbf"), indexes=[str(folder / "name.ndx")], tag="NAME", exclusive=True)
    table.delete(2)
    assert table.verify() == expected
    assert table.tag == "NAME" and [r.recno for r in table] == [3, 1]  # the order and view stay
    assert table.pack() == 1
    assert len(table) == 2 and table.verify() == []
    assert [(r.recno, r["NAME"], r["NOTE"]) for r in table] == [(2, "Keller", "third memo"), (1, "Zander", "first memo")]
    assert table.seek("ZANDER").recno == 1 and table.seek("OLSEN") is None
    table.close()
    assert ordane("verify", folder / "people.dbf", "--index", folder / "name.ndx")[0] == 0


def test_repair_evens_the_end_a_killed_writer_leaves(people, folder):
    people.close()
    path = folder / "people.dbf"
    data = bytearray(path.read_bytes())
    data[4:8] = (1).to_bytes(4, "little")  # the header behind by two records
    data = data.rstrip(b"\x1a") + b" " * 5  # and part of a record after them
    path.write_bytes(bytes(data))
    with velmora.Table(str(path), readonly=True) as table:
        assert len(table.verify()) == 2
        with pytest.raises(ValueError):
            table.repair()
    with velmora.Table(str(path)) as table:
        assert table.repair() == {"records": 3, "header_count_was": 1, "cut_bytes": 5}
        assert table.verify() == [] and [r["NAME"] for r in table] == [p["NAME"] for p in PEOPLE]
    assert ordane("verify", path)[0] == 0


def test_verify_reports_a_table_cut_short(people, folder):
    people.close()
    path = folder / "people.dbf"
    os.truncate(path, path.stat().st_size - 5)
    with velmora.Table(str(path)) as table:
        assert [p for p in table.verify() if "partial record" in p]
