// Reading the dictionary files: files, fields, keys, relations, includes,
// default keys, and what malformed files give.
#include <gtest/gtest.h>

#include "datafiles/dict_fixture.h"

namespace {

// Two files as a typical dictionary writes them: a customer file with a key
// line, a lines file without one, and relation lines in the relations file.
class SmallDictTest : public DictTest {
   protected:
    // The first number on a file line does not place the file: both lines here say 01, yet Lines
    // becomes file 2 because files are numbered in the order they appear. The field lines after a
    // file line belong to that file.
    void WriteSmall() {
        App("PLDICC.DAT", {
                              "01*  *00CUSTOMER  ",
                              FieldLine(10, 'A', "CODE"),
                              FieldLine(20, 'A', "NAME  "),
                              FieldLine(8, '2', "BALANCE"),
                              KeyLine(1, {{1, 6}}),
                              KeyLine(1, {{11, 20}, {1, 10}}),
                              "01*\\Data\\Lines *07Lines",
                              FieldLine(6, 'C', "CODE"),
                              FieldLine(4, 'N', "N_LINE"),
                              FieldLine(5, 'N', "QTY"),
                          });
        // The digit after the 6 selects the file. The words before the colon are dropped, and a
        // second line for the same file is appended, so file 1 ends up with ":2R1K1=CODE{1}"
        // followed by ":more".
        App("PLREL.DAT", {"61 customer:2R1K1=CODE{1}", "62 lines:1R1K1=CODE{2}", "61 :more"});
    }
};

TEST_F(SmallDictTest, ReadsFilesFieldsAndKeys) {
    WriteSmall();
    ASSERT_EQ(Load(), 0) << Detail();
    ASSERT_EQ(FileCount(), 2);

    const FileDef* c = DictFile(1);
    EXPECT_EQ(S(c->name), "customer");
    // CUSTOMER's file line leaves the folder blank, so the file gets the default data folder.
    // Lines names its own folder, whose trailing blank is trimmed.
    EXPECT_EQ(S(c->folder), "\\My Documents");
    EXPECT_EQ(c->tag, 0);
    EXPECT_EQ(c->fieldCount, 3);
    // The record length is the sum of the field widths: 10 + 20 + 8.
    EXPECT_EQ(c->recordLength, 38);
    EXPECT_EQ(c->keyCount, 2);
    const FileDef* l = DictFile(2);
    EXPECT_EQ(S(l->name), "lines");
    EXPECT_EQ(S(l->folder), "\\Data\\Lines");
    EXPECT_EQ(l->tag, 7);

    struct Case {
        uint16_t file, field, offset, width;
        char type;
        const char* name;
    } cases[] = {
        {1, 1, 0, 10, 'A', "CODE"}, {1, 2, 10, 20, 'A', "NAME"}, {1, 3, 30, 8, '2', "BALANCE"},
        {2, 1, 0, 6, 'C', "CODE"},  {2, 2, 6, 4, 'N', "N_LINE"}, {2, 3, 10, 5, 'N', "QTY"},
    };
    // Each offset is the sum of the widths before it in the same file, so it starts again at 0 for
    // file 2: N_LINE lies at 6, and QTY at 6 + 4 = 10.
    for (const Case& k : cases) {
        const FieldDef* d = DictField(k.file, k.field);
        ASSERT_NE(d, nullptr) << k.name;
        EXPECT_EQ(d->file, k.file);
        EXPECT_EQ(d->number, k.field);
        EXPECT_EQ(d->offset, k.offset) << k.name;
        EXPECT_EQ(d->width, k.width) << k.name;
        EXPECT_EQ(d->type, k.type) << k.name;
        EXPECT_EQ(S(d->name), k.name);
    }
    // One past the last field and one past the last file both give null, so a caller can probe
    // without checking the counts first.
    EXPECT_EQ(DictField(1, 4), nullptr);
    EXPECT_EQ(DictField(3, 1), nullptr);

    // Key lines count bytes from 1 but segments are kept from 0: start 11 with width 20 becomes
    // 10+20. The segments stay in the order of the line, not of the record.
    EXPECT_EQ(Segments(1, 1), "0+6");
    EXPECT_EQ(Segments(1, 2), "10+20,0+10");
    // No key line: from byte 0 to the end of N_LINE.
    EXPECT_EQ(Segments(2, 1), "0+10");
    EXPECT_EQ(FileKeyCount(2), 1);

    EXPECT_EQ(S(RelationTextOf(1)), ":2R1K1=CODE{1}:more");
    EXPECT_EQ(S(RelationTextOf(2)), ":1R1K1=CODE{2}");
}

TEST_F(DictTest, DefaultKeys) {
    // Files 1 and 3 have no key line; file 2's key line gives file 1 its
    // default key, and the end of the file gives file 3 its own, also when
    // the last line is a key line. Without N_LINE the key is the first field.
    App("PLDICC.DAT", {
                          FileLine(1, "", 0, "A"),
                          FieldLine(6, 'A', "CODE"),
                          FieldLine(4, 'N', "N_LINE"),
                          FileLine(2, "", 0, "B"),
                          FieldLine(6, 'A', "CODE"),
                          FileLine(3, "", 0, "C"),
                          FieldLine(6, 'A', "CODE"),
                          FieldLine(3, 'A', "REST"),
                          KeyLine(2, {{1, 6}}),
                      });
    ASSERT_EQ(Load(), 0) << Detail();
    // N_LINE starts at 6 and is 4 wide, so the default key covers the first 10 bytes.
    EXPECT_EQ(Segments(1, 1), "0+10");
    EXPECT_EQ(Segments(2, 1), "0+6");
    // REST makes the record 9 bytes long, but with no N_LINE the key stops after the first field.
    EXPECT_EQ(Segments(3, 1), "0+6");
    EXPECT_EQ(FileKeyCount(1), 1);
    EXPECT_EQ(FileKeyCount(3), 1);
}

// A key line for file n first gives a default key to the files before n that have none. Here the
// line for file 3 comes first, so files 1 and 2 get 0+6 and 0+8, and their own later lines can
// only add a second key.
TEST_F(DictTest, KeyLinesOutOfOrderKeepEachFileItsKeys) {
    App("PLDICC.DAT", {
                          FileLine(1, "", 0, "A"),
                          FieldLine(6, 'A', "CODE"),
                          FileLine(2, "", 0, "B"),
                          FieldLine(8, 'A', "CODE"),
                          FileLine(3, "", 0, "C"),
                          FieldLine(9, 'A', "CODE"),
                          KeyLine(3, {{1, 9}}),
                          KeyLine(1, {{1, 3}}),
                          KeyLine(2, {{2, 4}}),
                      });
    ASSERT_EQ(Load(), 0) << Detail();
    // File 1 got its default key when file 3's line came, then the extra one;
    // file 2 likewise; nobody received a second default key.
    EXPECT_EQ(FileKeyCount(1), 2);
    EXPECT_EQ(Segments(1, 1), "0+6");
    EXPECT_EQ(Segments(1, 2), "0+3");
    EXPECT_EQ(FileKeyCount(2), 2);
    EXPECT_EQ(Segments(2, 2), "1+4");
    // File 3 got its key from its own line, so the end of the file adds no default.
    EXPECT_EQ(FileKeyCount(3), 1);
    EXPECT_EQ(Segments(3, 1), "0+9");
}

TEST_F(SmallDictTest, FileNamesKeepTheirCaseWithAuxStatBit) {
    WriteSmall();
    // The bit has to be set before Load, because names are folded to lower case as they are stored
    // in the definitions.
    VarSysSetBits(kSysAuxStat, kAuxStatKeepCase);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(S(FileName(1)), "CUSTOMER");
    EXPECT_EQ(FileFind(Ref("CUSTOMER")), 1);
    // Lookup stops folding too: with the bit set only the exact spelling matches, while without it
    // CUSTOMER and customer find the same file.
    EXPECT_EQ(FileFind(Ref("customer")), 0);
}

// Unlike the malformed lines tested further down, these are passed over without an error. That
// includes lines shaped like file lines but numbered 00 or 91, and stray lines after a field,
// which leave file 1 as it was.
TEST_F(DictTest, LinesThatAreNotDictionaryLinesChangeNothing) {
    App("PLDICC.DAT", {"", "* a comment", "x1*  *00NOFILE", "00*  *00NOFILE", "91*  *00NOFILE", "9",
                       FileLine(1, "", 0, "ONLY"), FieldLine(4, 'A', "F"), "99 whatever", "5"});
    ASSERT_EQ(Load(), 0) << Detail();
    EXPECT_EQ(FileCount(), 1);
    EXPECT_EQ(FileFieldCount(1), 1);
}

TEST_F(DictTest, MissingStructuresFileNamesTheFolders) {
    Folder("Pellinor");
    EXPECT_EQ(Load("PL", "\\Pellinor,\\Other"), kErrFileNotFound);
    // The detail gives the file name with the whole folder list as it was passed, since no single
    // folder can be blamed.
    EXPECT_EQ(Detail(), "PLDICC.DAT[\\Pellinor,\\Other]");
    // The last error packs the code into the low 16 bits and the module into the high 16.
    EXPECT_EQ(ErrorLast(), kErrFileNotFound | (uint32_t{kModDataFile} << 16));
    EXPECT_EQ(FileCount(), 0);
}

// Each file is searched for separately along the list, so the structures may come from one folder
// and the relations from another.
TEST_F(DictTest, FilesAreFoundInTheFolderList) {
    App("PLDICC.DAT", {FileLine(1, "", 0, "ITEMS"), FieldLine(4, 'A', "CODE")}, "Second");
    App("PLREL.DAT", {"61:2R1K1=X"}, "First");
    Folder("First");
    ASSERT_EQ(Load("PL", "\\First,\\Second"), 0) << Detail();
    EXPECT_EQ(FileCount(), 1);
    EXPECT_EQ(S(RelationTextOf(1)), ":2R1K1=X");
}

TEST_F(SmallDictTest, ReadingAgainStartsFromNothing) {
    WriteSmall();
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(FileCount(), 2);
    EXPECT_EQ(FileKeyCount(1), 2);
    // Relation text is built by appending, so anything kept from the first load would show up here
    // as a doubled text, just as the key count would rise to 4.
    EXPECT_EQ(S(RelationTextOf(1)), ":2R1K1=CODE{1}:more");
}

TEST_F(DictTest, MalformedLinesStopWithTheirErrorAndPlace) {
    const std::string file = FileLine(1, "", 0, "F");
    const std::string field = FieldLine(6, 'A', "CODE");
    std::string thirtyOne;
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        ErrorCode code;
        // Counted from 1. It is 0 when the fault belongs to no single line: a key from byte 4 with
        // width 6 ends at byte 9 of a 6-byte record, which is only found once the lines have been
        // read.
        uint16_t line;
    } cases[] = {
        {"width not digits", {file, "01       0A6 ACODE"}, kErrBadInputData, 2},
        {"field line without type", {file, "01       006"}, kErrBadInputData, 2},
        {"field before any file", {field}, kErrFileOutBound, 1},
        {"tag not digits", {"01*  *AXNAME"}, kErrBadInputData, 1},
        {"file without name", {"01*  *00  "}, kErrBadInputData, 1},
        {"key group not digits", {file, field, "31<00x1006>"}, kErrBadInputData, 3},
        {"key group cut short", {file, field, "31<00010>"}, kErrBadInputData, 3},
        {"key start 0", {file, field, "31<0000006>"}, kErrBadInputData, 3},
        {"key without segments", {file, field, "31<>"}, kErrBadInputData, 3},
        {"key without <", {file, field, "310001006"}, kErrBadInputData, 3},
        {"six key segments",
         {file, field, "31<000100100020010003001000400100050010006001>"},
         kErrBadInputData,
         3},
        {"key of a missing file", {file, field, KeyLine(2, {{1, 6}})}, kErrFileOutBound, 3},
        {"key beyond its record", {file, field, KeyLine(1, {{4, 6}})}, kErrBadInputData, 0},
        {"relation of a missing file", {file, field, "62:1R1K1=X"}, kErrFileOutBound, 3},
        {"relation without colon", {file, field, "61 1R1K1=X"}, kErrBadInputData, 3},
        {"line of 512 bytes", {file, field, "61:" + std::string(509, 'x')}, kErrStringTooLong, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        App("PLDICC.DAT", k.lines);
        // Clears what the previous case left, so that the detail and last error checked below can
        // only come from this load.
        ErrorClear();
        EXPECT_EQ(Load(), k.code);
        StrRef path;
        EXPECT_EQ(DictErrorLine(&path), k.line);
        if (k.line != 0) {
            EXPECT_EQ(Detail(), "\\Pellinor\\PLDICC.DAT:" + std::to_string(k.line));
            EXPECT_EQ(ErrorLast() >> 16, kModDataFile);
        }
    }
}

// "61:" and 508 more bytes make 511, the longest line accepted; one byte more is the
// kErrStringTooLong case above. The kept text loses the two digits but not the colon, hence 509.
TEST_F(DictTest, LongestLineIsRead) {
    App("PLDICC.DAT",
        {FileLine(1, "", 0, "F"), FieldLine(6, 'A', "CODE"), "61:" + std::string(508, 'x')});
    ASSERT_EQ(Load(), 0) << Detail();
    EXPECT_EQ(RelationTextOf(1).len, 509);
}

TEST_F(DictTest, ThirtyFilesAtMostAndNoFieldsInTheThirtieth) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 29; ++i) {
        lines.push_back(FileLine(1, "", 0, "F" + std::to_string(i)));
        lines.push_back(FieldLine(2, 'A', "X"));
    }
    lines.push_back(FileLine(1, "", 0, "F30"));
    App("PLDICC.DAT", lines);
    ASSERT_EQ(Load(), 0) << Detail();
    EXPECT_EQ(FileCount(), 30);
    // A file line with no field lines after it still loads, and its record length is 0.
    EXPECT_EQ(FileRecordLength(30), 0);

    std::vector<std::string> withField = lines;
    withField.push_back(FieldLine(2, 'A', "X"));
    App("PLDICC.DAT", withField);
    EXPECT_EQ(Load(), kErrFileOutBound);
    EXPECT_EQ(DictErrorLine(nullptr), 60);

    std::vector<std::string> withFile = lines;
    withFile.push_back(FileLine(1, "", 0, "F31"));
    App("PLDICC.DAT", withFile);
    EXPECT_EQ(Load(), kErrFileOutBound);
    EXPECT_EQ(DictErrorLine(nullptr), 60);
}

