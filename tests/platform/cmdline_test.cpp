// Start-up: the platform's options taken off the command line, the command
// line the runtime sees, and the choice and seeding of the device root.
// HOME and XDG_DATA_HOME always point into a temporary folder here.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/plat_internal.h"
#include "temp_root.h"

namespace {

// Start-up runs here against a temporary folder, with the environment variables that steer the
// root choice under the fixture's control. Start hands PlatStartup an argument vector, and the
// tests then read the outcome through the platform's getters. Choose goes straight to
// PlatChooseRoot, without a command line, and gives a short path that can be compared. The
// environment and the start-up results belong to the whole process, so a test sets what it depends
// on before it calls either.
class StartupTest : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        setenv("HOME", Linux("home").c_str(), 1);
        // Both variables outrank HOME in the root choice, so a value inherited from the shell
        // would change the results.
        unsetenv("XDG_DATA_HOME");
        unsetenv("PELLINOR_ROOT");
    }
    int Start(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        // argv ends in a null pointer as it does in main; args.size() leaves it out of the count.
        argv.push_back(nullptr);
        return PlatStartup(static_cast<int>(args.size()), argv.data());
    }
    // The root PlatChooseRoot picks, relative to the temporary folder.
    std::string Choose(const char* option, const char* exeDir) {
        char out[PATH_MAX];
        if (PlatChooseRoot(option, exeDir, out, sizeof out) != 0) return "FAIL";
        std::string s = out;
        // With the root /tmp/t, the path /tmp/t/opt comes back as "/opt". A path elsewhere is
        // returned whole, so a failed comparison shows where it went.
        return s.compare(0, root.size(), root) == 0 ? s.substr(root.size()) : s;
    }
};

TEST_F(StartupTest, PlatformOptionsAreTakenOffTheCommandLine) {
    Folder("dev");
    ASSERT_EQ(Start({"/usr/local/bin/pellinor", "--root=" + Linux("dev"), "/RUN='Report stock.ppn'",
                     "--headless", "--script=keys.txt", "APNAME=PL0001"}),
              0);
    EXPECT_STREQ(PlatGetCommandLine(),
                 "\\Pellinor\\pellinor.exe /RUN='Report stock.ppn' APNAME=PL0001");
    EXPECT_EQ(std::string(PlatRoot()), Linux("dev"));
    EXPECT_EQ(PlatFrontEndRequested(), kFrontEndHeadless);
    EXPECT_STREQ(PlatScriptPath(), "keys.txt");
}

TEST_F(StartupTest, CommandLineTexts) {
    Folder("dev");
    std::string rootArg = "--root=" + Linux("dev");
    // The empty argument still gets its separator, hence two spaces before "a". A name already
    // ending in .EXE gets no second suffix, and the last row turns UTF-8 into code page bytes,
    // with '?' for what does not fit.
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"pellinor-tool", rootArg}, "\\Pellinor\\pellinor-tool.exe"},
        {{"./build/pellinor", rootArg, "--terminal", "", "a"}, "\\Pellinor\\pellinor.exe  a"},
        {{"PELLINOR.EXE", rootArg}, "\\Pellinor\\PELLINOR.EXE"},
        {{"pellinor", rootArg, "caf\xC3\xA9", "\xE6\x97\xA5"},
         "\\Pellinor\\pellinor.exe caf\xE9 ?"},
    };
    for (Case& c : cases) {
        ASSERT_EQ(Start(c.args), 0);
        EXPECT_STREQ(PlatGetCommandLine(), c.expected);
    }
    // The last row names no front end, so the --terminal of the second row must not carry over
    // from one start to the next.
    EXPECT_EQ(PlatFrontEndRequested(), kFrontEndAuto);
    EXPECT_EQ(PlatScriptPath(), nullptr);
}

TEST_F(StartupTest, BadOptionsFailStartUp) {
    EXPECT_EQ(Start({"pellinor", "--root=" + Linux("missing")}), 1);
    EXPECT_EQ(Start({"pellinor", "--root="}), 1);
    EXPECT_EQ(Start({"pellinor", "--script="}), 1);
    Folder("dev");
    // The root is valid this time, which leaves the length of the argument as the reason for the
    // failure.
    EXPECT_EQ(Start({"pellinor", "--root=" + Linux("dev"), std::string(9000, 'x')}), 1);
    EXPECT_STREQ(PlatGetCommandLine(), "") << "never a command line cut short";
}

TEST_F(StartupTest, RootChoiceOrder) {
    Folder("opt");
    Folder("env");
    Folder("bin/device");
    std::string opt = Linux("opt");
    std::string bin = Linux("bin");
    setenv("PELLINOR_ROOT", Linux("env").c_str(), 1);
    EXPECT_EQ(Choose(opt.c_str(), bin.c_str()), "/opt");
    EXPECT_EQ(Choose(nullptr, bin.c_str()), "/env");
    setenv("PELLINOR_ROOT", Linux("nowhere").c_str(), 1);
    EXPECT_EQ(Choose(nullptr, bin.c_str()), "FAIL") << "a named root must exist";
    // An empty variable counts as unset and the search goes on, unlike the missing folder above,
    // which ends it.
    setenv("PELLINOR_ROOT", "", 1);
    EXPECT_EQ(Choose(nullptr, bin.c_str()), "/bin/device");
    // The opt folder has no "device" folder inside, so the choice falls through to the per-user
    // root.
    EXPECT_EQ(Choose(nullptr, Linux("opt").c_str()), "/home/.local/share/pellinor");
    setenv("XDG_DATA_HOME", Linux("data").c_str(), 1);
    EXPECT_EQ(Choose(nullptr, nullptr), "/data/pellinor");
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(Choose(nullptr, nullptr), "/home/.local/share/pellinor") << "only absolute counts";
}

TEST_F(StartupTest, APerUserRootIsSeededOnce) {
    // The seed is looked for relative to the program's folder: from inst/bin it is
    // ../share/pellinor.
    Write("inst/share/pellinor/Pellinor/PLMENU.PMT", "menu");
    Write("inst/share/pellinor/Pellinor/Help/a.hlp", "help");
    Folder("inst/bin");
    std::string bin = Linux("inst/bin");
    ASSERT_EQ(Choose(nullptr, bin.c_str()), "/home/.local/share/pellinor");
    std::string user = "home/.local/share/pellinor/";
    EXPECT_EQ(Read(user + "Pellinor/PLMENU.PMT"), "menu");
    EXPECT_EQ(Read(user + "Pellinor/Help/a.hlp"), "help");
    EXPECT_TRUE(std::filesystem::is_directory(Linux(user + "My Documents")));

    Write(user + "Pellinor/PLMENU.PMT", "edited");
    ASSERT_EQ(Choose(nullptr, bin.c_str()), "/home/.local/share/pellinor");
    EXPECT_EQ(Read(user + "Pellinor/PLMENU.PMT"), "edited") << "the user's files are kept";

    // Without a program folder an existing root is still accepted. Once home is removed, the same
    // call has to create the root again, this time with an empty Pellinor folder.
    ASSERT_EQ(Choose(nullptr, nullptr), "/home/.local/share/pellinor");
    std::filesystem::remove_all(Linux("home"));
    ASSERT_EQ(Choose(nullptr, nullptr), "/home/.local/share/pellinor");
    EXPECT_TRUE(std::filesystem::is_empty(Linux(user + "Pellinor"))) << "nothing to seed from";
}

}  // namespace
