// The Python module "velmora": xBase tables through the engine's table handler, with typed values.
//
// Records are read in batches with the interpreter lock released (the engine decodes them into cells), and only
// turned into Python objects with it held; so other threads run while a large table is read.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <datetime.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/storage/dbf_create.h"
#include "engine/storage/dbf_date.h"
#include "engine/storage/dbf_fields.h"
#include "engine/storage/errors.h"
#include "engine/storage/os_services.h"
#include "python/record_type.h"
#include "python/table_session.h"

using namespace velmora;

namespace py = pybind11;

namespace {

// The count passed to every ReadBatch call, in BatchIterator::Next and in ToPandas. A larger value
// gives the interpreter lock back less often, but it keeps more decoded cells in one Batch at a
// time.
constexpr size_t kBatch = 4096;  // records decoded per release of the interpreter lock

// Held for the life of the process (never released: the interpreter may be gone before static destructors run).
py::handle gDecimal;         // decimal.Decimal
// Made at module init by collections.namedtuple with the fields name, type, length and decimals.
// Fields calls it once per column to build each entry.
py::handle gFieldType;       // velmora.Field, a named tuple
// Made by PyErr_NewExceptionWithDoc at module init. RaiseError both builds an instance of it and
// sets that instance as the pending Python error.
PyObject* gError = nullptr;  // velmora.Error

// --- cells and Python values ---------------------------------------------------------------------------------------

py::object CellObject(const Cell& c) {
    // Turns one decoded cell into a new Python object. It uses the C API, so it runs with the
    // interpreter lock held: in MakeRecord and ToPandas, outside any Engine call.
    switch (c.kind) {
        case Cell::kNull: return py::none();
        case Cell::kText:
            // With surrogateescape, bytes that are not valid UTF-8 become lone surrogates in the
            // str instead of making the decode fail.
            return py::reinterpret_steal<py::object>(
                PyUnicode_DecodeUTF8(c.text.data(), static_cast<Py_ssize_t>(c.text.size()), "surrogateescape"));
        case Cell::kInteger: return py::reinterpret_steal<py::object>(PyLong_FromLongLong(c.integer));
        // The stored decimal text goes to decimal.Decimal unchanged, so the value keeps its digits
        // and scale. A Python exception from making the str or from the call comes back as
        // error_already_set.
        case Cell::kDecimal: {
            py::object text = py::reinterpret_steal<py::object>(
                PyUnicode_FromStringAndSize(c.text.data(), static_cast<Py_ssize_t>(c.text.size())));
            if (!text) throw py::error_already_set();
            PyObject* value = PyObject_CallOneArg(gDecimal.ptr(), text.ptr());
            if (!value) throw py::error_already_set();
            return py::reinterpret_steal<py::object>(value);
        }
        case Cell::kFloat: return py::reinterpret_steal<py::object>(PyFloat_FromDouble(c.real));
        case Cell::kBool: return py::bool_(c.integer != 0);
        // The copy takes the whole string by its size, so zero bytes inside memo data are kept.
        case Cell::kBytes: return py::bytes(c.text);
        case Cell::kDate:
        case Cell::kDateTime: {
            int y = 0, m = 0, d = 0;
            // Both kinds keep the Julian day in integer. It becomes year, month and day before the
            // datetime module gets it.
            TdvDBFDate::DecodeJulian(static_cast<int32_t>(c.integer), &y, &m, &d);
            PyObject* value = nullptr;
            // The datetime module takes only years 1 to 9999. Outside that range value stays null
            // and control reaches the throw below.
            if (y >= 1 && y <= 9999) {
                if (c.kind == Cell::kDate) {
                    value = PyDate_FromDate(y, m, d);
                } else {
                    const int64_t ms = c.millis;
                    // Splits milliseconds since midnight. For example, 45296789 gives hour
                    // 45296789/3600000 = 12, minute 754 % 60 = 34, second 45296 % 60 = 56 and
                    // microsecond 789 * 1000 = 789000.
                    value = PyDateTime_FromDateAndTime(y, m, d, static_cast<int>(ms / 3600000),
                                                       static_cast<int>(ms / 60000 % 60),
                                                       static_cast<int>(ms / 1000 % 60),
                                                       static_cast<int>(ms % 1000) * 1000);
                }
            }
            // A null value from either branch lands here: a year out of range, or a date or time
            // the constructor rejects.
            if (!value) {
                // Clears the error the date constructor may have set, so that the ValueError
                // pybind11 makes of the invalid_argument is the only pending error.
                PyErr_Clear();
                char text[16];
                std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
                throw std::invalid_argument(std::string("a stored date outside the years 1 to 9999: ") + text);
            }
            return py::reinterpret_steal<py::object>(value);
        }
    }
    // Reached only for a kind value outside the enumerators, because each case above returns or
    // throws.
    return py::none();
}

// Works for both date and datetime objects, since a datetime is a date and the GET macros read
// only the date part. A day of zero or below from EncodeJulian is refused with the date's str in
// the message.
int32_t JulianDay(py::handle date) {
    const int32_t day = TdvDBFDate::EncodeJulian(PyDateTime_GET_YEAR(date.ptr()), PyDateTime_GET_MONTH(date.ptr()),
                                                 PyDateTime_GET_DAY(date.ptr()));
    if (day <= 0) throw std::invalid_argument("the date " + py::str(date).cast<std::string>() + " cannot be stored");
    return day;
}

// Converts a Python value into a cell with the interpreter lock held, before any Engine call. The
// order of the tests matters: bool comes before int because bool is an int subclass, and datetime
// comes before date for the same reason. None returns the default kNull cell.
Cell ObjectCell(py::handle value) {
    Cell c;
    PyObject* o = value.ptr();
    if (o == Py_None) return c;
    if (PyBool_Check(o)) {
        c.kind = Cell::kBool;
        c.integer = o == Py_True;
    } else if (PyLong_Check(o)) {
        int overflow = 0;
        // The overflow flag is set when the int does not fit in int64_t. Such a value goes on as
        // decimal text instead. For example, 2**70 becomes the kDecimal text
        // "1180591620717411303424".
        c.integer = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow != 0) {
            c.kind = Cell::kDecimal;
            c.text = py::str(value).cast<std::string>();
        } else {
            c.kind = Cell::kInteger;
        }
    } else if (PyFloat_Check(o)) {
        c.kind = Cell::kFloat;
        c.real = PyFloat_AsDouble(o);
    } else if (py::isinstance(value, gDecimal)) {
        c.kind = Cell::kDecimal;
        // The text is str() of the Decimal. Decimal('12.50') gives "12.50", and an exponent form
        // such as Decimal('1E+3') gives "1E+3" as it stands.
        c.text = py::str(value).cast<std::string>();
    } else if (PyUnicode_Check(o)) {
        c.kind = Cell::kText;
        c.text = value.cast<std::string>();
    } else if (PyBytes_Check(o) || PyByteArray_Check(o) || PyMemoryView_Check(o)) {
        c.kind = Cell::kBytes;
        c.text = py::bytes(py::reinterpret_borrow<py::object>(value)).cast<std::string>();
    } else if (PyDateTime_Check(o)) {
        c.kind = Cell::kDateTime;
        c.integer = JulianDay(value);
        // Milliseconds since midnight. For 12:34:56.789123 the sum is ((12*60+34)*60+56)*1000 +
        // 789 = 45296789. Microseconds below a whole millisecond are dropped, and tzinfo is not
        // read.
        c.millis = ((PyDateTime_DATE_GET_HOUR(o) * 60 + PyDateTime_DATE_GET_MINUTE(o)) * 60 +
                    PyDateTime_DATE_GET_SECOND(o)) * 1000LL + PyDateTime_DATE_GET_MICROSECOND(o) / 1000;
    } else if (PyDate_Check(o)) {
        c.kind = Cell::kDate;
        c.integer = JulianDay(value);
    } else {
        // A value of any other type, a list for example, gives "a field cannot take a value of
        // type list".
        throw py::type_error("a field cannot take a value of type " +
                             py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>());
    }
    return c;
}

