// The stock terminal as a clerk on the floor works it: by keyboard alone in
// a real terminal (tmux) of the device's 26 by 10 and of 80 by 25, every
// button of the bar reached with Esc b, the records checked with
// pellinor-tool after each step; the screen checked by rule (the window's
// frame, the bar, the status line, the focus, the selection, a box's words
// and buttons) in tmux captures and headless snapshots; and a terminal
// resized, which shows what a fresh start at its new size shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "tools/tmux.h"
#include "tools/tool_run.h"

namespace {

class Floor : public TempRoot {
   protected:
    void SetUp() override {
        TempRoot::SetUp();
        SampleApplication();
        Folder("My Documents");
        for (const char* file : {"items", "warehouses", "stock"}) {
            int code = 0;
            std::string out = ToolImportSample(root, file, &code);
            ASSERT_EQ(code, 0) << out;
        }
        items = Records("items");
    }

   public:
    std::string Records(const std::string& file) {
        int code = 0;
        std::string r = ToolRun("records " + file + " --root='" + root + "' 2>&1", &code);
        EXPECT_EQ(code, 0) << r;
        return r;
    }
    std::string items;  // the items as imported

   protected:
    // The program in its terminal from the main menu at a device root (the
    // fixture's by default), then how it ended.
    std::string Terminal(const std::string& at = "") const {
        return "'" + std::string(PELLINOR_BINARY_DIR) + "/pellinor' --root='" +
               (at.empty() ? root : at) + "' --terminal; echo EXITED \\$?; sleep 20";
    }
    // A headless run of script on a screen of columns by rows; its snapshots.
    std::string Headless(const std::string& script, int columns, int rows) {
        Write("platform.cfg",
              "headless.size=" + std::to_string(columns) + "x" + std::to_string(rows) + "\n");
        Write("script.txt", script);
        int code = 0;
        std::string out =
            CommandRun(std::string("'") + PELLINOR_BINARY_DIR + "/pellinor' --root='" + root +
                           "' --headless --script='" + Linux("script.txt") + "' 2>&1 </dev/null",
                       &code);
        EXPECT_EQ(code, 0) << out;
        EXPECT_EQ(out.find("headless: script line"), std::string::npos) << out;
        return out;
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The window whose title row holds title ("-  Items  |"), as a terminal
// shows it: either with its whole frame (the left and right borders on
// every row from the title's to the bottom border's, corners at both ends)
// or, on a screen narrower than the window with its frame, with no side
// borders at all (the title at the first column, no row beginning with a
// border, none wider than the screen). Checks the one the screen's width
// calls for; width and height are the client area's, in cells.
void CheckFrame(const std::string& screen, const std::string& title, int columns, int width,
                int height) {
    std::vector<std::string> rows = Lines(screen);
    size_t top = 0;
    while (top < rows.size() && rows[top].find(title) == std::string::npos) top++;
    ASSERT_LT(top, rows.size()) << screen;
    size_t at = rows[top].find(title);
    if (width + 2 <= columns) {
        ASSERT_GE(at, 1u) << screen;
        size_t left = at - 1, right = left + static_cast<size_t>(width) + 1;
        size_t bottom = top + static_cast<size_t>(height) + 1;
        ASSERT_LT(bottom, rows.size()) << "the bottom border is on the screen\n" << screen;
        for (size_t r = top; r <= bottom; r++) {
            bool corner = r == top || r == bottom;
            ASSERT_GT(rows[r].size(), right) << "row " << r << "\n" << screen;
            EXPECT_EQ(rows[r][left], corner ? '+' : '|') << "row " << r << "\n" << screen;
            EXPECT_EQ(rows[r][right], corner ? '+' : '|') << "row " << r << "\n" << screen;
        }
    } else {
        EXPECT_EQ(at, 0u) << "the left border is off the screen\n" << screen;
        for (size_t r = top + 1; r < rows.size(); r++) {
            EXPECT_TRUE(rows[r].empty() || (rows[r][0] != '|' && rows[r][0] != '+'))
                << "row " << r << "\n"
                << screen;
            EXPECT_LE(rows[r].size(), static_cast<size_t>(columns)) << screen;
        }
    }
}

struct Size {
    int columns, rows;
};

// New through the bar, the item typed and saved through the bar; browsed
// to from the first record; changed at the end of its selected description
// and saved; deleted through the bar with its question answered by key.
void InsertSaveBrowseChangeDelete(Floor& t, const std::string& command, const Size& size) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    Tmux tmux;
    if (tmux.Start(command, size.columns, size.rows) != 0)
        return TmuxUnavailable("tmux cannot start a server here");
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("[[ 1 ]]Index search")) << tmux.Screen();
    CheckFrame(tmux.Screen(), "-  Items  |", size.columns, 26, 10);
    // The bar's symbols whole; browsing disables Search and Save.
    EXPECT_TRUE(tmux.WaitFor("/ / / << < > >>(? [x])X")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("Code >A100")) << tmux.Screen();

