// pellinor-tool import, records and reorg, run as an author runs them on
// the sample application: rows go in through the record store, each value
// checked as a maintenance window checks it (a row that fails is reported
// with its file, line and field, and skipped), come out in key order as
// tabs or CSV, and go back in from that CSV to the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

class RecordsToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleDictionary();
        Folder("My Documents");
    }
    // Output and exit code of the tool; standard error joins the output.
    std::string Run(const std::string& args, int* exitCode) {
        return ToolRun(args + " --root='" + root + "' 2>&1", exitCode);
    }
    std::string Import(const std::string& file, const std::string& csv, int* code,
                       const std::string& more = "") {
        Write(file + ".csv", csv);
        return Run("import " + file + " '" + Linux(file + ".csv") + "' " + more, code);
    }
    // The name of the CSV file as the errors give it.
    std::string Csv(const std::string& file) { return Linux(file + ".csv"); }
};

TEST_F(RecordsToolTest, ImportThenListInKeyOrder) {
    int code;
    EXPECT_EQ(Import("items",
                     "NUT,\"Nut, M6\",pc,0.20,5\n"
                     "BOLT,Bolt M6,pc,1.50,10\n"
                     "ACODETOOLONG,x\n"
                     "WASHER,Washer,pc,0.05\n",
                     &code),
              Csv("items") +
                  ":3: CODE: 'ACODETOOLONG' is longer than 10 characters\n"
                  "3 imported, 1 skipped\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("records items", &code),
              "BOLT\tBolt M6\tpc\t1.50\t10.00\t\n"
              "NUT\tNut, M6\tpc\t0.20\t5.00\t\n"
              "WASHER\tWasher\tpc\t0.05\t\t\n");
    EXPECT_EQ(code, 0);
    // By description (key 2), from a value, as CSV with and without its
    // header; the file by number.
    EXPECT_EQ(Run("records 1 --key 2 --from Nut --csv", &code),
              "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\n"
              "NUT,\"Nut, M6\",pc,0.20,5.00,\n"
              "WASHER,Washer,pc,0.05,,\n");
    EXPECT_EQ(Run("records 1 --key=2 --from Nut --csv --no-header", &code),
              "NUT,\"Nut, M6\",pc,0.20,5.00,\n"
              "WASHER,Washer,pc,0.05,,\n");
    EXPECT_EQ(Run("records nosuch", &code),
              "pellinor-tool records: no data file 'nosuch' in the dictionary\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("records items --key 3", &code),
              "pellinor-tool records: file 'items' has no key 3\n");
    EXPECT_EQ(code, 1);
}

// Each value is checked as the maintenance window checks what is typed;
// the error names the file, the line, the field and the reason.
TEST_F(RecordsToolTest, ImportRefusesValuesTheFieldsCannotHold) {
    struct Case {
        const char* file;
        std::string row;
        const char* error;
    } cases[] = {
        {"items", "A,x,pc,abc", "PRICE: 'abc' is not a number"},
        {"items", std::string("A,x\0y,pc", 8), "DESC: the value holds a NUL byte"},
        {"items", "  ,x,pc", "key 1 is blank (Bad Key)"},
        {"items", ",x,pc", "key 1 is blank (Bad Key)"},
        {"items", "A,x,pc,1.239", "PRICE: '1.239' has more than 2 decimals"},
        {"items", "A,x,pc,1-2", "PRICE: '1-2' is not a number"},
        {"items", "A,x,pc,123456789", "PRICE: '123456789' does not fit in 10 digits"},
        {"items", "A,x,pc,1,2,3,4", "7 fields where the file has 6"},
        {"movements", "1,notadate", "DATE: 'notadate' is not a date (YYYYMMDD)"},
        {"movements", "1,20230229", "DATE: '20230229' is not a date (YYYYMMDD)"},
        {"movements", "D1,20240105", "DOC: 'D1' is not made of digits"},
        {"movlines", "1,1.5,X", "N_LINE: '1.5' has more than 0 decimals"},
    };
    for (const Case& c : cases) {
        int code;
        EXPECT_EQ(Import(c.file, c.row + "\n", &code),
                  Csv(c.file) + ":1: " + c.error + "\n0 imported, 1 skipped\n")
            << c.row;
        EXPECT_EQ(code, 1) << c.row;
    }
    int code;
    EXPECT_EQ(Run("records items", &code), "");
}