// --- records -------------------------------------------------------------------------------------------------------

// The field names of a table, shared by all its records. A name some tables repeat is one key, at the place of
// its first field, holding the value of its last one (as a JSON object of the record would).
struct Schema {
    // Example: the columns NAME, AGE, NAME give names ("NAME", "AGE") and keyOf [0, 1, 0].
    py::tuple names;         // one per key
    // Both spellings point at the same tuple position, so a record can be looked up by the stored
    // name or by its upper case.
    py::dict index;          // name, and its upper case -> key
    // One entry per column, repeats included. Its size is the row width used to index
    // Batch::cells.
    std::vector<size_t> keyOf;  // column -> key
};

// --- tables --------------------------------------------------------------------------------------------------------

class Table;

// One walk over a table as lists of records, a batch each: iterating a table chains them, so that the step from
// one record to the next costs no call into the module.
class BatchIterator {
public:
    // The shared pointer keeps the Table alive while the iterator exists, even if Python drops
    // every other reference to the table.
    explicit BatchIterator(std::shared_ptr<Table> table) : table_(std::move(table)) {}
    py::list Next();

private:
    std::shared_ptr<Table> table_;
    // Keeps the position between Next calls, so each Iterate call starts its own independent walk.
    TableSession::Walk walk_;
    TableSession::Batch batch_;
};

