// Lookups, field references, field access in record buffers, keys, paths
// and the buffer operations, over a small two-file dictionary.
#include <gtest/gtest.h>

#include "datafiles/dict_fixture.h"
#include "expr/expr.h"
#include "expr/numbers.h"
#include "services/paths.h"

namespace {

// Tests the record layer against one small dictionary, written to disk and loaded anew before each
// test. SetUp gives three files with known widths, and the tests resolve names to numbers,
// allocate record buffers, write fields, and compare whole record images as text. A buffer holds
// two images of the record, current and stored, and field writes go to the current one. Files,
// fields and keys count from 1, and file 0 in many calls falls back to the current file in
// kSysCurFil, so tests that use it set that variable first.
class FieldsTest : public DictTest {
   public:
    void SetUp() override {
        DictTest::SetUp();
        // Field offsets follow from the widths in order. In file 1 CODE is at 0, AMOUNT at 6,
        // PRICE at 11 and ACTIVE at 18, 19 bytes in all. In file 2 DOC is at 0, the field named 3
        // at 4 and ITEM at 7, 11 bytes in all. Key segments count from 1, so the pair 8, 4 is
        // ITEM. Changing a width shifts nearly every expected image below.
        App("PLDICC.DAT", {
                              "01*  *00CUSTOMER",
                              FieldLine(6, 'A', "CODE"),
                              FieldLine(5, 'N', "AMOUNT"),
                              FieldLine(7, '2', "PRICE"),
                              FieldLine(1, 'L', "ACTIVE"),
                              "01*\\Data\\*00Lines",
                              FieldLine(4, 'C', "DOC"),
                              FieldLine(3, 'N', "3"),
                              FieldLine(4, 'A', "ITEM"),
                              KeyLine(2, {{1, 4}, {8, 4}}),
                              KeyLine(2, {{5, 3}}),
                              FileLine(1, "", 0, "Third"),
                              FieldLine(5, 'A', "X"),
                              KeyLine(3, {{6, 0}}),
                          });
        // A fatal failure here keeps the test body from running, so no test works on a dictionary
        // that did not load.
        ASSERT_EQ(Load(), 0) << Detail();
    }
    // The file needs a buffer first: RecordImage returns null without one, and a string can't be
    // built from null. The length is passed because the image is a fixed-width record, padding
    // blanks included.
    static std::string Current(uint16_t file) {
        return std::string(RecordImage(file, kHalfCurrent), FileRecordLength(file));
    }
    static std::string Stored(uint16_t file) {
        return std::string(RecordImage(file, kHalfStored), FileRecordLength(file));
    }
};

TEST_F(FieldsTest, FileFindByNumberNameOrCurrent) {
    // The current file answers the empty text. A number comes back as it is, even 9 with three
    // files loaded, so callers must check the range themselves. Names match in either case but
    // only whole, and an unknown one gives 0.
    VarSysSet(kSysCurFil, 2);
    struct Case {
        const char* text;
        uint16_t file;
    } cases[] = {
        {"", 2},         {"1", 1},     {"3", 3},       {"9", 9},    {"lines", 2},
        {"CUSTOMER", 1}, {"Lines", 2}, {"unknown", 0}, {"line", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(FileFind(Ref(k.text)), k.file) << k.text;
}

TEST_F(FieldsTest, FieldFindComparesExactly) {
    // Field names keep their case, unlike file names. A file number past the last, such as 4,
    // gives the same kNotFound as a missing name.
    EXPECT_EQ(FieldFind(1, Ref("AMOUNT")), 2);
    EXPECT_EQ(FieldFind(1, Ref("amount")), kNotFound);
    EXPECT_EQ(FieldFind(2, Ref("CODE")), kNotFound);
    EXPECT_EQ(FieldFind(4, Ref("CODE")), kNotFound);
}

TEST_F(FieldsTest, FieldReferences) {
    // Empty braces mean this file. Without a field name the reference covers the whole record as
    // field 0: {} is 6+5+7+1 = 19 wide.
    VarSysSet(kSysCurFil, 1);
    struct Case {
        const char* text;
        ErrorCode status;
        uint16_t file, field, offset, width;
        char type;
    } cases[] = {
        {"PRICE{}", 0, 1, 3, 11, 7, '2'},
        {"ITEM{lines}", 0, 2, 3, 7, 4, 'A'},
        {"{3}", 0, 3, 0, 0, 5, ' '},
        {"{}", 0, 1, 0, 0, 19, ' '},
        // A field named 3 wins over field number 3; a number names a field
        // when no field has that name, checked later by the access.
        {"3{2}", 0, 2, 2, 4, 3, 'N'},
        {"2{1}", 0, 1, 2, 6, 5, 'N'},
        {"9{1}", 0, 1, 9, 0, 0, ' '},
        {"CODE", kErrSyntax, 0, 0, 0, 0, ' '},
        {"CODE{1}x", kErrSyntax, 0, 0, 0, 0, ' '},
        {"NOPE{1}", kErrSyntax, 0, 0, 0, 0, ' '},
        {"0{1}", kErrSyntax, 0, 0, 0, 0, ' '},
        {"CODE{9}", kErrFileOutBound, 0, 0, 0, 0, ' '},
        {"CODE{nofile}", kErrFileOutBound, 0, 0, 0, 0, ' '},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        ErrorClear();
        FieldRef r = FieldRefParse(Ref(k.text));
        EXPECT_EQ(r.status, k.status);
        // In the failing rows the zeros are only fillers; nothing but the status is compared
        // there.
        if (k.status == 0) {
            EXPECT_EQ(r.file, k.file);
            EXPECT_EQ(r.field, k.field);
            EXPECT_EQ(r.offset, k.offset);
            EXPECT_EQ(r.width, k.width);
            EXPECT_EQ(r.type, k.type);
        }
        // The detail of a syntax error quotes the whole reference, not just the part that failed
        // to resolve.
        if (k.status == kErrSyntax) {
            EXPECT_EQ(Detail(), std::string("Field:") + k.text);
        }
    }
}

TEST_F(FieldsTest, UnopenedAndOutOfRangeAccessesFail) {
    struct Case {
        uint16_t file, field;
        ErrorCode code;
        const char* detail;
    } cases[] = {
        {1, 1, kErrFileNotInit, "(File:1, Field:1)"},
        {1, 5, kErrDataOutBound, "(File:1, Field:5)"},
        {0, 1, kErrDataOutBound, "(File:0, Field:1)"},
        {4, 1, kErrDataOutBound, "(File:4, Field:1)"},
        {1, 0, kErrDataOutBound, "(File:1, Field:0)"},
    };
    // No buffer is allocated here, yet field 5 of file 1 reports a bound error and not a missing
    // buffer: the numbers are tested before the buffer.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.detail);
        ErrorClear();
        EXPECT_EQ(StrStatus(FieldGet(k.file, k.field, kHalfCurrent)), k.code);
        EXPECT_EQ(Detail(), k.detail);
        // The last error is the same for every row, with the module number in the upper bits; only
        // the returned status and the detail tell the cases apart.
        EXPECT_EQ(ErrorLast(), kErrBadFileNumber | (uint32_t{kModBufferFld} << 16));
        // Clearing in between makes the second detail come from FieldSet and not from the read
        // before it.
        ErrorClear();
        EXPECT_EQ(FieldSet(k.file, k.field, Ref("X")), k.code);
        EXPECT_EQ(Detail(), k.detail);
    }
    EXPECT_EQ(StrStatus(RecordBufferOf(1)), kErrFileNotInit);
    EXPECT_EQ(RecordImage(1, kHalfCurrent), nullptr);
    EXPECT_EQ(RecordChanged(1), 0);
}

TEST_F(FieldsTest, FieldSetFormatsByTypeIntoTheCurrentHalf) {
    ASSERT_EQ(RecordBufferAlloc(1), 0);
    // Both images are there from the start, blank: 2 x 19 = 38.
    EXPECT_EQ(S(RecordBufferOf(1)), std::string(38, ' '));
    struct Case {
        uint16_t field;
        const char* value;
        ErrorCode code;
        const char* stored;
    } cases[] = {
        {1, "AB", 0, "AB    "},
        {1, "ABCDEFGH", 0, "ABCDEF"},
        {2, "42", 0, "   42"},
        {2, "123456", kErrDataOutBound, "   42"},
        {3, "12.5", 0, "  12.50"},
        {3, "-1.5", 0, "  -1.50"},
        {3, "+3", 0, "   3.00"},
        {3, "0", 0, "   0.00"},
        {3, "12345.5", kErrDataOutBound, "   0.00"},
        {3, "-1.5", 0, "  -1.50"},
        {4, "1", 0, "1"},
    };
    // The rows run in order on one buffer, since a refused value must leave the previous one
    // standing: 123456 doesn't fit five places, so AMOUNT still reads 42. Text that is too long is
    // cut instead. 12345.5 fails because its two decimals make it 12345.50, eight characters for a
    // width of seven.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.value);
        EXPECT_EQ(FieldSet(1, k.field, Ref(k.value)), k.code);
        EXPECT_EQ(S(FieldGet(1, k.field, kHalfCurrent)), k.stored);
        EXPECT_EQ(S(FieldGet(1, k.field, kHalfStored)), std::string(strlen(k.stored), ' '));
    }
    EXPECT_EQ(Current(1), "ABCDEF   42  -1.501");
    // 3 names neither half, so it is refused though the buffer exists.
    EXPECT_EQ(StrStatus(FieldGet(1, 1, 3)), kErrDataOutBound);
}

TEST_F(FieldsTest, BufferCopyResetAndChangeTest) {
    ASSERT_EQ(RecordBufferAlloc(2), 0);
    VarSysSet(kSysCurFil, 2);
    // File 0 stands for the current file 2; its two images are both blank and so equal.
    EXPECT_EQ(RecordChanged(0), 0);
    ASSERT_EQ(FieldSet(2, 1, Ref("7")), 0);
    EXPECT_EQ(RecordChanged(2), 1);
    // After this copy the images agree again, which is what clears the changed state.
    ASSERT_EQ(RecordBufferCopy(0, kCopyCurrentToStored), 0);
    EXPECT_EQ(RecordChanged(2), 0);
    EXPECT_EQ(Stored(2), "7          ");
    ASSERT_EQ(FieldSet(2, 3, Ref("ZZ")), 0);
    // Copying the other way undoes the unsaved ITEM value and keeps the 7 that was stored before.
    ASSERT_EQ(RecordBufferCopy(2, kCopyStoredToCurrent), 0);
    EXPECT_EQ(Current(2), "7          ");
    ASSERT_EQ(RecordBufferReset(99), 0);  // above the file count: the current file
    EXPECT_EQ(S(RecordBufferOf(2)), std::string(22, ' '));
    // Opening another file leaves this one's images alone.
    ASSERT_EQ(FieldSet(2, 1, Ref("8")), 0);
    ASSERT_EQ(RecordBufferAlloc(1), 0);
    EXPECT_EQ(Current(2), "8          ");
    RecordBufferFree(2);
    EXPECT_EQ(StrStatus(FieldGet(2, 1, kHalfCurrent)), kErrFileNotInit);
    VarSysSet(kSysCurFil, 0);
    // With no current file, 0 has nothing to fall back on.
    EXPECT_EQ(RecordBufferReset(0), kErrDataOutBound);
}

TEST_F(FieldsTest, KeyValuesFieldsAndLengths) {
    ASSERT_EQ(RecordBufferAlloc(2), 0);
    ASSERT_EQ(FieldSet(2, 1, Ref("0012")), 0);
    ASSERT_EQ(FieldSet(2, 2, Ref("5")), 0);
    ASSERT_EQ(FieldSet(2, 3, Ref("AB")), 0);
    EXPECT_EQ(Current(2), "0012  5AB  ");
    // The key functions take the image as an argument, so the same key can be built from either
    // half.
    const char* image = RecordImage(2, kHalfCurrent);
    // Segments are joined at full width, blanks included: bytes 1 to 4, then bytes 8 to 11.
    EXPECT_EQ(S(KeyValue(2, 1, image)), "0012AB  ");
    EXPECT_EQ(S(KeyValue(2, 2, image)), "  5");
    EXPECT_EQ(StrStatus(KeyValue(2, 3, image)), kErrDataOutBound);

    struct Length {
        uint16_t key, segments, length;
    } lengths[] = {{1, 0, 8}, {1, kNotFound, 8}, {1, 1, 4}, {1, 2, 8},
                   {1, 9, 8}, {2, 0, 3},         {3, 0, 0}};
    // A segment count of 0, kNotFound or more than the key has means the whole key, 4+4 = 8; a
    // count of 1 gives only the first 4. A key that doesn't exist has length 0.
    for (const Length& k : lengths) EXPECT_EQ(KeyLength(2, k.key, k.segments), k.length);

    // Sized for the largest key, as KeyFields is given no capacity.
    uint16_t fields[kKeyMaxSegments];
    uint16_t count = 0;
    ASSERT_EQ(KeyFields(2, 1, fields, &count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(fields[0], 1);
    EXPECT_EQ(fields[1], 3);
    ASSERT_EQ(KeyFields(2, 2, fields, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fields[0], 2);
    // File 3's key starts where its record ends: no field holds it.
    EXPECT_EQ(KeyFields(3, 1, fields, &count), kErrInternal);
    EXPECT_EQ(count, 0);
}

TEST_F(FieldsTest, KeyToFieldsSpreadsTheValueWidthByWidth) {
    ASSERT_EQ(RecordBufferAlloc(2), 0);
    // DOC takes the first four characters and ITEM the remaining XY, padded with blanks. The field
    // between them is not in the key and stays blank.
    ASSERT_EQ(KeyToFields(2, 1, Ref("0042XY")), 0);
    EXPECT_EQ(Current(2), "0042   XY  ");
    ASSERT_EQ(RecordBufferReset(2), 0);
    ASSERT_EQ(KeyToFields(2, 1, Ref("12")), 0);  // used up in the first field
    EXPECT_EQ(Current(2), "12         ");
    // No reset comes before this, so DOC keeps its 12. The field takes three nines and the fourth
    // is dropped without an error.
    ASSERT_EQ(KeyToFields(2, 2, Ref("9999")), 0);  // the rest finds no field
    EXPECT_EQ(Current(2), "12  999    ");
    RecordBufferFree(2);
    EXPECT_EQ(KeyToFields(2, 1, Ref("12")), kErrFileNotInit);
}

TEST_F(FieldsTest, QualifiedNames) {
    EXPECT_EQ(S(FieldQualifiedName(1, 2)), "AMOUNT{1}");
    // The name is 3 though the field's number is 2. The result is a reference that FieldRefParse
    // resolves back to the same field.
    EXPECT_EQ(S(FieldQualifiedName(2, 2)), "3{2}");
    EXPECT_EQ(StrStatus(FieldQualifiedName(1, 9)), kErrDataOutBound);
}

TEST_F(FieldsTest, PathsOfEveryKind) {
    VarSysSet(kSysCurFil, 1);
    struct Case {
        uint16_t file, kind;
        const char* path;
    } cases[] = {
        {1, kPathBareName, "customer"},
        {1, kPathData, "\\My Documents\\customer.FD"},
        {1, kPathIndex, "\\My Documents\\customer.DIR"},
        {1, kPathNdx, "\\My Documents\\customer.NDX"},
        {1, kPathTemp, "\\My Documents\\customer.TMP"},
        {1, kPathText, "\\My Documents\\customer.TXT"},
        {1, kPathData | kFileKindLower, "\\My Documents\\customer.fd"},
        {2, kPathData, "\\Data\\lines.FD"},
        {0, kPathIndex | kFileKindLower, "\\My Documents\\customer.dir"},
    };
    // File 1 has a blank folder and gets the default one given to DictRead; file 2 keeps its own.
    // Names come out in lower case, while the extension is upper case unless kFileKindLower is
    // added.
    for (const Case& k : cases) EXPECT_EQ(S(FilePathOf(k.file, k.kind)), k.path) << k.path;
    // Set only after the table, whose index rows expect DIR; with this bit the same kind gives
    // NDX.
    VarSysSetBits(kSysCompat, kCompatNdxIndex);
    EXPECT_EQ(S(FilePathOf(2, kPathIndex)), "\\Data\\lines.NDX");
    EXPECT_EQ(StrStatus(FilePathOf(1, 8)), kErrBadInputData);
    VarSysSet(kSysCurFil, 0);
    EXPECT_EQ(StrStatus(FilePathOf(0, kPathData)), kErrDataOutBound);
}

TEST_F(FieldsTest, NewTemporaryFilesAreRemovedWithTheDictionary) {
    std::string a = S(FilePathOf(1, kPathNewTemp));
    ASSERT_EQ(a.rfind("tmp", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".TMP");
    Write(a, "data");
    ASSERT_TRUE(Exists(a));
    // The name was noted when it was handed out, as the test itself writes the file. TearDown
    // calls DictFree once more, so a second call must do no harm.
    DictFree();
    EXPECT_FALSE(Exists(a));
}

// Expressions reach the fields through the access the dictionary installs.
TEST_F(FieldsTest, ExpressionsReadAndWriteFields) {
    ASSERT_EQ(RecordBufferAlloc(1), 0);
    VarSysSet(kSysCurFil, 1);
    uint16_t m = AreaMark();
    // The parts run from left to right on the same record: blank AMOUNT counts as 0 and becomes 5,
    // then PRICE is 5 x 1.5 = 7.50. The 1 is not a failure: in these tests a text result gives 1
    // and a number 0.
    EXPECT_EQ(ExprEval(Ref("AMOUNT{}=AMOUNT{}+5;PRICE{1}=AMOUNT{}*1.5;CODE{1}='AB'+'C'")), 1);
    AreaRelease(m);
    // Numbers go in each in its field's own form (two decimals for PRICE).
    EXPECT_EQ(Current(1), "ABC       5   7.50 ");
    EXPECT_EQ(ExprEval(Ref("{lines}")), 0);
    // A reference to a whole file yields its number, here 2 scaled by 100.
    EXPECT_EQ(AreaInt(), 200);
    AreaRelease(m);
    EXPECT_EQ(ExprEval(Ref("CODE{2}")), kErrSyntax);
    EXPECT_EQ(ExprEval(Ref("X{2}")), kErrSyntax);
}

}  // namespace

namespace {

// A text evaluated again after what its references resolve by has changed
// (the current file, whether names keep their case, the dictionary itself)
// answers as at its first evaluation.
TEST_F(FieldsTest, ReferencesEvaluatedAgainFollowWhatTheyResolveBy) {
    ASSERT_EQ(RecordBufferAlloc(1), 0);
    ASSERT_EQ(RecordBufferAlloc(3), 0);
    uint16_t m = AreaMark();
    // Releasing to the mark drops the result, so evaluations don't pile up in the area; only the
    // status is kept.
    auto eval = [&](const char* text) {
        ErrorClear();
        ErrorCode st = ExprEval(Ref(text));
        AreaRelease(m);
        return st;
    };
    // The value must be read before the release. A failure gives E and the status, which can't
    // match an expected number.
    auto number = [&](const char* text) {
        ErrorCode st = ExprEval(Ref(text));
        std::string v =
            st == 0 ? S(NumberToText(AreaInt(), VarPrecis())) : "E" + std::to_string(st);
        AreaRelease(m);
        return v;
    };
    VarSysSet(kSysCurFil, 1);
    // The second pass evaluates a text already seen, so the change of file below meets a reference
    // that has been resolved before.
    for (int again = 0; again < 2; ++again) EXPECT_EQ(eval("CODE{}='AB'"), 1);
    EXPECT_EQ(Current(1).substr(0, 6), "AB    ");
    VarSysSet(kSysCurFil, 3);
    EXPECT_EQ(eval("CODE{}='AB'"), kErrSyntax);  // the third file has no CODE
    EXPECT_EQ(Detail().rfind("Field:CODE{}", 0), 0u) << Detail();
    EXPECT_EQ(eval("X{}='Q'"), 1);
    EXPECT_EQ(Current(3), "Q    ");

    for (int again = 0; again < 2; ++again) EXPECT_EQ(eval("CODE{CUSTOMER}"), 1);
    // With this bit the file name is looked up as typed, and CUSTOMER no longer matches. Clearing
    // it below must make the same text work again.
    VarSysSetBits(kSysAuxStat, kAuxStatKeepCase);
    EXPECT_EQ(eval("CODE{CUSTOMER}"), kErrFileOutBound);  // stored as "customer"
    EXPECT_EQ(eval("CODE{customer}"), 1);
    VarSysClearBits(kSysAuxStat, kAuxStatKeepCase);
    EXPECT_EQ(eval("CODE{CUSTOMER}"), 1);

    for (int again = 0; again < 2; ++again) EXPECT_EQ(eval("AMOUNT{1}=42"), 0);
    EXPECT_EQ(Current(1).substr(6, 5), "   42");
    for (int again = 0; again < 3; ++again) EXPECT_EQ(number("AMOUNT{1}*2"), "84");
    DictFree();
    // AMOUNT moves from offset 6 to 0 while the expression text stays the same. A position kept
    // from the old dictionary would put the 7 in the wrong place.
    App("PLDICC.DAT", {"01*  *00CUSTOMER", FieldLine(5, 'N', "AMOUNT"), FieldLine(6, 'A', "CODE")});
    ASSERT_EQ(Load(), 0) << Detail();
    // The reloaded dictionary needs a new buffer, now 5+6 = 11 bytes an image.
    ASSERT_EQ(RecordBufferAlloc(1), 0);
    EXPECT_EQ(eval("AMOUNT{1}=7"), 0);
    EXPECT_EQ(Current(1), "    7      ");
    EXPECT_EQ(number("AMOUNT{1}*2"), "14");            // now the first field
    EXPECT_EQ(eval("ITEM{lines}"), kErrFileOutBound);  // no second file now
}

}  // namespace
