/*
 * Builds a read-only Python mapping type. Each instance holds three objects: a tuple of field
 * names, a dict from name to position, and a tuple of values in the same order. Every lookup goes
 * through Position, which tries the key as given and then its upper case, so subscription, `in`
 * and get all accept either case. Iteration, keys, values and items follow the order of the names
 * tuple. AddRecordType must run before NewRecord, because NewRecord allocates from the type object
 * that AddRecordType stores.
 */
#include "python/record_type.h"

#include <structmember.h>

namespace {

// The layout PyObject_New allocates. names, index and values are references the record owns and
// Dealloc releases; recno and deleted are plain copies.
struct RecordObject {
    PyObject_HEAD
    PyObject* names;   // tuple of field names
    PyObject* index;   // dict: name (and upper-case name) -> position
    PyObject* values;  // tuple of values, as long as names
    int recno;
    int deleted;
};

PyTypeObject* gRecordType = nullptr;  // made from its type slots once, when the module loads

RecordObject* AsRecord(PyObject* self) { return reinterpret_cast<RecordObject*>(self); }

// The type pointer is read before tp_free because self is gone after it. The type reference is
// dropped last, balancing the one PyObject_New takes for a heap type.
void Dealloc(PyObject* self) {
    RecordObject* r = AsRecord(self);
    PyTypeObject* type = Py_TYPE(self);
    Py_XDECREF(r->names);
    Py_XDECREF(r->index);
    Py_XDECREF(r->values);
    type->tp_free(self);
    Py_DECREF(type);  // instances of a heap type hold a reference to it
}

// The position of key, -1 when the record has no such field (no error set), -2 on an error.
Py_ssize_t Position(RecordObject* r, PyObject* key) {
    // A clean miss on a str key retries with its upper case: if index holds "NAME", the key "name"
    // misses and then "NAME" hits. Non-string keys get no second try, and neither does a lookup
    // that raised. The dict's value is borrowed and only converted.
    PyObject* place = PyDict_GetItemWithError(r->index, key);
    if (!place && !PyErr_Occurred() && PyUnicode_Check(key)) {
        PyObject* upper = PyObject_CallMethod(key, "upper", nullptr);
        if (!upper) return -2;
        place = PyDict_GetItemWithError(r->index, upper);
        Py_DECREF(upper);
    }
    if (!place) return PyErr_Occurred() ? -2 : -1;
    return PyLong_AsSsize_t(place);
}

Py_ssize_t Length(PyObject* self) { return PyTuple_GET_SIZE(AsRecord(self)->values); }

// A missing field raises KeyError carrying the key as the caller gave it. The tuple's value is
// borrowed, so it gets a reference of its own before being returned.
PyObject* Subscript(PyObject* self, PyObject* key) {
    RecordObject* r = AsRecord(self);
    const Py_ssize_t i = Position(r, key);
    if (i == -2) return nullptr;
    if (i < 0) {
        PyErr_SetObject(PyExc_KeyError, key);
        return nullptr;
    }
    PyObject* value = PyTuple_GET_ITEM(r->values, i);
    Py_INCREF(value);
    return value;
}

// Maps Position's -2 to the protocol's -1 (error), and any other result to 1 or 0.
int Contains(PyObject* self, PyObject* key) {
    const Py_ssize_t i = Position(AsRecord(self), key);
    return i == -2 ? -1 : i >= 0;
}

// Iterating the names makes `for name in record` yield field names, as a Mapping does.
PyObject* Iter(PyObject* self) { return PyObject_GetIter(AsRecord(self)->names); }

// Builds a plain dict of name to value for comparison and repr; on a failed insert the partial
// dict is released.
PyObject* Dict(RecordObject* r) {
    PyObject* d = PyDict_New();
    if (!d) return nullptr;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(r->names); ++i)
        if (PyDict_SetItem(d, PyTuple_GET_ITEM(r->names, i), PyTuple_GET_ITEM(r->values, i)) < 0) {
            Py_DECREF(d);
            return nullptr;
        }
    return d;
}

PyObject* Keys(PyObject* self, PyObject*) { return PySequence_List(AsRecord(self)->names); }
PyObject* Values(PyObject* self, PyObject*) { return PySequence_List(AsRecord(self)->values); }

// PyList_SET_ITEM takes over each pair's reference. On failure, slots not yet filled are still
// null, which releasing the list allows.
PyObject* Items(PyObject* self, PyObject*) {
    RecordObject* r = AsRecord(self);
    const Py_ssize_t n = PyTuple_GET_SIZE(r->names);
    PyObject* items = PyList_New(n);
    if (!items) return nullptr;
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* pair = PyTuple_Pack(2, PyTuple_GET_ITEM(r->names, i), PyTuple_GET_ITEM(r->values, i));
        if (!pair) {
            Py_DECREF(items);
            return nullptr;
        }
        PyList_SET_ITEM(items, i, pair);
    }
    return items;
}

// Called with the fast-call convention. With one argument the default is None: get("AGE", 0) on a
// record without AGE returns 0, while an error raised by Position propagates instead.
PyObject* Get(PyObject* self, PyObject* const* args, Py_ssize_t count) {
    if (count < 1 || count > 2) {
        PyErr_SetString(PyExc_TypeError, "get(name, default=None)");
        return nullptr;
    }
    RecordObject* r = AsRecord(self);
    const Py_ssize_t i = Position(r, args[0]);
    if (i == -2) return nullptr;
    PyObject* value = i >= 0 ? PyTuple_GET_ITEM(r->values, i) : count == 2 ? args[1] : Py_None;
    Py_INCREF(value);
    return value;
}