// shared_from_this needs the Table to be owned by a shared_ptr. The pybind11 holder type
// std::shared_ptr<Table>, given at registration, supplies that.
class Table : public std::enable_shared_from_this<Table> {
public:
    Table(const std::string& path, const std::vector<std::string>& indexes, const std::string& tag,
          const std::string& password, int codePage, bool exclusive, py::object lock, const std::string& filter,
          bool deleted, bool readOnly) {
        TableSession::Options options;
        options.password = password;
        options.codePage = codePage;
        options.exclusive = exclusive;
        options.readOnly = readOnly;
        options.showDeleted = deleted;
        // LockProtocol runs first, so a bad lock value is reported before the code page is
        // checked.
        options.lockProtocol = LockProtocol(lock);
        // A code page of 0 comes from codepage=None and is passed on to the session. Names below
        // are converted with whatever code page the session reports.
        if (codePage != 0 && codePage != 437 && codePage != 850 && codePage != 1252)
            throw std::invalid_argument("codepage must be 437, 850 or 1252");
        {
            // Opening the files, indexes and tag touches only std::string copies, so it can run
            // without the interpreter lock.
            py::gil_scoped_release unlocked;
            session_ = std::make_unique<TableSession>(path, options);
            for (const std::string& file : indexes) session_->OpenIndex(file);
            if (!tag.empty()) session_->SelectTag(tag);
        }
        // SetFilter goes through Engine, which releases the interpreter lock on its own. So it
        // runs only after the released scope above has ended.
        if (!filter.empty()) SetFilter(filter);
        auto schema = std::make_shared<Schema>();
        py::list names;
        for (const TdvFieldDesc* f : session_->Columns()) {
            py::str name(os::ToUtf8(f->name, session_->CodePage()));
            // Only the exact name is tested. Because the upper case of each name was also stored,
            // a column "Name" followed by a column "NAME" counts as one repeated key.
            if (!schema->index.contains(name)) {
                schema->index[name] = py::len(names);
                schema->index[name.attr("upper")()] = py::len(names);
                names.append(name);
            }
            // A repeated name gets the key stored at its first column, so keyOf records each
            // column's place in the values tuple.
            schema->keyOf.push_back(schema->index[name].cast<size_t>());
        }
        schema->names = py::tuple(names);
        schema_ = std::move(schema);
    }

    // Every table operation goes through here or through Engine. After Close, each of them raises
    // "the table is closed".
    TableSession& Session() {
        if (!session_) throw std::invalid_argument("the table is closed");
        return *session_;
    }
    void Close() {
        // Released so that other Python threads run while this call waits for the session's lock.
        // Closing an already closed table does nothing.
        py::gil_scoped_release unlocked;
        if (session_) {
            std::lock_guard<std::mutex> hold(session_->Mutex());
            session_.reset();
        }
    }
    bool Closed() const { return !session_; }

    // Runs work on the session with the interpreter lock released and the session's own lock held.
    template <typename Work>
    auto Engine(Work work) {
        TableSession& s = Session();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> hold(s.Mutex());
        return work(s);
    }

    // Cells lie row after row: the cell of column i in row r sits at r * width + i. For example,
    // with width 3, row 2 and column 1 it is index 7.
    py::object MakeRecord(const TableSession::Batch& batch, size_t row) const {
        const size_t width = schema_->keyOf.size();
        py::tuple values(schema_->names.size());
        for (size_t i = 0; i < width; ++i) {
            // A new tuple's slots start out null, so Py_XDECREF on the first write into a slot
            // does nothing.
            PyObject*& slot = PyTuple_GET_ITEM(values.ptr(), schema_->keyOf[i]);
            Py_XDECREF(slot);  // a repeated name: the later field's value replaces the earlier one
            // release() hands the new reference over to the tuple, which now owns it.
            slot = CellObject(batch.cells[row * width + i]).release().ptr();
        }
        const auto& r = batch.rows[row];
        // The names tuple and index dict come from the one Schema shared by every record of the
        // table. A null result means a Python error is already set.
        PyObject* record = NewRecord(schema_->names.ptr(), schema_->index.ptr(), values.ptr(), r.recno, r.deleted);
        if (!record) throw py::error_already_set();
        return py::reinterpret_steal<py::object>(record);
    }

    // One Field per column, so a repeated name appears once for each of its columns, unlike in
    // records. The type is a one-character str.
    py::list Fields() {
        py::list fields;
        for (const TdvFieldDesc* f : Session().Columns())
            fields.append(gFieldType(os::ToUtf8(f->name, session_->CodePage()), std::string(1, f->type), f->length,
                                     f->decimals));
        return fields;
    }