TEST_F(RecordsToolTest, HeaderLinesNameTheFields) {
    int code;
    // A first line that equals the field names is a header even unasked,
    // after a byte order mark too.
    EXPECT_EQ(Import("items",
                     "\xEF\xBB\xBF"
                     "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\nBOLT,Bolt,pc,1.5\n",
                     &code),
              "1 imported, 0 skipped\n");
    EXPECT_EQ(code, 0);
    // With --header: any order, a subset, names in any case.
    EXPECT_EQ(Import("items", "price,CODE\n2,NUT\n", &code, "--header"), "1 imported, 0 skipped\n");
    // "-" reads the rows from standard input.
    Write("more.csv", "WASHER,Washer\n");
    EXPECT_EQ(Run("import items - < '" + Linux("more.csv") + "'", &code),
              "1 imported, 0 skipped\n");
    EXPECT_EQ(Run("records items --csv --no-header", &code),
              "BOLT,Bolt,pc,1.50,,\nNUT,,,2.00,,\nWASHER,Washer,,,,\n");
    EXPECT_EQ(Import("items", "CODE,COLOUR\nX,red\n", &code, "--header"),
              Csv("items") + ":1: no field 'COLOUR' in the file\n0 imported, 0 skipped\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Import("items", "CODE,CODE\nX,Y\n", &code, "--header"),
              Csv("items") + ":1: field 'CODE' named twice\n0 imported, 0 skipped\n");
    EXPECT_EQ(code, 1);
}

// Key 1 is unique by the store's rule: a repeated one is refused with its
// line, against the file and against the rows before it; --dry-run checks
// the same and writes nothing.
TEST_F(RecordsToolTest, RepeatedKeyOneIsABadKey) {
    int code;
    Import("items", "BOLT,Bolt\n", &code);
    const std::string rows = "NUT,Nut\nBOLT,Again\nNUT,Twice\nWASHER,Washer,pc,x\n";
    const std::string errors = Csv("items") +
                               ":2: key 1 'BOLT' is already in the file (Bad Key)\n" +
                               Csv("items") + ":3: key 1 'NUT' is already in the file (Bad Key)\n" +
                               Csv("items") + ":4: PRICE: 'x' is not a number\n";
    EXPECT_EQ(Import("items", rows, &code, "--dry-run"),
              errors + "1 to import, 3 skipped (dry run: nothing written)\n");
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("records items", &code), "BOLT\tBolt\t\t\t\t\n");
    EXPECT_EQ(Import("items", rows, &code), errors + "1 imported, 3 skipped\n");
    EXPECT_EQ(Run("records items", &code), "BOLT\tBolt\t\t\t\t\nNUT\tNut\t\t\t\t\n");
}

// What records --csv writes, import --header reads back to the same bytes:
// each file of the sample data (whose CSV is what records writes), and rows
// with quotes, line ends and leading blanks.
TEST_F(RecordsToolTest, CsvRoundTripReproducesTheDataFile) {
    struct Case {
        std::string file;
        std::string csv;
        bool asWritten;  // the CSV is what records writes for it
    };
    std::vector<Case> cases;
    for (const char* file : {"items", "warehouses", "stock", "movements", "movlines"}) {
        std::ifstream in(std::string(PELLINOR_SOURCE_DIR) + "/app/data/" + file + ".csv");
        std::stringstream csv;
        csv << in.rdbuf();
        cases.push_back({file, csv.str(), true});
    }
    cases.push_back({"items",
                     "CODE,DESC,UNIT,PRICE,STOCK,MINSTOCK\n"
                     "A100,\"Bolts, M6 \"\"hex\"\"\",BOX,1.50,3.00,10.00\n"
                     "A200,  Nuts M6,pc,.20,50.50,-20.00\n"
                     "B300,\"Two\r\nlines\",pc,,0.00,5.00\n",
                     false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string data = "My Documents/" + c.file + ".FD";
        std::filesystem::remove(Linux(data));
        std::filesystem::remove(Linux("My Documents/" + c.file + ".DIR"));
        int code;
        Import(c.file, c.csv, &code);
        ASSERT_EQ(code, 0);
        std::string before = Read(data);
        std::string csv = Run("records --csv " + c.file, &code);
        ASSERT_EQ(code, 0);
        std::filesystem::remove(Linux(data));
        std::filesystem::remove(Linux("My Documents/" + c.file + ".DIR"));
        Import(c.file, csv, &code, "--header");
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Read(data), before);
        if (c.asWritten) {
            EXPECT_EQ(csv, c.csv);
        }
    }
}

// A data file that cannot be opened is named with its device and Linux
// paths, and nothing is counted as imported.
TEST_F(RecordsToolTest, ImportNamesTheFileItCannotOpen) {
    Folder("My Documents/items.FD");
    int code;
    EXPECT_EQ(Import("items", "BOLT,Bolt\n", &code),
              "pellinor-tool import: cannot open items (\\My Documents\\items.FD, Linux path " +
                  Linux("My Documents/items.FD") +
                  "):\n"
                  "E 166 File Opening:\n"
                  "0 imported, 0 skipped\n");
    EXPECT_EQ(code, 1);
}

