// The sample application's dictionary loads as its data model says: items,
// warehouses, stock per warehouse and item, movement headers and lines.
#include <gtest/gtest.h>

#include "datafiles/dict_fixture.h"

namespace {

TEST_F(DictTest, SampleApplicationDictionary) {
    SampleDictionary();
    ASSERT_EQ(Load(), 0) << Detail();

    struct File {
        const char* name;
        uint16_t fields, length;
        const char* keys[2];
    } files[] = {
        {"items", 6, 78, {"0+10", "10+30,0+10"}},   {"warehouses", 2, 34, {"0+4", nullptr}},
        {"stock", 3, 26, {"0+4,4+10", "4+10,0+4"}}, {"movements", 5, 49, {"0+6", "6+8,0+6"}},
        {"movlines", 4, 32, {"0+10", nullptr}},  // document and N_LINE
    };
    ASSERT_EQ(FileCount(), 5);
    for (uint16_t f = 1; f <= 5; ++f) {
        const File& k = files[f - 1];
        SCOPED_TRACE(k.name);
        EXPECT_EQ(FileFind(Ref(k.name)), f);
        EXPECT_EQ(FileFieldCount(f), k.fields);
        EXPECT_EQ(FileRecordLength(f), k.length);
        EXPECT_EQ(FileKeyCount(f), k.keys[1] != nullptr ? 2 : 1);
        for (uint16_t key = 1; key <= FileKeyCount(f); ++key) {
            EXPECT_EQ(Segments(f, key), k.keys[key - 1]);
        }
        EXPECT_EQ(S(FilePathOf(f, kPathData)), "\\My Documents\\" + std::string(k.name) + ".FD");
    }

    // The references the relations and relational updates use resolve.
    for (const char* ref : {"STOCK{1}", "QTY{3}", "WHS{4}", "TYPE{4}", "DOC{5}", "ITEM{5}",
                            "QTY{5}", "N_LINE{5}", "DESC{items}", "DATE{movements}"}) {
        EXPECT_EQ(FieldRefParse(Ref(ref)).status, 0) << ref;
    }
    EXPECT_EQ(S(RelationTextOf(5)), ":1R1K1=ITEM{5}:3R1K1=WHS{4}+ITEM{5}:4R1K1=DOC{5}");
    EXPECT_EQ(S(RelationTextOf(3)), ":1R1K1=ITEM{3}:2R1K1=WHS{3}");
}

}  // namespace