    int32_t Length() {
        return Engine([](TableSession& s) { return s.RecordCount(); });
    }

    py::object At(int64_t recno) {
        TableSession::Batch batch;
        Engine([&](TableSession& s) {
            // Negative numbers count from the end. With 10 records, -1 gives 10, -10 gives 1 and
            // -11 gives 0, which fails the range check. The count and the read come from the same
            // locked step.
            const int64_t n = recno < 0 ? s.RecordCount() + 1 + recno : recno;  // -1: the last record
            if (n < 1 || n > s.RecordCount())
                throw std::out_of_range("record " + std::to_string(recno) + " is outside 1.." +
                                        std::to_string(s.RecordCount()));
            // The record goes into batch as its single row. MakeRecord turns it into an object
            // once Engine has returned and the interpreter lock is held again.
            s.ReadRecord(static_cast<int32_t>(n), batch);
            return 0;
        });
        return MakeRecord(batch, 0);
    }

    py::object Iterate() {
        // Imported once and kept for the life of the process. from_iterable pulls a new list from
        // BatchIterator only when the previous list is used up.
        static py::handle chain = py::object(py::module_::import("itertools").attr("chain").attr("from_iterable")).release();
        return chain(BatchIterator(shared_from_this()));
    }

    // The key in the form the tag's key type takes: text in the table's code page, numbers as digits, dates as
    // yyyymmdd.
    std::string KeyText(py::handle key, char keyType) {
        // PyDate_Check also accepts a datetime, so a datetime key uses only its date part.
        PyObject* o = key.ptr();
        if (PyDate_Check(o)) {
            char text[16];
            std::snprintf(text, sizeof text, "%04d%02d%02d", PyDateTime_GET_YEAR(o), PyDateTime_GET_MONTH(o),
                          PyDateTime_GET_DAY(o));
            return text;
        }
        // Numbers go as their str(), so 12.5 becomes "12.5" and a Decimal keeps its own text.
        if (PyLong_Check(o) || PyFloat_Check(o) || py::isinstance(key, gDecimal)) return py::str(key).cast<std::string>();
        if (!PyUnicode_Check(o)) throw py::type_error("a key is str, a number or a date");
        std::string text = key.cast<std::string>();
        // For a D tag, a ten-character str with dashes at places 4 and 7 loses the dashes to match
        // the yyyymmdd form.
        if (keyType == 'D' && text.size() == 10 && text[4] == '-' && text[7] == '-')
            return text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
        // Number and date keys pass unchanged. Any other key type goes through TableText, which
        // raises invalid_argument for a character the code page lacks.
        if (keyType == 'N' || keyType == 'D') return text;
        return Session().Codec().TableText(text);
    }

    py::object Seek(py::handle key, const std::string& tag, bool exact) {
        const char keyType = Session().TagKeyType(tag);
        // If this engine call returns instead of raising, the code goes on with key type 0, so the
        // key is converted as text.
        if (keyType == 0 && !tag.empty()) {
            // The engine's own "Cannot find index tag" error.
            Engine([&](TableSession& s) { return s.Seek("", tag, exact); });
        }
        const std::string text = KeyText(key, keyType);
        // Seek returns a record number, with 0 for not found. At then reads that record in a
        // separate Engine call.
        const int32_t found = Engine([&](TableSession& s) { return s.Seek(text, tag, exact); });
        if (found == 0) return py::none();
        return At(found);
    }

    // All Python values are turned into cells here, with the interpreter lock held, so the engine
    // step gets only plain cells. The mapping may be any object whose items() yields pairs. A
    // field named both in it and as a keyword appears twice, the keyword's entry after the
    // mapping's.
    TableSession::Values ValuesOf(py::handle mapping, const py::kwargs& more) {
        TableSession::Values values;
        auto add = [&](py::handle name, py::handle value) {
            const std::string field = py::str(name).cast<std::string>();
            // Names go through str() and the session's Column lookup. A result below 0 becomes
            // KeyError.
            const int column = Session().Column(field);
            if (column < 0) throw py::key_error("no field " + field);
            values.emplace_back(column, ObjectCell(value));
        };
        if (!mapping.is_none()) {
            py::object items = mapping.attr("items")();
            for (py::handle item : items) add(item[py::int_(0)], item[py::int_(1)]);
        }
        for (auto item : more) add(item.first, item.second);
        return values;
    }

