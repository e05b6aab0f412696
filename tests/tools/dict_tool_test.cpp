// pellinor-tool dict, run as an author runs it: the dictionary as read, or
// the error with the file and line where reading stopped.
#include <gtest/gtest.h>

#include <string>

#include "platform/temp_root.h"
#include "tool_run.h"

namespace {

// Writes dictionary files into a temporary device root, runs the dict command on them and compares
// the printed text and the exit code. RunHere adds the test's own root to the arguments, and Run
// drops standard error, so the refusals of --app are read through ToolRun directly. Pellinor
// starts without a dictionary, which the first case of ErrorsNameTheFileAndLine relies on.
class DictToolTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        Folder("Pellinor");
        Folder("My Documents");
    }
    static std::string Run(const std::string& args, int* exitCode) {
        return ToolRun("dict " + args + " 2>/dev/null", exitCode);
    }
    std::string RunHere(const std::string& args, int* exitCode) {
        return Run("--root='" + root + "' " + args, exitCode);
    }
};

TEST_F(DictToolTest, PrintsFilesFieldsKeysAndRelations) {
    // The 31 line gives each key part as a four-digit start counted from 1 and a three-digit
    // length: 0007 008 is printed as 6+8, counted from 0. File 2 has no such line and is expected
    // to get a key 1 over its whole record, 6+4=10.
    Write("Pellinor/PLDICC.DAT",
          "01*  *00CUSTOMER\r\n"
          "01       006 ACODE\r\n"
          "01       008 2BALANCE\r\n"
          "31<00070080001006>\r\n"
          "01*\\Data*03LINES\r\n"
          "01       006 CDOC\r\n"
          "01       004 NN_LINE\r\n");
    Write("Pellinor/PLREL.DAT", "62:1R1K1=DOC{2}\r\n");
    int code;
    EXPECT_EQ(RunHere("", &code),
              "file 1 customer folder \\My Documents length 14\n"
              "  field 1 CODE A 6 at 0\n"
              "  field 2 BALANCE 2 8 at 6\n"
              "  key 1 6+8 0+6 fields BALANCE,CODE\n"
              "file 2 lines folder \\Data length 10\n"
              "  field 1 DOC C 6 at 0\n"
              "  field 2 N_LINE N 4 at 6\n"
              "  key 1 0+10 fields DOC\n"
              "  relations :1R1K1=DOC{2}\n");
    EXPECT_EQ(code, 0);
}

TEST_F(DictToolTest, OtherApplicationAndPrefix) {
    Write("Shared/XXDICC.DAT", "01*  *00ONE\r\n01       004 ACODE\r\n");
    int code;
    const std::string one =
        "file 1 one folder \\My Documents length 4\n"
        "  field 1 CODE A 4 at 0\n"
        "  key 1 0+4 fields CODE\n";
    EXPECT_EQ(RunHere("--app='\\Shared' --prefix XX", &code), one);
    EXPECT_EQ(code, 0);
    // The application folder as a Linux folder inside the device root, in
    // any case the device would match; one outside the root is refused.
    EXPECT_EQ(RunHere("--app='" + Linux("Shared") + "' --prefix XX", &code), one);
    EXPECT_EQ(code, 0);
    // A relative --app is taken from the current directory, so the shell has to change into the
    // folder before the tool starts.
    EXPECT_EQ(CommandRun("cd '" + Linux("Shared") + "' && '" + PELLINOR_BINARY_DIR +
                             "/pellinor-tool' dict --app . --prefix XX --root='" + root + "'",
                         &code),
              one);
    EXPECT_EQ(
        ToolRun("dict --root='" + root + "' --app=/tmp --prefix XX 2>&1", &code),
        "pellinor-tool dict: --app /tmp: the folder is outside the device root " + root + "\n");
    EXPECT_EQ(code, 1);
    // A missing folder inside the root has its own message, but the same exit code as one outside.
    EXPECT_EQ(ToolRun("dict --root='" + root + "' --app=" + Linux("Nowhere") + " 2>&1", &code),
              "pellinor-tool dict: --app " + Linux("Nowhere") + ": no such folder\n");
    EXPECT_EQ(code, 1);
}

TEST_F(DictToolTest, ErrorsNameTheFileAndLine) {
    int code;
    // The detail names the device folder; the line after it the Linux one.
    EXPECT_EQ(RunHere("", &code), "E 164 File Not Found: PLDICC.DAT[\\Pellinor]\n  (Linux path: " +
                                      Linux("Pellinor") + ")\n");
    EXPECT_EQ(code, 1);
    // The length 0x4 is not plain digits; it stands on the second line, hence the :2 after the
    // path.
    Write("Pellinor/PLDICC.DAT", "01*  *00A\r\n01       0x4 ACODE\r\n");
    EXPECT_EQ(RunHere("", &code), "E 163 BADINPUTDATA: \\Pellinor\\PLDICC.DAT:2\n  (Linux path: " +
                                      Linux("Pellinor/PLDICC.DAT") + ")\n");
    EXPECT_EQ(code, 1);
    // The bad dictionary is still in place and reading it gives 1, so a 2 shows that the arguments
    // are checked first.
    for (const char* bad : {"--prefix X", "--prefix", "extra", "--what"}) {
        RunHere(bad, &code);
        EXPECT_EQ(code, 2) << bad;
    }
}

TEST_F(DictToolTest, SampleApplicationInTheBuiltDevice) {
    int code;
    std::string out = Run(std::string("--root='") + PELLINOR_BINARY_DIR + "/device'", &code);
    EXPECT_EQ(code, 0) << out;
    // Only these lines are looked for, so the rest of the sample dictionary can change without
    // breaking the test.
    for (const char* line :
         {"file 1 items folder \\My Documents length 78\n", "  key 2 10+30 0+10 fields DESC,CODE\n",
          "file 5 movlines folder \\My Documents length 32\n",
          "  relations :1R1K1=ITEM{5}:3R1K1=WHS{4}+ITEM{5}:4R1K1=DOC{5}\n"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
}

}  // namespace