    // New: Esc b puts the focus on the bar's first button, Enter presses it.
    tmux.Keys("M-b");
    ASSERT_TRUE(tmux.WaitFor("[/ / /]<< < > >>(? [x])X")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("]]Modify")) << tmux.Screen();
    tmux.Keys("-l E600");
    tmux.Keys("Tab");
    ASSERT_TRUE(tmux.WaitFor("]]Editing [PgDn/PgUp]")) << tmux.Screen();
    tmux.Keys("-l 'Hinges 50mm'");
    tmux.Keys("Tab");
    tmux.Keys("-l PR");
    ASSERT_TRUE(tmux.WaitFor("Unit >PR")) << tmux.Screen();
    EXPECT_EQ(t.Records("items"), t.items) << "nothing saved yet";

    // Save through the bar: six buttons on from New.
    tmux.Keys("M-b");
    tmux.Keys("Right Right Right Right Right Right");
    ASSERT_TRUE(tmux.WaitFor("?[[x]]X")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("[[ 1 ]]Data saved")) << tmux.Screen();
    EXPECT_EQ(t.Records("items"), t.items + "E600\tHinges 50mm\tPR\t0.00\t0.00\t0.00\n");

    // Browsed to: Top through the bar, then Page Down to it.
    tmux.Keys("M-b");
    tmux.Keys("Right");
    ASSERT_TRUE(tmux.WaitFor("[<<]")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Bolts M6, hex")) << tmux.Screen();
    for (const char* next : {"Nuts M6", "Washers M6", "Wood screws 4x40", "Hinges 50mm"}) {
        tmux.Keys("NPage");
        ASSERT_TRUE(tmux.WaitFor(next)) << tmux.Screen();
    }
    // The description has the focus with its text selected: End goes to
    // its end, and what is typed is added there.
    EXPECT_TRUE(tmux.WaitFor("Desc >Hinges 50mm")) << tmux.Screen();
    tmux.Keys("End");
    tmux.Keys("-l ' brass'");
    ASSERT_TRUE(tmux.WaitFor("Desc >Hinges 50mm brass")) << tmux.Screen();
    tmux.Keys("M-b");
    tmux.Keys("Right Right Right Right Right Right Enter");
    ASSERT_TRUE(tmux.WaitFor("[[ 1 ]]Data saved")) << tmux.Screen();
    EXPECT_EQ(t.Records("items"), t.items + "E600\tHinges 50mm brass\tPR\t0.00\t0.00\t0.00\n");

    // Deleted through the bar: from the key button at its end one back.
    tmux.Keys("M-b");
    tmux.Keys("End Left");
    ASSERT_TRUE(tmux.WaitFor("[X]")) << tmux.Screen();
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor(">Yes<  [No]")) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("| (i) Delete Record(s)?")) << tmux.Screen();
    EXPECT_EQ(t.Records("items"), t.items + "E600\tHinges 50mm brass\tPR\t0.00\t0.00\t0.00\n");
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitFor("Delete Record(s)?", false)) << tmux.Screen();
    EXPECT_TRUE(tmux.WaitFor("[[ 1 ]]Index search")) << tmux.Screen();
    EXPECT_EQ(t.Records("items"), t.items);

    tmux.Keys("Escape");
    ASSERT_TRUE(tmux.WaitFor("]]Index search", false)) << tmux.Screen();
    ASSERT_TRUE(tmux.WaitFor(">Items<")) << tmux.Screen();
    tmux.Keys("Escape");
    EXPECT_TRUE(tmux.WaitFor("EXITED 0")) << tmux.Screen();
}

TEST_F(Floor, AnItemByKeyboardAloneInATwentySixByTenTerminal) {
    InsertSaveBrowseChangeDelete(*this, Terminal(), {26, 10});
}

TEST_F(Floor, AnItemByKeyboardAloneInAnEightyByTwentyFiveTerminal) {
    InsertSaveBrowseChangeDelete(*this, Terminal(), {80, 25});
}

// The text of a snapshot's row from one column to another (inclusive),
// for the cells its end line names.
std::string Cells(const std::vector<std::string>& rows, int row, int from, int to) {
    if (row < 0 || row >= static_cast<int>(rows.size())) return "";
    const std::string& r = rows[static_cast<size_t>(row)];
    if (from < 0 || static_cast<size_t>(from) >= r.size()) return "";
    return r.substr(static_cast<size_t>(from), static_cast<size_t>(to - from + 1));
}

// One snapshot of a run: its rows and its end line.
struct Snapshot {
    std::vector<std::string> rows;
    std::string end;
};

Snapshot SnapshotOf(const std::string& out, const std::string& label) {
    Snapshot s;
    size_t at = out.find("--- snapshot: " + label + "\n");
    if (at == std::string::npos) return s;
    at = out.find('\n', at) + 1;
    size_t end = out.find("--- end", at);
    s.rows = Lines(out.substr(at, end - at));
    s.end = out.substr(end, out.find('\n', end) - end);
    return s;
}