    int32_t Append(py::object mapping, const py::kwargs& more) {
        TableSession::Values values = ValuesOf(mapping, more);
        // Returns the new record's number as the session gives it.
        return Engine([&](TableSession& s) { return s.Append(values); });
    }
    void Replace(int32_t recno, py::object mapping, const py::kwargs& more) {
        TableSession::Values values = ValuesOf(mapping, more);
        Engine([&](TableSession& s) { return s.Replace(recno, values), 0; });
    }
    void SetDeleted(int32_t recno, bool deleted) {
        Engine([&](TableSession& s) { return s.SetDeleted(recno, deleted), 0; });
    }

    int64_t Pack() {
        try {
            // By the time the catch runs, Engine has already dropped the session lock and taken
            // back the interpreter lock, so Close can take both again.
            return Engine([](TableSession& s) { return s.Pack(); });
        } catch (...) {
            // If the session reports it is no longer opened, the Table is closed, so later calls
            // raise "the table is closed". The original exception is then rethrown unchanged.
            if (session_ && !session_->Opened()) Close();
            throw;
        }
    }

    // The filter property setter passes an empty expression for None.
    void SetFilter(const std::string& expression) {
        Engine([&](TableSession& s) { return s.SetFilter(expression), 0; });
    }

    py::object ToPandas() {
        py::module_ pandas = py::module_::import("pandas");
        const size_t width = schema_->keyOf.size();
        std::vector<py::list> columns(schema_->names.size());
        py::list recnos;
        TableSession::Walk walk;
        TableSession::Batch batch;
        // The whole walk is read, one batch per Engine call. Python objects are made between
        // calls, with the interpreter lock held.
        while (Engine([&](TableSession& s) { return s.ReadBatch(walk, kBatch, batch); })) {
            for (size_t row = 0; row < batch.rows.size(); ++row) {
                recnos.append(batch.rows[row].recno);
                // A repeated name keeps the value of its last field, as in a record.
                for (size_t i = 0; i < width; ++i) {
                    py::list& column = columns[schema_->keyOf[i]];
                    // After this row's recno is appended, recnos.size() - 1 is the number of
                    // earlier rows. A column longer than that already got this row's value from an
                    // earlier field of the same name, so that value is overwritten. For keyOf [0,
                    // 1, 0] on row 0, column i=0 appends and column i=2 replaces it.
                    if (static_cast<size_t>(py::len(column)) > recnos.size() - 1) column[py::len(column) - 1] = CellObject(batch.cells[row * width + i]);
                    else column.append(CellObject(batch.cells[row * width + i]));
                }
            }
        }
        // Typed columns where the field's type says what they hold, so that pandas need not look at every value.
        py::module_ numpy = py::module_::import("numpy");
        std::vector<char> typeOf(columns.size(), 'C');
        std::vector<bool> wholeNumbers(columns.size(), false);
        // A key with repeated columns takes the type of its last field, matching the values it
        // holds.
        for (size_t i = 0; i < width; ++i) {
            const TdvFieldDesc* f = Session().Columns()[i];
            typeOf[schema_->keyOf[i]] = f->type;
            wholeNumbers[schema_->keyOf[i]] = f->type == 'I' || (f->type == 'N' && f->decimals == 0);
        }
        py::dict data;
        for (size_t i = 0; i < columns.size(); ++i) {
            const bool anyNone = columns[i].contains(py::none());
            py::object column;
            try {
                // A column with any None needs pandas' nullable Int64. Without None, a plain numpy
                // int64 array is used.
                if (wholeNumbers[i]) column = anyNone ? pandas.attr("array")(columns[i], "Int64")
                                                      : numpy.attr("array")(columns[i], "int64");
                else if (typeOf[i] == 'F' || (typeOf[i] == 'B' && Session().Version() == 0x30))
                    column = numpy.attr("array")(columns[i], "float64");
                else if (typeOf[i] == 'L') column = anyNone ? pandas.attr("array")(columns[i], "boolean")
                                                            : numpy.attr("array")(columns[i], "bool");
            } catch (const py::error_already_set&) {
                column = py::object();  // a value the typed column cannot hold (a stored fraction): objects
            }
            // fromiter: other ways into an object array look into every value (a Decimal, a date) for a sequence.
            if (!column) column = numpy.attr("fromiter")(columns[i], "object", py::len(columns[i]));
            data[schema_->names[i]] = column;
        }
        // The recno list becomes an int64 index named "recno". The columns argument keeps the
        // order of the names tuple.
        py::object index = pandas.attr("Index")(numpy.attr("array")(recnos, "int64"), py::arg("name") = "recno");
        return pandas.attr("DataFrame")(data, py::arg("index") = index, py::arg("columns") = schema_->names,
                                        py::arg("copy") = false);
    }

private:
    // None gives -1. An int must be 0 to 3. A str is matched case-insensitively against the names,
    // so "foxlock" gives 3. Anything else raises invalid_argument.
    static int LockProtocol(py::object lock) {
        if (lock.is_none()) return -1;
        if (py::isinstance<py::int_>(lock)) {
            const int n = lock.cast<int>();
            if (n >= 0 && n <= 3) return n;
        } else if (py::isinstance<py::str>(lock)) {
            static const char* const names[] = {"DEFAULT", "DB4LOCK", "CLIPLOCK", "FOXLOCK"};
            const std::string wanted = os::UpperCase(lock.cast<std::string>());
            for (int n = 0; n < 4; ++n)
                if (wanted == names[n]) return n;
        }
        throw std::invalid_argument("lock must be one of 'Default', 'DB4Lock', 'ClipLock', 'FoxLock' (or 0..3)");
    }