TEST_F(DictTest, RecordLongerThanABufferCanHoldIsRefused) {
    std::vector<std::string> lines = {FileLine(1, "", 0, "WIDE")};
    for (int i = 0; i < 33; ++i) lines.push_back(FieldLine(999, 'A', "F" + std::to_string(i)));
    App("PLDICC.DAT", lines);
    EXPECT_EQ(Load(), kErrDataOutBound);
    EXPECT_EQ(DictErrorLine(nullptr), 34);
}

// A "$" in the folder place turns a file line into an include, and its name is then the prefix of
// the dictionary to read. Both XXDICC.DAT and XXREL.DAT are read, and their files take the next
// numbers before the including dictionary goes on.
TEST_F(DictTest, IncludeReadsAnotherDictionaryInPlace) {
    App("XXDICC.DAT", {
                          FileLine(1, "", 0, "SHARED1"),
                          FieldLine(4, 'A', "CODE"),
                          FileLine(2, "", 0, "SHARED2"),
                          FieldLine(5, 'A', "CODE"),
                          KeyLine(2, {{1, 5}}),
                      });
    App("XXREL.DAT", {"61:2R1K1=CODE{1}"});
    App("PLDICC.DAT", {
                          FileLine(1, "$", 0, "XX"),
                          FileLine(2, "", 0, "OWN"),
                          FieldLine(7, 'A', "CODE"),
                          FieldLine(3, 'A', "MORE"),
                          KeyLine(2, {{1, 7}}),
                          KeyLine(2, {{8, 3}}),
                          "62:3R1K2=MORE{3}",
                      });
    ASSERT_EQ(Load(), 0) << Detail();
    ASSERT_EQ(FileCount(), 3);
    EXPECT_EQ(S(FileName(1)), "shared1");
    EXPECT_EQ(S(FileName(3)), "own");
    // SHARED1 has no key line of its own, so it gets its default key while the included dictionary
    // is being read.
    EXPECT_EQ(Segments(1, 1), "0+4");
    EXPECT_EQ(Segments(2, 1), "0+5");
    // Relative file 02 of the including dictionary is file 3.
    EXPECT_EQ(FileKeyCount(3), 2);
    EXPECT_EQ(Segments(3, 2), "7+3");
    EXPECT_EQ(S(RelationTextOf(1)), ":2R1K1=CODE{1}");
    // Only the file number at the start of a relation line is relative. The text after the colon
    // is kept as written, so any file numbers inside it must already be the final ones.
    EXPECT_EQ(S(RelationTextOf(3)), ":3R1K2=MORE{3}");
}

