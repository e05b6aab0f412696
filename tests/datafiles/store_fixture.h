// Small data files for the record store and the data-file control: a
// dictionary of an items file (CODE 6, NAME 10, QTY 4; key 1 CODE, key 2
// NAME), a lines file with an N_LINE field, and a totals file, with helpers
// to fill the current image, insert, walk a key order and read the index.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/dynstrings.h"
#include "datafiles/control.h"
#include "datafiles/dict_fixture.h"
#include "datafiles/store.h"
#include "datafiles/store_ops.h"
#include "expr/expr.h"
#include "expr/variables.h"
#include "pg_test_server.h"

constexpr uint16_t kItems = 1;
constexpr uint16_t kLines = 2;
constexpr uint16_t kTotals = 3;

class RecordStoreTest : public DictTest {
   public:
    void SetUp() override {
        DictTest::SetUp();
        App("PLDICC.DAT", {
                              FileLine(1, "", 0, "ITEMS"),
                              FieldLine(6, 'A', "CODE"),
                              FieldLine(10, 'A', "NAME"),
                              FieldLine(4, 'A', "QTY"),
                              FileLine(2, "", 0, "LINES"),
                              FieldLine(6, 'A', "DOC"),
                              FieldLine(4, 'N', "N_LINE"),
                              FieldLine(6, 'A', "ITEM"),
                              FileLine(3, "", 0, "TOTALS"),
                              FieldLine(6, 'A', "CODE"),
                              FieldLine(8, 'A', "SUM"),
                              KeyLine(1, {{1, 6}}),
                              KeyLine(1, {{7, 10}}),
                          });
        ASSERT_EQ(Load(), 0) << Detail();
        ASSERT_EQ(DataFilesPrepare(), 0);
    }
    // Opening, closing, reading, writing and saving hand back no text, and
    // must leave the string area as they found it, whatever their callers
    // release; a test that keeps a text releases it to a mark of its own.
    void TearDown() override {
        EXPECT_EQ(AreaMark(), mark) << "entries left on the string area";
        FileCloseAll();
        EXPECT_EQ(AreaMark(), mark) << "entries left on the string area by closing";
        StoreChoose(nullptr);
        DbDisconnect();
        DictTest::TearDown();
    }

    // Sets the current image of the file from a text (padded with blanks).
    static void Put(uint16_t file, const std::string& record) {
        uint16_t len = FileRecordLength(file);
        std::string r = record;
        r.resize(len, ' ');
        std::memcpy(RecordImage(file, kHalfCurrent), r.data(), len);
    }
    static std::string Current(uint16_t file) {
        return std::string(RecordImage(file, kHalfCurrent), FileRecordLength(file));
    }
    static std::string Stored(uint16_t file) {
        return std::string(RecordImage(file, kHalfStored), FileRecordLength(file));
    }
    // An item record: code, name, quantity.
    static std::string Item(const std::string& code, const std::string& name,
                            const std::string& qty = "") {
        std::string r = code;
        r.resize(6, ' ');
        r += name;
        r.resize(16, ' ');
        r += qty;
        r.resize(20, ' ');
        return r;
    }
    static uint16_t Insert(uint16_t file, const std::string& record) {
        Put(file, record);
        return RecordInsert(file);
    }
    // The first n bytes of every record in the order of key k.
    static std::vector<std::string> Walk(uint16_t file, uint16_t key, size_t n = 6) {
        std::vector<std::string> out;
        FileKeySet(file, key);
        for (uint16_t st = RecordMove(file, kMoveFirst); st == 0;
             st = RecordMove(file, kMoveNext)) {
            out.push_back(Current(file).substr(0, n));
        }
        return out;
    }
    static std::vector<std::string> Codes(std::initializer_list<const char*> codes) {
        std::vector<std::string> out;
        for (const char* c : codes) {
            std::string s = c;
            s.resize(6, ' ');
            out.push_back(s);
        }
        return out;
    }
    // The index file's 32-bit entries.
    // The words of the index file, without the trailer that ends an index
    // the store wrote whole (its mark, then three words).
    std::vector<uint32_t> IndexWords(const std::string& name) const {
        std::vector<uint32_t> words = IndexFileWords(name);
        if (words.size() >= 6 && words[words.size() - 4] == kIndexTrailerMark) words.resize(words.size() - 4);
        return words;
    }
    std::vector<uint32_t> IndexFileWords(const std::string& name) const {
        std::string bytes = Read("My Documents/" + name + ".DIR");
        std::vector<uint32_t> words(bytes.size() / 4);
        for (size_t i = 0; i < words.size(); ++i) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * i;
            words[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        }
        return words;
    }
    static constexpr uint32_t kIndexTrailerMark = 0x58494C50;
    static std::string Key(const std::string& s) { return s; }
    StrRef Value(const std::string& s) { return Ref(s); }
};

// Chooses the store the opens use. The database store connects to the
// database of this test process on its private server, with the
// application's schema ("pl0001") dropped, so that every test starts from
// no tables; the application identifier is set for it.
inline void UseStore(Store store) {
    if (store == Store::kFiles) {
        StoreChoose(nullptr);
        return;
    }
    static std::string database;
    std::string why;
    if (database.empty()) database = pgtest::NewDatabase(&why);
    ASSERT_FALSE(database.empty()) << why;
    if (DynGet(kListGlobals, kGlobAppId).len == 0) {
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppId, StrFromC("PL0001")), 0);
    }
    ASSERT_EQ(pgtest::Exec(database, "DROP SCHEMA IF EXISTS pl0001 CASCADE"), "");
    DbSettings settings = pgtest::SettingsFor(database);
    ASSERT_EQ(DbConnect(&settings), 0) << DbFailure();
    StoreChoose(&kDbStore);
}

// The record store with the application's identifier and folder set, as
// saving with relational updates needs them, and helpers that evaluate
// expressions over the files.
class ControlSaveTest : public RecordStoreTest {
   protected:
    void SetUp() override {
        RecordStoreTest::SetUp();
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppId, Ref("PL0001")), 0);
        ASSERT_EQ(DynSet(kListGlobals, kGlobAppFolder, Ref("\\Pellinor")), 0);
    }
    int Int(const char* expression) { return ExprInt(Ref(expression)); }
    std::string TextOf(const char* expression) {
        uint16_t mark = AreaMark();
        std::string s = S(ExprText(Ref(expression)));
        AreaRelease(mark);
        return s;
    }
    std::string Select(uint16_t file, const char* selection) {
        uint16_t mark = AreaMark();
        std::string s = S(RelUpdateSelect(file, Ref(selection)));
        AreaRelease(mark);
        return s;
    }
};

// ControlSaveTest on the store of the test's parameter.
class StoreCasesTest : public ControlSaveTest, public ::testing::WithParamInterface<Store> {
   protected:
    void SetUp() override {
        ControlSaveTest::SetUp();
        UseStore(GetParam());
    }
    bool Files() const { return GetParam() == Store::kFiles; }
};
