// A real headless Chromium loads the board from the real program over
// loopback. Screenshots go to the tests' output folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "web_fixture.h"
#include "webdriver.h"

using namespace std::chrono_literals;

namespace {

// Creates the output folder on each call, since create_directories does nothing if it already
// exists, and returns the path of `name` inside it.
std::string OutputFile(const std::string& name) {
    std::filesystem::create_directories(ZV_TEST_OUTPUT_DIR);
    return std::string(ZV_TEST_OUTPUT_DIR) + "/" + name;
}

// Each test starts the real program and a browser, opens the board and waits for four rows, one
// per entry of kBoardPeople, so every test begins on a fully drawn board. TearDown stops only the
// program; the browser session ends in WebDriverSession's destructor.
class WebBoardBrowser : public ::testing::Test {
protected:
    WebBoardServerFixture board;
    WebDriverSession browser;

    void SetUp() override {
        // On failure, the program's captured output is printed to show why it did not start.
        ASSERT_TRUE(board.Start()) << (board.server ? board.server->Output() : "");
        ASSERT_TRUE(browser.Start(1200, 800)) << browser.Error();
        ASSERT_TRUE(browser.Navigate("http://127.0.0.1:" + std::to_string(board.httpPort) + "/"))
            << browser.Error();
        ASSERT_TRUE(WaitFor("return String(document.querySelectorAll('#list tbody tr').length);",
                            [](const std::string& rows) { return rows == "4"; }))
            << browser.Error();
    }
    void TearDown() override { board.Stop(); }

    // Never returns an empty value: a failed script yields a marker carrying the driver's error,
    // so a comparison shows the reason rather than failing on an empty optional.
    std::string Script(const std::string& script) {
        return browser.RunScript(script).value_or("<script failed: " + browser.Error() + ">");
    }
    std::string ListText() {
        return Script("return document.querySelector('#list tbody').innerText;");
    }

