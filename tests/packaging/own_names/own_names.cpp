// own_names FOLDER: a program with its own global Exception and TDataSet, beside the engine's public headers.
// The library's names live in their own namespace, so both sets compile side by side and each means its own.
#include <cstdio>
#include <string>

#include "engine/dataset.h"
#include "engine/engine.h"

struct Exception {
    std::string what;
};

class TDataSet {
public:
    int Rows() const { return 3; }
};

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: own_names FOLDER\n"), 2;
    const std::string table = std::string(argv[1]) + "/OWN.DBF";
    try {
        velmora::CreateTable(table, 0x03, {{"NAME", 'C', 8}});
        velmora::TOrdaneDataSet data;
        data.SetDatabaseName(argv[1]);
        data.SetTableName("OWN.DBF");
        data.Open();
        velmora::TDataSet& theirs = data;  // the library's data set, under its qualified name
        TDataSet ours;                    // and ours, unqualified
        if (theirs.RecordCount() != 0 || ours.Rows() != 3) return std::fprintf(stderr, "wrong data set\n"), 1;
        throw Exception{"ours"};
    } catch (const velmora::Exception& e) {
        return std::fprintf(stderr, "own_names: the library's exception: %s\n", e.what()), 1;
    } catch (const Exception& e) {
        if (e.what != "ours") return 1;
    }
    try {
        velmora::DVO_dBHandler handler(table + ".missing", "", false, true);
    } catch (const velmora::EOrdaneError&) {
        std::printf("own and library names apart\n");
        return 0;
    } catch (const Exception&) {
    }
    return std::fprintf(stderr, "own_names: no library error for a missing table\n"), 1;
}