// Headless at the device's size, a narrow terminal and a wide one: the same
// window with its frame, or without its side borders where the screen is as
// narrow as its content; the status line whole on the bottom line; the
// focus marked; the selection named and lying over the field's text; the
// question's words whole and its buttons shown.
TEST_F(Floor, SnapshotsShowTheWindowWholeAtEachSize) {
    const std::string script =
        "press Enter\nsnapshot browse\npress PgDn\nsnapshot edit\ntype Nuts M8\n"
        "press Escape\nsnapshot asked\nanswer yes\npress Escape\npress Escape\n";
    for (const Size& z : {Size{26, 10}, Size{40, 12}, Size{80, 25}}) {
        SCOPED_TRACE(std::to_string(z.columns) + " x " + std::to_string(z.rows));
        std::string out = Headless(script, z.columns, z.rows);
        Snapshot browse = SnapshotOf(out, "browse");
        std::string text;
        for (const std::string& r : browse.rows) text += r + "\n";
        CheckFrame(text, "-  Items  |", z.columns, 26, 10);
        EXPECT_NE(text.find("/ / / << < > >>(? [x])X"), std::string::npos) << text;
        EXPECT_NE(text.find("Code >A100"), std::string::npos) << text;
        EXPECT_NE(text.find("[[ 1 ]]Index search"), std::string::npos) << text;

        // Editing: the description has the focus, all of its text selected.
        Snapshot edit = SnapshotOf(out, "edit");
        int row = -1, from = -1, to = -1;
        ASSERT_EQ(std::sscanf(edit.end.c_str(), "--- end (cursor %*d,%*d; selected %d,%d-%d)", &row,
                              &from, &to),
                  3)
            << edit.end;
        EXPECT_EQ(Cells(edit.rows, row, from, to), "Nuts M6");
        EXPECT_EQ(Cells(edit.rows, row, from - 1, from - 1), ">");

        // The question: every word whole on the box's rows, and its buttons.
        Snapshot asked = SnapshotOf(out, "asked");
        std::string words;
        bool buttons = false;
        size_t box = 0, left = std::string::npos;
        while (box < asked.rows.size() &&
               (left = asked.rows[box].find("+- Information Request")) == std::string::npos)
            box++;
        ASSERT_LT(box, asked.rows.size());
        for (size_t r = box + 1; r < asked.rows.size() && asked.rows[r][left] == '|'; r++) {
            const std::string& row = asked.rows[r];
            if (row.find(">Yes<  [No]") != std::string::npos) buttons = true;
            size_t end = row.find('|', left + 1);
            std::string line = row.substr(left + 6, end - left - 6);  // past "| (i) "
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty() && !buttons) words += (words.empty() ? "" : " ") + line;
        }
        EXPECT_EQ(words, "Posible loss of data. Please Confirm");
        EXPECT_TRUE(buttons);
    }
}

// A screen smaller than the application needs says the size it needs, and
// nothing else; the run goes on under it.
TEST_F(Floor, ATooSmallScreenSaysTheSizeItNeeds) {
    std::string out = Headless("snapshot small\npress Escape\n", 20, 5);
    Snapshot s = SnapshotOf(out, "small");
    std::string text;
    for (const std::string& r : s.rows) text += r + " ";
    EXPECT_NE(text.find("The screen is 20 x"), std::string::npos) << text;
    EXPECT_NE(text.find("needs at least 26 x"), std::string::npos) << text;
    EXPECT_EQ(text.find("Items"), std::string::npos) << text;
}

// Resized in any order, the terminal shows exactly what a fresh start at
// the size it has now shows, the cursor included.
TEST_F(Floor, AResizedTerminalShowsWhatAFreshStartShows) {
    if (!TmuxInstalled()) return TmuxUnavailable("tmux is not installed");
    // The fresh starts at a copy of the root, since the files are locked by
    // the program that runs on.
    const std::string copy = Linux("fresh");
    std::filesystem::create_directories(copy);
    for (const char* folder : {"Pellinor", "My Documents"}) {
        std::filesystem::copy(Linux(folder), copy + "/" + folder,
                              std::filesystem::copy_options::recursive);
    }
    auto open = [&](Tmux& tmux, const Size& z, const std::string& at) {
        if (tmux.Start(Terminal(at), z.columns, z.rows) != 0) return false;
        if (!tmux.WaitFor(">Items<")) return false;
        tmux.Keys("Enter");
        if (!tmux.WaitFor("Bolts M6, hex")) return false;
        tmux.Keys("NPage");
        return tmux.WaitFor("Nuts M6");
    };
    const Size sizes[] = {{26, 10}, {40, 12}, {80, 25}, {26, 10}, {80, 25}};
    Tmux resized;
    if (!open(resized, {80, 25}, root)) return TmuxUnavailable("tmux cannot start a server here");
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.columns) + " x " + std::to_string(z.rows));
        resized.Resize(z.columns, z.rows);
        Tmux fresh;
        ASSERT_TRUE(open(fresh, z, copy)) << fresh.Screen();
        std::string want = fresh.Screen();
        bool same = false;
        for (int i = 0; i < 40 && !same; i++) {
            same = resized.Screen() == want && resized.Cursor() == fresh.Cursor();
            if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(same) << "resized:\n"
                          << resized.Screen() << "cursor " << resized.Cursor() << "\nfresh:\n"
                          << want << "cursor " << fresh.Cursor();
    }
}

}  // namespace