    // Null after Close. Session() and Closed() test this pointer.
    std::unique_ptr<TableSession> session_;
    std::shared_ptr<const Schema> schema_;
};

py::list BatchIterator::Next() {
    // A false result from ReadBatch ends the walk. stop_iteration then ends the chain that Iterate
    // built.
    if (!table_->Engine([&](TableSession& s) { return s.ReadBatch(walk_, kBatch, batch_); }))
        throw py::stop_iteration();
    py::list records(batch_.rows.size());
    // The list was made with its final size, and PyList_SET_ITEM takes over each released
    // reference.
    for (size_t i = 0; i < batch_.rows.size(); ++i) PyList_SET_ITEM(records.ptr(), i, table_->MakeRecord(batch_, i).release().ptr());
    return records;
}

// --- creating tables -----------------------------------------------------------------------------------------------

// "NAME C(10); AMOUNT N(12,2); BORN D" as new fields.
std::vector<TdvNewField> ParseFields(const std::string& text) {
    // Splits on ';' and skips blank parts. sscanf fills as much as matches: "BORN D" gives 2 items
    // with length and decimals left at 0, "NAME C(10)" gives 3 and "AMOUNT N(12,2)" gives 4.
    std::vector<TdvNewField> fields;
    size_t start = 0;
    // The test uses <= so the part after the last ';' is read. For "A C;" the final empty part is
    // skipped. Empty text gives no fields.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.find_first_not_of(" \t") == std::string::npos) continue;
        char name[64] = {0};
        char type = 0;
        int length = 0, decimals = 0;
        const int got = std::sscanf(part.c_str(), " %63[A-Za-z0-9_] %c ( %d , %d )", name, &type, &length, &decimals);
        if (got < 2) throw std::invalid_argument("a field is \"NAME TYPE(LENGTH[,DECIMALS])\", not \"" + part + "\"");
        // The type letter is upper-cased, so "n" and "N" are the same.
        fields.push_back({name, static_cast<char>(std::toupper(static_cast<unsigned char>(type))), length, decimals});
    }
    return fields;
}

// A str goes to ParseFields. Otherwise each item is turned into a tuple of 2 to 4 entries. A
// missing length or decimals stays at TdvNewField's default.
std::vector<TdvNewField> FieldsOf(py::handle given) {
    if (py::isinstance<py::str>(given)) return ParseFields(given.cast<std::string>());
    std::vector<TdvNewField> fields;
    for (py::handle item : given) {
        py::tuple t = py::tuple(py::reinterpret_borrow<py::object>(item));
        if (t.size() < 2 || t.size() > 4) throw std::invalid_argument("a field is (name, type[, length[, decimals]])");
        TdvNewField f;
        f.name = t[0].cast<std::string>();
        const std::string type = t[1].cast<std::string>();
        if (type.size() != 1) throw std::invalid_argument("a field type is one letter, not \"" + type + "\"");
        f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
        if (t.size() > 2) f.length = t[2].cast<int>();
        if (t.size() > 3) f.decimals = t[3].cast<int>();
        fields.push_back(f);
    }
    return fields;
}

// An engine message on one line: the engine separates parts with carriage returns.
std::string OneLine(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n') c = ' ';
        // Line breaks become spaces, and a space is dropped when the text so far already ends with
        // one. So "Error\r\rCannot  open\r" becomes "Error Cannot open" once the trailing space is
        // trimmed.
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

void RaiseError(const std::string& message, int code) {
    // The exception instance gets the one-line message and a code attribute. Setting it as the
    // pending error is what tells pybind11 that the translator handled the C++ exception.
    py::object error = py::reinterpret_borrow<py::object>(gError)(OneLine(message));
    error.attr("code") = code;
    PyErr_SetObject(gError, error.ptr());
}

}  // namespace