// Only == and != are answered; other operators return NotImplemented, so Python tries the
// reflected form or raises TypeError. Another record is turned into a dict too; anything else is
// compared with this record's dict as it is, so a record equals a dict with the same names and
// values. recno and deleted take no part.
PyObject* Compare(PyObject* self, PyObject* other, int op) {
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    PyObject* mine = Dict(AsRecord(self));
    if (!mine) return nullptr;
    PyObject* theirs = PyObject_TypeCheck(other, gRecordType) ? Dict(AsRecord(other)) : (Py_INCREF(other), other);
    if (!theirs) {
        Py_DECREF(mine);
        return nullptr;
    }
    PyObject* result = PyObject_RichCompare(mine, theirs, op);
    Py_DECREF(mine);
    Py_DECREF(theirs);
    return result;
}

// Record 7 marked deleted prints as "<Record 7 deleted {...}>", and otherwise as "<Record 7
// {...}>".
PyObject* Repr(PyObject* self) {
    RecordObject* r = AsRecord(self);
    PyObject* d = Dict(r);
    if (!d) return nullptr;
    PyObject* text = PyUnicode_FromFormat("<Record %d%s%R>", r->recno, r->deleted ? " deleted " : " ", d);
    Py_DECREF(d);
    return text;
}

// Getters only, with no setters, so both attributes are read-only from Python.
PyObject* Recno(PyObject* self, void*) { return PyLong_FromLong(AsRecord(self)->recno); }
PyObject* Deleted(PyObject* self, void*) { return PyBool_FromLong(AsRecord(self)->deleted); }

PyMethodDef gMethods[] = {
    {"keys", Keys, METH_NOARGS, "The field names"},
    {"values", Values, METH_NOARGS, "The values, in field order"},
    {"items", Items, METH_NOARGS, "(name, value) pairs, in field order"},
    {"get", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(Get)), METH_FASTCALL,
     "The value of the named field, or default"},
    {nullptr, nullptr, 0, nullptr}};
PyGetSetDef gGetSet[] = {
    {"recno", Recno, nullptr, "The physical record number, from 1", nullptr},
    {"deleted", Deleted, nullptr, "Whether the record is marked deleted", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr}};


// The hash slot makes records unhashable, as the dicts they can compare equal to are.
PyType_Slot gSlots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(Dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(Repr)},
    {Py_tp_hash, reinterpret_cast<void*>(PyObject_HashNotImplemented)},
    {Py_tp_iter, reinterpret_cast<void*>(Iter)},
    {Py_tp_richcompare, reinterpret_cast<void*>(Compare)},
    {Py_tp_methods, gMethods},
    {Py_tp_getset, gGetSet},
    {Py_tp_doc, const_cast<char*>("One record: a mapping of field name to value, with recno and deleted")},
    {Py_mp_length, reinterpret_cast<void*>(Length)},
    {Py_mp_subscript, reinterpret_cast<void*>(Subscript)},
    {Py_sq_contains, reinterpret_cast<void*>(Contains)},
    {0, nullptr}};

// DISALLOW_INSTANTIATION stops Python code from calling Record(), so NewRecord is the one way to
// make one.
PyType_Spec gSpec = {"velmora.Record", sizeof(RecordObject), 0,
                     Py_TPFLAGS_DEFAULT | Py_TPFLAGS_MAPPING | Py_TPFLAGS_DISALLOW_INSTANTIATION, gSlots};

}  // namespace

// PyModule_AddObject takes over one reference on success, so the extra reference keeps gRecordType
// alive for NewRecord and Compare. Registering with collections.abc.Mapping makes
// isinstance(record, Mapping) true without subclassing.
bool AddRecordType(PyObject* module) {
    gRecordType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&gSpec));
    if (!gRecordType) return false;
    Py_INCREF(gRecordType);  // one reference for the module, one held here for the life of the process
    if (PyModule_AddObject(module, "Record", reinterpret_cast<PyObject*>(gRecordType)) < 0) return false;
    PyObject* abc = PyImport_ImportModule("collections.abc");
    if (!abc) return false;
    PyObject* mapping = PyObject_GetAttrString(abc, "Mapping");
    Py_DECREF(abc);
    if (!mapping) return false;
    PyObject* registered = PyObject_CallMethod(mapping, "register", "O", gRecordType);
    Py_DECREF(mapping);
    if (!registered) return false;
    Py_DECREF(registered);
    return true;
}

// PyObject_New runs no initialiser and leaves the fields unset, so each one is filled here before
// the object is returned.
PyObject* NewRecord(PyObject* names, PyObject* index, PyObject* values, int32_t recno, bool deleted) {
    RecordObject* r = PyObject_New(RecordObject, gRecordType);
    if (!r) return nullptr;
    Py_INCREF(names);
    Py_INCREF(index);
    Py_INCREF(values);
    r->names = names;
    r->index = index;
    r->values = values;
    r->recno = recno;
    r->deleted = deleted;
    return reinterpret_cast<PyObject*>(r);
}