TEST_F(RecordsToolTest, ImportWithRelationalUpdatesMovesTheStock) {
    int code;
    Import("items", "BOLT,Bolt M6,pc,1.50,10\n", &code);
    Import("movements", "1,20240105,W1,I,first\n", &code);
    EXPECT_EQ(Import("movlines", "1,1,BOLT,3\n", &code, "--relupdates"), "1 imported, 0 skipped\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("records stock", &code), "W1\tBOLT\t3.00\n");
    EXPECT_EQ(Run("records items", &code), "BOLT\tBolt M6\tpc\t1.50\t13.00\t\n");
    // Without the option the line goes in alone.
    Import("movlines", "1,2,BOLT,4\n", &code);
    EXPECT_EQ(Run("records stock", &code), "W1\tBOLT\t3.00\n");
    // The short document number is filled with zeros on the left, as typed.
    EXPECT_EQ(Run("records movlines --csv --no-header", &code),
              "000001,1,BOLT,3.00\n000001,2,BOLT,4.00\n");
}

// A number written with a plus sign is that number; a row whose write is
// refused (its relational update would take the item's stock past the
// runtime's numbers) is counted as skipped, so that every row read is
// counted once.
TEST_F(RecordsToolTest, ImportReadsAPlusSignAndCountsARefusedRow) {
    int code;
    EXPECT_EQ(Import("items", "BOLT,Bolt M6,pc,+3,+21474800\n", &code), "1 imported, 0 skipped\n");
    EXPECT_EQ(Run("records items", &code), "BOLT\tBolt M6\tpc\t3.00\t21474800.00\t\n");
    Import("movements", "1,20240105,W1,I,first\n", &code);
    std::string out = Import("movlines", "1,1,BOLT,100\n1,2,BOLT,1\n", &code, "--relupdates");
    EXPECT_NE(out.find(":1: the record was not written to movlines:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("EXPCALCERROR"), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1), "0 imported, 1 skipped\n") << out;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(Run("records movlines", &code), "");
    EXPECT_EQ(Run("records items", &code), "BOLT\tBolt M6\tpc\t3.00\t21474800.00\t\n");
}

TEST_F(RecordsToolTest, ReorgDropsDeletedRecords) {
    int code;
    Import("warehouses", "W1,North\nW2,South\n", &code);
    // A deleted record keeps its place until the file is reorganised.
    std::string data = Read("My Documents/warehouses.FD");
    data[34] = 0x1B;
    Write("My Documents/warehouses.FD", data);
    EXPECT_EQ(Run("reorg warehouses", &code), "warehouses: reorganised, 1 records\n");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Read("My Documents/warehouses.FD").size(), 34u);
    EXPECT_EQ(Run("records warehouses", &code), "W1\tNorth\n");
    EXPECT_EQ(Run("reorg --all", &code),
              "items: no data file yet, nothing to do\n"
              "warehouses: reorganised, 1 records\n"
              "stock: no data file yet, nothing to do\n"
              "movements: no data file yet, nothing to do\n"
              "movlines: no data file yet, nothing to do\n");
    EXPECT_EQ(code, 0);
    // On a terminal a progress line counts the records taken.
    std::string shown = TerminalRun({"reorg", "warehouses", "--root=" + root}, "", &code);
    EXPECT_NE(shown.find("\rwarehouses: 1 of 1 records\r\nwarehouses: reorganised, 1 records"),
              std::string::npos)
        << shown;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Run("reorg nosuch", &code),
              "pellinor-tool reorg: no data file 'nosuch' in the dictionary\n");
    EXPECT_EQ(code, 1);
}

}  // namespace

namespace {

// An index that cannot be put in place at close (the rename fails, as on a
// full disk): the import says so, names the file and exits with 1; the rows
// are not lost, the next run finds them through the journal.
TEST_F(RecordsToolTest, IndexSaveFailureReachesTheExitCode) {
    int code;
    std::string out = Import("items", "NUT,Nut,pc,0.20,5\nBOLT,Bolt,pc,1.50,10\n", &code);
    EXPECT_EQ(code, 0) << out;
    Write("more.csv", "WASHER,Washer,pc,0.05\n");
    out = ToolRun("import items '" + Linux("more.csv") + "' --root='" + root + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << out;
    Write("last.csv", "SCREW,Screw,pc,0.10\n");
    out = CommandRun("PELLINOR_FAULT=rename:1 '" + std::string(PELLINOR_BINARY_DIR) +
                         "/pellinor-tool' import items '" + Linux("last.csv") + "' --root='" +
                         root + "' 2>&1",
                     &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_NE(out.find("pellinor-tool import: closing items failed:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("items.DIR: no space left on the device"), std::string::npos) << out;
    EXPECT_NE(out.find("1 imported, 0 skipped\n"), std::string::npos) << out;
    EXPECT_EQ(Run("records items", &code),
              "BOLT\tBolt\tpc\t1.50\t10.00\t\n"
              "NUT\tNut\tpc\t0.20\t5.00\t\n"
              "SCREW\tScrew\tpc\t0.10\t\t\n"
              "WASHER\tWasher\tpc\t0.05\t\t\n");
    EXPECT_EQ(code, 0);
}

}  // namespace