TEST_F(DictTest, IncludeLoopsStopWithAnError) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::string place;
    } cases[] = {
        {"itself", {{"PLDICC.DAT", FileLine(1, "$", 0, "PL")}}, "\\Pellinor\\PLDICC.DAT:1"},
        {"through another",
         {{"PLDICC.DAT", FileLine(1, "$", 0, "XX")}, {"XXDICC.DAT", FileLine(1, "$", 0, "PL")}},
         "\\Pellinor\\XXDICC.DAT:1"},
        {"a missing one", {{"PLDICC.DAT", FileLine(1, "$", 0, "ZZ")}}, "ZZDICC.DAT[\\Pellinor]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Empties the folder so that a dictionary written for one case cannot satisfy an include
        // in the next.
        std::filesystem::remove_all(Linux("Pellinor"));
        for (const auto& [name, line] : k.files) Write("Pellinor/" + name, line + "\r\n");
        ErrorClear();
        ErrorCode st = Load();
        // Either code is accepted for each case; the detail below is what tells a loop from a
        // missing file.
        EXPECT_TRUE(st == kErrLoopFailure || st == kErrFileNotFound) << st;
        EXPECT_EQ(Detail(), k.place);
    }
}

TEST_F(SmallDictTest, LoadTakesThePrefixAndTheApplicationFolder) {
    WriteSmall();
    // DictLoad is passed only the load string and the default data folder. It takes the
    // dictionary's own folder from this global, which must therefore be set first.
    ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, Ref("\\Pellinor")), 0);
    ASSERT_EQ(DictLoad(Ref("PL0001"), Ref("\\My Documents")), 0) << Detail();
    EXPECT_EQ(FileCount(), 2);
    // The prefix is the first two characters of the load string, PL in PL0001, so a single
    // character is refused.
    EXPECT_EQ(DictLoad(Ref("P"), Ref("\\My Documents")), kErrLoadStr);
}

}  // namespace
