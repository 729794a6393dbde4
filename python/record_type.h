// velmora.Record: one record as a read-only mapping of field name to value, with its record number (recno) and
// deletion mark (deleted). A type of the interpreter's own kind rather than a bound class: a walk makes one per
// record, and this costs one allocation.
#pragma once

#include <Python.h>

#include <cstdint>

// Makes the type ready and adds it to module as "Record" (registered as a collections.abc.Mapping); false with a
// Python error set when that fails.
bool AddRecordType(PyObject* module);
// A new record. names: a tuple of the field names; index: a dict of each name (and its upper case) to its place in
// names; values: a tuple as long as names. Borrows the three (taking references of its own). REQUIRES: the GIL.
PyObject* NewRecord(PyObject* names, PyObject* index, PyObject* values, int32_t recno, bool deleted);