PYBIND11_MODULE(velmora, m) {
    m.doc() = "xBase tables (DBF with their memo files and NDX, NTX, MDX and CDX indexes), read and written with typed "
              "values";
    // Loads the datetime C API that the PyDate and PyDateTime macros above depend on. It must run
    // before any of them is used.
    PyDateTime_IMPORT;
    gDecimal = py::object(py::module_::import("decimal").attr("Decimal")).release();
    gFieldType =
        py::object(py::module_::import("collections").attr("namedtuple")("Field", "name type length decimals")).release();
    gFieldType.attr("__module__") = "velmora";
    m.attr("Field") = gFieldType;
    gError = PyErr_NewExceptionWithDoc("velmora.Error", "An error the engine reports: its message, and .code, the engine's code (0 when it has none).",
                                       PyExc_Exception, nullptr);
    m.attr("Error") = py::reinterpret_borrow<py::object>(gError);
    // Clauses that rethrow pass the exception on to pybind11's own translation: its builtin
    // exceptions keep their type, invalid_argument becomes ValueError and out_of_range becomes
    // IndexError. EOrdaneError carries its code into velmora.Error, and other runtime_errors get
    // code 0. An exception matching no clause leaves the lambda and is translated further on.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const py::builtin_exception&) {
            throw;
        } catch (const EOrdaneError& e) {
            RaiseError(e.what(), e.Code());
        } catch (const std::invalid_argument&) {
            throw;
        } catch (const std::out_of_range&) {
            throw;
        } catch (const std::runtime_error& e) {
            RaiseError(e.what(), 0);  // the engine's other exceptions (expression, encryption, range)
        }
    });

    // A false result means the record type could not be added, and the Python error it set is
    // raised.
    if (!AddRecordType(m.ptr())) throw py::error_already_set();

    py::class_<BatchIterator>(m, "BatchIterator")
        .def("__iter__", [](py::object self) { return self; })
        .def("__next__", &BatchIterator::Next);

    // A shared_ptr holder, so Iterate can hand shared_from_this() to a BatchIterator.
    py::class_<Table, std::shared_ptr<Table>>(m, "Table", "An open xBase table with its index files")
        .def(py::init([](const std::string& path, std::vector<std::string> indexes, py::object tag, py::object password,
                         py::object codepage, bool exclusive, py::object lock, py::object filter, bool deleted,
                         bool readonly) {
                 // None becomes an empty string, which the Table constructor reads as no tag, no
                 // password or no filter.
                 auto text = [](py::object o) { return o.is_none() ? std::string() : o.cast<std::string>(); };
                 return std::make_shared<Table>(path, indexes, text(tag), text(password),
                                                codepage.is_none() ? 0 : codepage.cast<int>(), exclusive, lock,
                                                text(filter), deleted, readonly);
             }),
             py::arg("path"), py::arg("indexes") = std::vector<std::string>(), py::arg("tag") = py::none(),
             py::arg("password") = py::none(), py::arg("codepage") = py::none(), py::arg("exclusive") = false,
             py::arg("lock") = py::none(), py::arg("filter") = py::none(), py::arg("deleted") = false,
             py::arg("readonly") = false)
        .def_property_readonly("fields", &Table::Fields, "The fields: (name, type, length, decimals)")
        .def_property_readonly("codepage", [](Table& t) { return t.Session().CodePage(); })
        .def_property_readonly("version", [](Table& t) { return t.Session().Version(); })
        .def_property_readonly("tags", [](Table& t) { return t.Session().TagNames(); })
        .def_property_readonly("closed", &Table::Closed)
        .def_property("tag", [](Table& t) -> py::object {
                const std::string tag = t.Session().Tag();
                // An empty tag name from the session is shown as None.
                return tag.empty() ? py::object(py::none()) : py::object(py::str(tag));
            }, [](Table& t, py::object tag) {
                // None is passed as an empty name, which the property's docstring gives as
                // physical order.
                const std::string name = tag.is_none() ? std::string() : tag.cast<std::string>();
                t.Engine([&](TableSession& s) { return s.SelectTag(name), 0; });
            }, "The tag that orders iteration; None: physical order")
        .def_property("filter", [](Table& t) -> py::object {
                const std::string filter = t.Session().Filter();
                return filter.empty() ? py::object(py::none()) : py::object(py::str(filter));
            }, [](Table& t, py::object filter) { t.SetFilter(filter.is_none() ? std::string() : filter.cast<std::string>()); },
            "The xBase expression iteration keeps to; None: every record")
        .def_property("deleted", [](Table& t) { return t.Session().ShowDeleted(); },
            [](Table& t, bool show) { t.Engine([&](TableSession& s) { return s.SetShowDeleted(show), 0; }); },
            "Whether iteration shows deleted records")
        .def("__len__", &Table::Length, "The number of records in the file, deleted ones included")
        .def("__getitem__", &Table::At, "The record of that number (from 1; -1 the last), deleted or not")
        .def("__iter__", &Table::Iterate)
        .def("open_index", [](Table& t, const std::string& file) {
                t.Engine([&](TableSession& s) { return s.OpenIndex(file), 0; });
            }, py::arg("file"))
        .def("seek", &Table::Seek, py::arg("key"), py::arg("tag") = "", py::arg("exact") = false,
             "The first record whose key begins with key (exact: equals it) in the tag, or None")
        .def("append", &Table::Append, py::arg("values") = py::none(),
             "Appends a record of these values (a mapping and/or keywords); its number")
        .def("replace", &Table::Replace, py::arg("recno"), py::arg("values") = py::none(),
             "Replaces these values of the record under its record lock")
        .def("delete", [](Table& t, int32_t recno) { t.SetDeleted(recno, true); }, py::arg("recno"))
        .def("recall", [](Table& t, int32_t recno) { t.SetDeleted(recno, false); }, py::arg("recno"))
        .def("create_index", [](Table& t, const std::string& file, const std::string& key, py::object tag,
                                py::object condition, bool unique, bool descending) {
                auto text = [](py::object o) { return o.is_none() ? std::string() : o.cast<std::string>(); };
                // An empty tag name or condition stands for one not given.
                const std::string tagName = text(tag), forText = text(condition);
                t.Engine([&](TableSession& s) {
                    return s.CreateIndex(file, tagName, key, forText, unique, descending), 0;
                });
            }, py::arg("file"), py::arg("key"), py::arg("tag") = py::none(), py::arg("condition") = py::none(),
            py::arg("unique") = false, py::arg("descending") = false,
            "Builds a tag of the key expression into the index file (created, or added to for MDX and CDX) and opens it")
        .def("flush", [](Table& t) { t.Engine([](TableSession& s) { return s.Flush(), 0; }); })
        .def("verify", [](Table& t) { return t.Engine([](TableSession& s) { return s.Verify(); }); },
             "What is wrong with the table, its memo file and the tags of its open index files, one text per "
             "problem (a tag's led by \"tag NAME: \"); an empty list for a sound table")
        .def("pack", &Table::Pack,
             "Removes the deleted records, keeps only the memos still referred to and rebuilds the open index files "
             "(and the structural one), replacing the files in one step; needs exclusive=True. The number of "
             "records removed")
        .def("repair", [](Table& t) {
                 // The engine's findings come back as a plain dict with three keys.
                 const TableSession::EndFound end = t.Engine([](TableSession& s) { return s.Repair(); });
                 py::dict found;
                 found["records"] = end.records;
                 found["header_count_was"] = end.headerCount;
                 found["cut_bytes"] = end.cutBytes;
                 return found;
             },
             "Evens the end a writer killed in a batch's write leaves, as ordane repair does: cuts a partial last "
             "record and sets the header's count to the records the file holds. A dict of what it found: records, "
             "header_count_was, cut_bytes")
        .def("close", &Table::Close)
        .def("to_pandas", &Table::ToPandas, "The records of the walk as a pandas DataFrame indexed by recno")
        .def("__enter__", [](py::object self) { return self; })
        .def("__exit__", [](Table& t, py::args) { t.Close(); return false; })
        .def("__repr__", [](Table& t) {
            // A closed table is never asked for its path, since Session() would raise.
            return t.Closed() ? std::string("<velmora.Table closed>") : "<velmora.Table " + t.Session().Path() + ">";
        });

    m.def("create", [](const std::string& path, py::object fields, int version, int memo_block_size) {
              // Fields are read from Python objects while the interpreter lock is still held. Only
              // the file creation runs without it.
              const std::vector<TdvNewField> layout = FieldsOf(fields);
              {
                  py::gil_scoped_release unlocked;
                  CreateTable(path, static_cast<uint8_t>(version), layout, memo_block_size);
              }
              // Opens the new file with defaults: no indexes, tag or password, code page 0,
              // shared, lock protocol -1, no filter, deleted records hidden and writable.
              return std::make_shared<Table>(path, std::vector<std::string>(), "", "", 0, false, py::none(), "",
                                             false, false);
          }, py::arg("path"), py::arg("fields"), py::arg("version") = 0x03, py::arg("memo_block_size") = 0,
          "Creates an empty table (fields: [(name, type, length, decimals)] or \"NAME C(10); N N(8,2)\") and opens it");
}
