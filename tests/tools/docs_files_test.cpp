// The files the docs pages quote are the files of the tree: a fenced block
// introduced by a line that names a file ("`examples/tutorial/02-screen/PRODUCTS.PAN`:")
// holds exactly what that file holds, so that a page cannot tell of a file
// that has since changed. In a quoted block "<17>", "<18>" and "<19>" stand
// for the marker bytes of report documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Markers(std::string text) {
    const char* const names[] = {"<17>", "<18>", "<19>"};
    const char bytes[] = {0x17, 0x18, 0x19};
    for (int i = 0; i < 3; ++i) {
        for (size_t at = text.find(names[i]); at != std::string::npos;
             at = text.find(names[i], at + 1))
            text.replace(at, 4, 1, bytes[i]);
    }
    return text;
}

struct Quote {
    std::string page;
    int line;
    std::string file;
    std::string text;
};

// The quoted files of a page: a line "`PATH`:", blank lines, then a
// fenced block.
std::vector<Quote> Quotes(const std::string& page, const std::string& text) {
    std::vector<Quote> quotes;
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.size() < 4 || l[0] != '`' || l.compare(l.size() - 2, 2, "`:") != 0) continue;
        std::string file = l.substr(1, l.size() - 3);
        if (file.find('`') != std::string::npos) continue;
        size_t j = i + 1;
        while (j < lines.size() && lines[j].empty()) ++j;
        if (j >= lines.size() || lines[j].rfind("```", 0) != 0) continue;
        std::string body;
        for (++j; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) body += lines[j] + "\n";
        quotes.push_back(Quote{page, static_cast<int>(i + 1), file, Markers(body)});
        i = j;
    }
    return quotes;
}

TEST(DocsFiles, EveryQuotedFileIsTheFileAsItStands) {
    const std::filesystem::path source = PELLINOR_SOURCE_DIR;
    int quoted = 0;
    for (const auto& e : std::filesystem::directory_iterator(source / "docs")) {
        if (e.path().extension() != ".md") continue;
        std::string page = e.path().filename().string();
        for (const Quote& q : Quotes(page, ReadFile(e.path()))) {
            ++quoted;
            std::filesystem::path file = source / q.file;
            ASSERT_TRUE(std::filesystem::is_regular_file(file))
                << q.page << ":" << q.line << ": " << q.file << " is no file of the tree";
            EXPECT_EQ(q.text, ReadFile(file))
                << q.page << ":" << q.line << ": the block differs from " << q.file;
        }
    }
    EXPECT_GT(quoted, 0) << "no page quotes a file: the quotes are not found";
}

// Every step the tutorial names is a folder of examples/tutorial with tests
// of its own, which make test runs.
TEST(DocsFiles, EveryTutorialStepHasItsTests) {
    const std::filesystem::path tutorial =
        std::filesystem::path(PELLINOR_SOURCE_DIR) / "examples/tutorial";
    std::string page = ReadFile(std::filesystem::path(PELLINOR_SOURCE_DIR) / "docs/tutorial.md");
    for (const auto& e : std::filesystem::directory_iterator(tutorial)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(std::filesystem::is_directory(e.path() / "tests")) << name;
        EXPECT_NE(page.find("`examples/tutorial/" + name + "/"), std::string::npos)
            << name << " is not in the tutorial";
    }
}

}  // namespace
