// The lines list and the document on disk, run in-process over the sample
// movement screens: the columns, the list's operations, storing a line into
// a record, and saving, reloading and deleting documents with their
// relational updates.
#include <gtest/gtest.h>

#include "maintenance/lines_fixture.h"

namespace {

TEST_F(LinesTest, ColumnsAreTheRangeFieldsThenTheLinesFieldsNoRangeFieldHolds) {
    Begin();
    const LinesList& l = doc.list;
    // _LITEM$, _LDESC$, _LQTY#: the description belongs to no lines field;
    // the document key and N_LINE are the document's, not columns.
    ASSERT_EQ(l.columnCount, 3);
    EXPECT_EQ(l.rangeCount, 3);
    EXPECT_EQ(l.columns[0].fileField, 3);
    EXPECT_EQ(l.columns[1].fileField, 0);
    EXPECT_EQ(l.columns[2].fileField, 4);
    EXPECT_EQ(l.columns[1].offset, l.columns[0].width);
    EXPECT_EQ(l.lineWidth, l.columns[0].width + l.columns[1].width + l.columns[2].width);
    EXPECT_EQ(l.maxLines, 99);
    EXPECT_EQ(l.navigation, kLinesDocument);
    // One open set and one load of the relational updates for the capture,
    // undone once at its end.
    EXPECT_EQ(OpenSetDepth(), 1);
    EXPECT_NE(RelUpdateCount(kLines), 0);
    ScreensFree();
    EXPECT_EQ(LinesDocEnd(&doc), 0);
    begun = false;
    EXPECT_EQ(OpenSetDepth(), 0);
    EXPECT_EQ(RelUpdateTableSize(), 0);
    EXPECT_EQ(DynCount(kListProcessParams), 0);
    EXPECT_EQ(doc.list.storage, nullptr);

    // A range without the quantity: QTY becomes an extra column, filled by
    // LNASSIGN$ when a record is moved in.
    // READLINS$ runs before and after each record moved in, with _LNUM at
    // its line.
    Begin(
        "02 BOUNDS$=\"_LITEM$,_LDESC$\"\n02 LNASSIGN$=\"QTY{5}*2\"\n02 MODE$=\"navigation\"\n"
        "02 READLINS$=\"SEEN#=SEEN#*10+_LNUM,SEEN#=SEEN#*10+QTY{5}\"\n");
    ASSERT_EQ(doc.list.columnCount, 3);
    EXPECT_EQ(doc.list.rangeCount, 2);
    EXPECT_EQ(doc.list.columns[2].fileField, 4);
    EXPECT_EQ(doc.list.columns[2].screenField, 0);
    EXPECT_EQ(doc.list.navigation, kLinesNavigation);
    EXPECT_EQ(LinesDocLoad(&doc, Ref("000001")), 0);
    ASSERT_EQ(doc.list.count, 2);
    EXPECT_EQ(Str(StrTrimBlank(LinesCell(&doc.list, 1, 1), kTrimBoth)), "A100");
    EXPECT_EQ(Str(StrTrimBlank(LinesCell(&doc.list, 2, 3), kTrimBoth)), "60");
    EXPECT_EQ(Eval("SEEN#"), "1350");  // ((1 * 10 + 3) * 10 + 2) * 10 + 30
    EXPECT_EQ(VarSys(kSysIer), 0);
    EXPECT_EQ(doc.list.current, 1);  // back where it was
}

TEST_F(LinesTest, TheListsLimitsAndItsMemory) {
    struct Case {
        int32_t given;
        uint16_t clamped;
    } cases[] = {{0, 100}, {-5, 100}, {1, 1}, {99, 99}, {2000, 2000}, {2001, 2000}, {70000, 2000}};
    for (const Case& c : cases) EXPECT_EQ(LinesMaxClamp(c.given), c.clamped) << c.given;
    for (auto [text, mode] : {std::pair{"ALONE", kLinesAlone},
                              {"document", kLinesDocument},
                              {"", kLinesDocument},
                              {"other", kLinesDocument}}) {
        EXPECT_EQ(LinesNavigationOf(Ref(text)), mode) << text;
    }

    // A screen of more fields than the list has columns.
    std::vector<ScreenField> fields(kLinesMaxColumns + 1);
    for (ScreenField& f : fields) {
        f.file = kLines;
        f.fileField = 3;
        f.displayWidth = 2;
        f.type = 'A';
    }
    ScreenDef wide{};
    wide.fieldCount = static_cast<uint16_t>(fields.size());
    wide.fields = fields.data();
    LinesList list{};
    EXPECT_EQ(LinesListBuild(&list, &wide, kLines, 10, kLinesDocument), kErrDataOutBound);
    EXPECT_EQ(list.storage, nullptr);
    // 2000 lines of 39 columns of 200 bytes and the quantity pass 16 bits:
    // sizes and offsets are 32-bit.
    wide.fieldCount = kLinesMaxColumns - 1;
    for (ScreenField& f : fields) f.displayWidth = 200;
    ASSERT_EQ(LinesListBuild(&list, &wide, kLines, 2000, kLinesDocument), 0);
    EXPECT_EQ(list.columnCount, kLinesMaxColumns);
    EXPECT_EQ(list.lineWidth, 200u * (kLinesMaxColumns - 1) + 12);
    StrRef last = LinesCell(&list, 2000, kLinesMaxColumns);
    EXPECT_EQ(last.ptr + last.len, list.storage + list.lineWidth * 2000u);
    LinesListFree(&list);
    EXPECT_EQ(list.storage, nullptr);
    LinesListFree(&list);  // twice is harmless
}

TEST_F(LinesTest, LinesAreInsertedRemovedAndCounted) {
    Begin("02 MAXLIN%=3\n");
    LinesList* l = &doc.list;
    ASSERT_EQ(l->maxLines, 3);
    Typed(1, "A100", "1");
    Typed(2, "A200", "2");
    ASSERT_EQ(LinesInsert(l, 2), 0);
    EXPECT_TRUE(LinesLineBlank(l, 2));
    EXPECT_EQ(Str(StrTrimBlank(LinesCell(l, 3, 1), kTrimBoth)), "A200");
    EXPECT_EQ(LinesInsert(l, 1), kErrBadInputData);  // full
    l->current = 2;
    EXPECT_EQ(Str(LinesCounter(l, true)), " 2 / 3");
    ASSERT_EQ(LinesRemove(l, 1), 0);
    EXPECT_EQ(l->count, 2);
    // On the new line after the last, the line typed counts; out of the
    // lines, the counter stays within them.
    l->current = 3;
    EXPECT_EQ(Str(LinesCounter(l, true)), " 3 / 3");
    EXPECT_EQ(Str(LinesCounter(l, false)), " 2 / 2");
    l->current = 2;
    EXPECT_TRUE(LinesLineBlank(l, 1));
    EXPECT_EQ(Str(StrTrimBlank(LinesCell(l, 2, 1), kTrimBoth)), "A200");
    EXPECT_TRUE(LinesLineBlank(l, 3));
    EXPECT_EQ(LinesRemove(l, 3), 0);  // past the last: nothing
    EXPECT_EQ(l->count, 2);
    LinesExport(l);
    EXPECT_EQ(VarSys(kSysLLst), 2);
    EXPECT_EQ(VarSys(kSysLNum), 2);
    // A zero quantity is no quantity.
    Typed(3, "", "0.00");
    EXPECT_TRUE(LinesLineBlank(l, 3));
}

TEST_F(LinesTest, ALineIsStoredIntoABlankRecordUnderTheDocumentKey) {
    Begin();
    Typed(1, "A200", "4");
    // The record last read, marked deleted, must leave nothing behind.
    ASSERT_EQ(RecordRead(kLines, 1, Ref("000001"), kReadNextGreater), kReadFound);
    RecordImage(kLines, kHalfCurrent)[0] = kDeletedMark;
    ASSERT_EQ(LinesStore(&doc.list, 1, Ref("000009"), 7, Ref("STORED$=ITEM{5}")), 0);
    EXPECT_EQ(Field(kLines, 1), "000009");
    EXPECT_EQ(Field(kLines, 2), "7");
    EXPECT_EQ(Field(kLines, 3), "A200");
    EXPECT_EQ(Field(kLines, 4), "4.00");
    EXPECT_EQ(VarSys(kSysLNum), 7);
    EXPECT_EQ(Eval("STORED$"), "A200");
    // A failing expression is the result.
    EXPECT_TRUE(ErrorIsNoted(LinesStore(&doc.list, 1, Ref("000009"), 1, Ref("FN$NOPE(1)"))));
}

TEST_F(LinesTest, ASavedDocumentHasOneHeaderItsTypedLinesFromOneAndItsStock) {
    Begin("03 SAVED$=\"SAVES#=SAVES#+1\"\n");
    Header("000020", "W1", "I");
    Typed(1, "A100", "5");
    Typed(2, "", "");  // a line left blank is not stored
    Typed(3, "A200", "7");
    Typed(4, "A100", "1");
    ASSERT_EQ(LinesDocSave(&doc), 0) << Str(ErrorDetail());
    EXPECT_EQ(doc.list.state & kLinesChanged, 0);
    EXPECT_EQ(Eval("SAVES#"), "1");
    EXPECT_EQ(All(kHeader), "000001|20240105|W1|I|First;000020|20240301|W1|I|;");
    EXPECT_EQ(All(kLines),
              "000001|1|A100|3.00;000001|2|A200|30.00;000020|1|A100|5.00;000020|2|A200|7.00;000020|3|A100|1.00;");
    EXPECT_EQ(All(3), "W1|A100|9.00;W1|A200|37.00;");

    // Saved again with the blank line and the second line deleted and the
    // last quantity changed: the three old lines go, two are written,
    // numbered 1 and 2; one header; the stock changed once.
    ASSERT_EQ(LinesRemove(&doc.list, 2), 0);
    ASSERT_EQ(LinesRemove(&doc.list, 2), 0);
    ASSERT_EQ(LinesCellSet(&doc.list, 2, 3, Ref("4")), 0);
    ASSERT_EQ(LinesDocSave(&doc), 0) << Str(ErrorDetail());
    EXPECT_EQ(All(kHeader), "000001|20240105|W1|I|First;000020|20240301|W1|I|;");
    EXPECT_EQ(All(kLines), "000001|1|A100|3.00;000001|2|A200|30.00;000020|1|A100|5.00;000020|2|A100|4.00;");
    EXPECT_EQ(All(3), "W1|A100|12.00;W1|A200|30.00;");
    EXPECT_EQ(Eval("SAVES#"), "2");

    // Deleted: lines, header and their stock are gone.
    ASSERT_EQ(LinesDocDelete(&doc), 0);
    EXPECT_EQ(All(kHeader), "000001|20240105|W1|I|First;");
    EXPECT_EQ(All(kLines), "000001|1|A100|3.00;000001|2|A200|30.00;");
    EXPECT_EQ(All(3), "W1|A100|3.00;W1|A200|30.00;");
}

TEST_F(LinesTest, OldLinesComeOffTheStockOfTheHeaderAsSaved) {
    Begin();
    ASSERT_EQ(LinesDocRead(&doc, Ref("000001")), kReadFound);
    EXPECT_EQ(Field(kHeader, 5), "First");
    ASSERT_EQ(LinesDocLoad(&doc, Ref("000001")), 0);
    EXPECT_EQ(doc.list.state & kLinesChanged, 0);
    // The movement moved to W2: W1 loses its 3 and 30, W2 gains them.
    Edit(kHeader, 3, "W2");
    ASSERT_EQ(LinesDocSave(&doc), 0) << Str(ErrorDetail());
    EXPECT_EQ(All(kHeader), "000001|20240105|W2|I|First;");
    EXPECT_EQ(All(3), "W1|A100|0.00;W1|A200|0.00;W2|A100|3.00;W2|A200|30.00;");
    EXPECT_EQ(Field(kHeader, 3), "W2");  // the header as edited stays
}

TEST_F(LinesTest, AHeaderOfSeveralRecordsIsReadThroughItsFirstItem) {
    Keep(kHeader, {{"000001", "20240106", "W1", "I", "Second"}});
    Begin("01 READCABS$=\"NOTES$=NOTES$+FN$TRIM(NOTE{4}),AFTER#=AFTER#+1\"\n");
    Header("000001", "", "");
    EXPECT_EQ(LinesDocRead(&doc, Ref("000001")), kReadFound);
    EXPECT_EQ(Field(kHeader, 5), "First");  // the first record, in both images
    EXPECT_EQ(RecordChanged(kHeader), 0);
    EXPECT_EQ(Eval("NOTES$"), "Second");
    EXPECT_EQ(Eval("AFTER#"), "1");
    // A number not on file keeps what was typed, and runs no second item.
    Header("000077", "W2", "O");
    EXPECT_GE(LinesDocRead(&doc, Ref("000077")), kReadNotFound);
    EXPECT_EQ(Field(kHeader, 3), "W2");
    EXPECT_EQ(Eval("AFTER#"), "1");
}

TEST_F(LinesTest, ABlankKeyOrAListTooShortForTheDocumentRefusesSaveAndDelete) {
    Begin("02 MAXLIN%=1\n");
    std::string lines = All(kLines);
    Header("", "W1", "I");
    Typed(1, "A100", "5");
    EXPECT_EQ(LinesDocSave(&doc), kReadBadKey);
    EXPECT_EQ(LinesDocDelete(&doc), kReadBadKey);
    EXPECT_EQ(All(kLines), lines);

    // Two lines on file, one fits: shown read-only.
    LinesDocListRelease(&doc);
    ScreenDef def = ScreenCurrent();
    ASSERT_EQ(LinesDocListReady(&doc, &def), 0);
    Header("000001", "W1", "I");
    ASSERT_EQ(LinesDocLoad(&doc, Ref("000001")), 0);
    EXPECT_EQ(doc.list.count, 1);
    EXPECT_TRUE(doc.list.readOnly);
    EXPECT_EQ(LinesDocSave(&doc), kErrPermissionDenied);
    EXPECT_EQ(LinesDocDelete(&doc), kErrPermissionDenied);
    EXPECT_EQ(All(kLines), lines);
}

TEST_F(LinesTest, ASaveThatFailsAfterWritingRunsWholeAgain) {
    // SAVED$ fails while FAIL# is 1: the document is on disk by then, and
    // the save run again replaces it rather than adding to it.
    Begin("03 SAVED$=\"_CHK#=FAIL#*100000*100000\"\n");
    Header("000021", "W1", "I");
    Typed(1, "A100", "5");
    ASSERT_EQ(Eval("FAIL#=1"), "1");
    EXPECT_TRUE(ErrorIsNoted(LinesDocSave(&doc)));
    EXPECT_EQ(Key(), "000021");  // the header as typed stays
    ASSERT_EQ(Eval("FAIL#=0"), "");
    ASSERT_EQ(LinesDocSave(&doc), 0) << Str(ErrorDetail());
    EXPECT_EQ(All(kHeader), "000001|20240105|W1|I|First;000021|20240301|W1|I|;");
    EXPECT_EQ(All(kLines), "000001|1|A100|3.00;000001|2|A200|30.00;000021|1|A100|5.00;");
    EXPECT_EQ(All(3), "W1|A100|8.00;W1|A200|30.00;");

    // A line that fails its WRITELINS$ is found before anything is written.
    LinesDocEnd(&doc);
    ScreensFree();
    Begin("02 WRITELINS$=\"_CHK#=QTY{5}*100000\"\n");
    std::string before = All(kHeader) + All(kLines) + All(3);
    Header("000021", "W1", "I");
    Typed(1, "A100", "5");
    Typed(2, "A200", "500");
    EXPECT_TRUE(ErrorIsNoted(LinesDocSave(&doc)));
    EXPECT_EQ(All(kHeader) + All(kLines) + All(3), before);
}

TEST_F(LinesTest, HeaderRecordsByTheNumberedAndTheFourItemForms) {
    struct Case {
        const char* params;
        uint16_t status;
        const char* written;  // HEADS# after the save
        size_t records;       // header records of the document written
    } cases[] = {
        // Record 10's condition is named WRITECAB10$; record 12, the last,
        // is not forced once one was written.
        {"01 WRITECAB0$=\"0\"\n01 NUMCAB$=\"12\"\n01 WRITECAB10$=\"(HEADS#=_HNUM)>0\"\n", 0, "10",
         1},
        // Nothing true: the last record is written all the same.
        {"01 NUMCAB$=\"3\"\n01 WRITECAB0$=\"0\"\n", 0, "", 1},
        {"01 NUMCAB$=\"100\"\n", kErrDataOutBound, "", 0},
        // Four items: first, further, after each, condition.
        {"01 WRITECAB0$=\"\"\n01 WRITECABS$=\"HEADS#=0,_HNUM<3,HEADS#=HEADS#*10+_HNUM,1\"\n", 0,
         "123", 3},
        // Further records asked for without end: 99, then the error, which
        // takes the whole save back.
        {"01 WRITECAB0$=\"\"\n01 WRITECABS$=\",1,,1\"\n", kErrDataOutBound, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        if (begun) {
            LinesDocEnd(&doc);
            ScreensFree();
        }
        Eval("HEADS#=0");
        Begin(c.params);
        Header("000030", "W1", "I");
        Typed(1, "A100", "1");
        EXPECT_EQ(LinesDocSave(&doc), c.status);
        EXPECT_EQ(Eval("HEADS#"), c.written);
        std::string heads = All(kHeader);
        size_t records = 0;
        for (size_t at = heads.find("000030"); at != std::string::npos;
             at = heads.find("000030", at + 1))
            ++records;
        EXPECT_EQ(records, c.records);
        ASSERT_EQ(LinesDocDelete(&doc), 0);
    }
}

}  // namespace

namespace {

// A stage screen whose fields keep their default variables (no "FD$"):
// its main file is still the item of "FILEDEF$" after one per field.
TEST_F(LinesTest, AStageScreenWithoutFdFindsItsMainFile) {
    std::string kept;
    size_t at = 0;
    while (at < params.size()) {
        size_t end = params.find('\n', at);
        std::string line = params.substr(at, end - at + 1);
        if (line.rfind("01 FD$=", 0) != 0) kept += line;
        at = end + 1;
    }
    Write("Pellinor/MOVEMENTS.PPN", kept);
    ASSERT_EQ(LinesDocBegin(&doc, Ref("MOVEMENTS"), 1), 0) << Str(ErrorDetail());
    begun = true;
    EXPECT_EQ(doc.header, kHeader);
    EXPECT_EQ(doc.lines, kLines);
}

// A document of three lines, with the old one's lines removed and the
// stock and item totals of every line moved, is one transaction forced to
// disk by one sync; so is its delete.
TEST_F(LinesTest, ADocumentSaveCostsOneSync) {
    Begin();
    ASSERT_EQ(LinesDocRead(&doc, Ref("000001")), kReadFound);
    ASSERT_EQ(LinesDocLoad(&doc, Ref("000001")), 0);
    Typed(3, "A100", "4");
    uint32_t syncs = PlatIoPoints(kPlatPointSync);
    ASSERT_EQ(LinesDocSave(&doc), 0) << Str(ErrorDetail());
    EXPECT_EQ(PlatIoPoints(kPlatPointSync), syncs + 1);
    EXPECT_EQ(All(kLines), "000001|1|A100|3.00;000001|2|A200|30.00;000001|3|A100|4.00;");
    syncs = PlatIoPoints(kPlatPointSync);
    ASSERT_EQ(LinesDocDelete(&doc), 0) << Str(ErrorDetail());
    EXPECT_EQ(PlatIoPoints(kPlatPointSync), syncs + 1);
    EXPECT_EQ(All(kLines), "");
}

}  // namespace
