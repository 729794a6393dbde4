// library_tour FOLDER: the engine's table handler from end to end. Creates FOLDER/PEOPLE.DBF, appends records,
// builds an index, walks the table in physical and index order, seeks a key, filters, replaces a record under
// its lock, deletes one, and shows how errors arrive. Prints what it sees; exit 0 when all went as expected.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "engine/engine.h"  // the engine's whole public interface

namespace {

// Every visible record in the current order: "recno NAME CITY".
void Walk(velmora::DVO_dBHandler& table, const char* title) {
    std::printf("%s:", title);
    for (table.GetRecord(velmora::recreq::kFirst); !table.Eof(); table.GetRecord(velmora::recreq::kNext))
        std::printf(" %d %s", table.CurrentRecord(), table.StringGetN("NAME").c_str());
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return std::fprintf(stderr, "usage: library_tour FOLDER\n"), 2;
    const std::string folder = argv[1];
    try {
        // A new dBase III table. Field names are upper case; N(6,2) holds -99.99 to 999.99.
        velmora::CreateTable(folder + "/PEOPLE.DBF", 0x03, {{"NAME", 'C', 12}, {"CITY", 'C', 10}, {"PAY", 'N', 6, 2}});

        // Open read-write (true) and shared (true): other processes may use the table at the same time.
        velmora::DVO_dBHandler table(folder + "/PEOPLE.DBF", "", true, true);
        const char* rows[][3] = {{"OLSEN", "BERGEN", "12.5"}, {"ABERG", "UMEA", "7"}, {"KELLER", "BERGEN", "30"}};
        for (const auto& row : rows) {
            table.BlankRecord();               // a blank record in the buffer
            table.FieldPutN("NAME", row[0]);
            table.FieldPutN("CITY", row[1]);
            table.NumberPutN("PAY", std::stod(row[2]));
            table.AppendRecord();              // written under the append lock; its number is RecordCount()
        }
        std::printf("%d records\n", table.RecordCount());

        // An NDX index on NAME, built from the table, then opened beside it.
        {
            std::unique_ptr<velmora::DVobjIndexFile> index =
                velmora::TdvIndexFormats::FindCreator(".NDX")(table.IndexOwner(), table.IsShared(), folder + "/NAMES.NDX");
            index->CreateTag("NAMES", "NAME", false, true, "");
        }
        table.OpenIndexFile(folder + "/NAMES.NDX");

        Walk(table, "physical order");         // record numbers count from 1 in the order of the file
        table.SelectOrder("NAMES", false);     // the tag orders every move from now on
        Walk(table, "by name");

        // A seek in the master tag: the first key that begins with the text (exactMatch: the whole key).
        if (table.FindKey("KEL")) std::printf("seek KEL: record %d\n", table.CurrentRecord());

        // A filter: an xBase expression; moves skip the records for which it is false. The parser binds .AND.
        // and .OR. before comparisons, so comparisons joined by them go in parentheses.
        table.SetFilter("(CITY = 'BERGEN') .AND. (PAY > 10)", false, false);
        table.SetFilterActive(true);
        Walk(table, "filtered");
        table.SetFilterActive(false);

        // Replace a field of record 2 under its record lock: read it, lock it, re-read it under the lock, change,
        // write it back, unlock. The open index follows the change.
        table.GetRecord(2);
        if (!table.LockRecord()) return std::fprintf(stderr, "record 2 is locked by another program\n"), 1;
        table.GetRecord(2);
        table.FieldPutN("NAME", "BERG");
        table.PutRecord(2);
        table.Unlock();
        Walk(table, "after the replace");

        // Deleting marks the record; it stays in the file (and keeps its number) until the table is packed.
        // Moves hide deleted records unless useDeleted is set.
        table.GetRecord(1);
        table.DeleteRecord();
        table.useDeleted = false;
        Walk(table, "without deleted records");
        table.GetRecord(1);
        std::printf("record 1 is %s\n", table.IsDeleted() ? "deleted" : "not deleted");

        // Errors are exceptions. The engine's carry a code and the name of what failed.
        try {
            table.SelectOrder("NOSUCH", false);
        } catch (const velmora::EOrdaneError& e) {
            std::printf("error %d: %s\n", e.Code(), e.what());
        }
    } catch (const std::exception& e) {
        return std::fprintf(stderr, "library_tour: %s\n", e.what()), 1;
    }
    return 0;
}