    // Asks until `done` holds for the script's result; bounded, no timing.
    bool WaitFor(const std::string& script, const std::function<bool(const std::string&)>& done) {
        // Up to 200 tries 50 ms apart, about 10 s plus script time; a script that fails counts as
        // not done yet.
        for (int i = 0; i < 200; ++i) {
            const auto value = browser.RunScript(script);
            if (value && done(*value)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

TEST_F(WebBoardBrowser, ShowsTheBoardLiveAndHostileNamesAsText) {
    // The title names the root organisation when nothing is selected.
    EXPECT_EQ(Script("return document.getElementById('title').textContent;"), "組織全体");
    const std::string tree = Script("return document.getElementById('tree').innerText;");
    // Every level of the backslash-separated paths in the names must appear in the tree.
    for (const char* org : {"組織全体", "営業部", "第一課", "第二課", "総務部"})
        EXPECT_NE(tree.find(org), std::string::npos) << org << " in " << tree;
    const std::string list = ListText();
    for (const char* text : {"山田太郎", "会議室Ａ", "鈴木一郎", "外出", "佐藤花子", "在席"})
        EXPECT_NE(list.find(text), std::string::npos) << text << " in " << list;

    // The hostile name and place are text: no element made of them, no
    // handler run.
    EXPECT_NE(list.find("<img src=x onerror=window.__pwned=1>"), std::string::npos) << list;
    EXPECT_NE(list.find("<h1>大見出し</h1>"), std::string::npos) << list;
    // Zero img or h1 elements in the list and __pwned still undefined means the markup was shown
    // as text and its handler never ran.
    EXPECT_EQ(Script("return String(document.querySelectorAll('#list img, #list h1').length"
                     " + ',' + (window.__pwned === undefined));"),
              "0,true");
    EXPECT_TRUE(browser.Screenshot(OutputFile("board.png"))) << browser.Error();

    // A change on the board's port shows without reloading.
    ASSERT_TRUE(Script("window.__loaded = 1; return 'ok';") == "ok");
    // The __loaded marker lives only in this page's window; a reload would lose it, which the last
    // check reads.
    const auto sent = std::chrono::steady_clock::now();
    // The change goes over the board's own port, not through the web page, so the page must pick
    // it up by itself.
    ASSERT_TRUE(board.SetPlace("総務部\\佐藤花子", "会議室Ｂ"));
    EXPECT_TRUE(
        WaitFor("return document.querySelector('#list tbody').innerText;",
                [](const std::string& text) { return text.find("会議室Ｂ") != std::string::npos; }))
        << ListText();
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    // The delay from sending to seeing is recorded as a test property, not asserted.
    RecordProperty("change_shown_ms", static_cast<int>(shown.count()));
    EXPECT_EQ(Script("return String(window.__loaded);"), "1");  // the same page, not reloaded
}

TEST_F(WebBoardBrowser, FilterTreeSelectionAndSorting) {
    ASSERT_TRUE(browser.Type("#filter", "鈴木")) << browser.Error();
    // The count reads as shown / total; only one of the four names contains 鈴木.
    EXPECT_TRUE(WaitFor("return document.getElementById('count').textContent;",
                        [](const std::string& c) { return c == "1 / 4 人"; }));
    EXPECT_EQ(ListText().find("山田太郎"), std::string::npos);
    EXPECT_NE(ListText().find("鈴木一郎"), std::string::npos);
    // Places match too, and full-width letters match their ASCII forms.
    ASSERT_TRUE(browser.Type("#filter", "\uE00C")) << browser.Error();  // Escape clears
    // Only 会議室Ａ contains this text once full-width letters are matched, so the count is again 1 /
    // 4.
    ASSERT_TRUE(browser.Type("#filter", "会議室a")) << browser.Error();
    EXPECT_TRUE(WaitFor("return document.getElementById('count').textContent;",
                        [](const std::string& c) { return c == "1 / 4 人"; }))
        << ListText();
    // Clears the filter so the tree selection below starts from all four people.
    ASSERT_TRUE(browser.Type("#filter", "\uE00C")) << browser.Error();

    // Selecting an organisation lists its members and those below it.
    Script("document.querySelector('.node[data-path=\"営業部\"]').click(); return '';");
    // 営業部 has nobody directly but one person in each of its two sections, and the total also
    // becomes 2, so the total follows the selected organisation.
    EXPECT_EQ(Script("return document.getElementById('count').textContent;"), "2 / 2 人");

    // The node with an empty path is the root; clicking it shows all four again before the place
    // column is sorted.
    Script(
        "document.querySelector('.node[data-path=\"\"]').click();"
        "document.querySelector('th[data-key=place]').click(); return '';");
    const std::string places =
        "return [...document.querySelectorAll('#list tbody td.place')]"
        ".map(td => td.textContent).join('|');";
    // The first click sorts ascending, with the text starting with "<" first.
    EXPECT_EQ(Script(places), "<h1>大見出し</h1>|会議室Ａ|外出|在席");  // Japanese collation
    // A second click on the same header reverses the order.
    Script("document.querySelector('th[data-key=place]').click(); return '';");
    EXPECT_EQ(Script(places), "在席|外出|会議室Ａ|<h1>大見出し</h1>");
}

TEST_F(WebBoardBrowser, NarrowScreenFoldsTheTreeAboveAndWallModeEnlarges) {
    ASSERT_TRUE(browser.SetWindowSize(390, 844)) << browser.Error();
    // At 390×844 the tree pane must end at or above the list pane's top (1 px slack) and be wider
    // than 300 px, so it spans the screen above the list.
    EXPECT_TRUE(
        WaitFor("const t = document.getElementById('treePane').getBoundingClientRect();"
                "const l = document.getElementById('listPane').getBoundingClientRect();"
                "return String(t.bottom <= l.top + 1 && t.width > 300);",
                [](const std::string& v) { return v == "true"; }));
    EXPECT_TRUE(browser.Screenshot(OutputFile("narrow.png"))) << browser.Error();
    // On a narrow screen the toggle hides the tree itself.
    Script("document.getElementById('treeToggle').click(); return '';");
    EXPECT_EQ(Script("return getComputedStyle(document.getElementById('tree')).display;"), "none");

    // Back to a wide window, so wall mode's effect is measured apart from the narrow layout.
    ASSERT_TRUE(browser.SetWindowSize(1200, 800)) << browser.Error();
    const std::string before = Script("return getComputedStyle(document.body).fontSize;");
    Script("document.getElementById('wall').click(); return '';");
    const std::string after = Script("return getComputedStyle(document.body).fontSize;");
    // stod reads the leading number of a size such as "16px" as 16, so wall mode must give more
    // than 24px here.
    EXPECT_GT(std::stod(after), std::stod(before) * 1.5) << before << " -> " << after;
    EXPECT_EQ(Script("return getComputedStyle(document.getElementById('treePane')).display;"),
              "none");
    EXPECT_TRUE(browser.Screenshot(OutputFile("wall.png"))) << browser.Error();
}

}  // namespace
