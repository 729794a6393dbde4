// TableVerifier: the checks of `ordane verify`, over an open table and its index files, as results rather than
// output, so that the tool and the Python module report the same problems.
//
// The table: its header against its file (table_check.h) and every memo reference of every record (a block
// inside the memo file, a memo whose length lies within it, no block shared by two memos). Each tag: the walk is
// in key order (and, for unique tags, free of equal keys), names only records that exist, and names each at most
// once; every record that qualifies (its FOR condition holds) has its own key in the tag, or for a unique tag an
// equal key; and the tag holds no more entries than qualifying records. Linear: the expected (key, record) pairs
// are sorted by the engine's sorter and compared with one walk.
//
// The checks read records by number with deleted ones shown and physical order selected: a caller that keeps
// using the table afterwards restores what it needs of order, read-ahead and deleted-record visibility.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace velmora { class DVO_dBHandler; class DVobjIndexTag; }

namespace ordane {

class Progress;

class TableVerifier {
public:
    static constexpr size_t kMaxProblems = 20;  // per tag: more are counted, not listed

    struct TagReport {
        int64_t keys = 0;                   // entries the walk met
        size_t count = 0;                   // problems found
        std::vector<std::string> problems;  // the first kMaxProblems of them
        void Add(const std::string& problem);
    };

    // table: open with the index files to check; names are shown from codePage.
    TableVerifier(velmora::DVO_dBHandler& table, Progress& progress, int codePage)
        : table_(table), progress_(progress), codePage_(codePage) {}
    virtual ~TableVerifier() = default;
    TableVerifier(const TableVerifier&) = delete;
    TableVerifier& operator=(const TableVerifier&) = delete;

    // The problems of the table itself and of its memos; empty for a sound table.
    std::vector<std::string> TableProblems();
    // Whether the end of the table TableProblems found is one repair evens (DVO_dBaseDBF::RepairEnd).
    bool EndRepairable() const { return endRepairable_; }
    // The problems of one tag of the table's open index files; a tag that cannot be read is a problem too.
    TagReport CheckTag(velmora::DVobjIndexTag& tag);

protected:
    // An error met while checking, in words on one line.
    virtual std::string Describe(const std::exception& e) const;

private:
    class ExpectedOrder;
    class RunMatcher;
    std::vector<std::string> MemoProblems();
    void ExpectedKeys(velmora::DVobjIndexTag& tag, TagReport& report, int64_t& qualifying, ExpectedOrder& sort);
    void WalkTag(velmora::DVobjIndexTag& tag, TagReport& report);
    void WalkEntries(velmora::DVobjIndexTag& tag, TagReport& report, RunMatcher& matcher);

    velmora::DVO_dBHandler& table_;
    Progress& progress_;
    int codePage_;
    bool endRepairable_ = false;
};

}  // namespace ordane
