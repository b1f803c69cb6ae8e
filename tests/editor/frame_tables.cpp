// The frame's pure tables: layout, gutter text, command state, captions.
#include <gtest/gtest.h>

#include <vector>

#include "host/commands.h"
#include "host/frame_layout.h"
#include "host/line_numbers.h"

namespace {

TEST(FrameLayout, DefaultSplitAt1000x700) {
    const FrameLayout layout = ComputeFrameLayout(1000, 700, -1);
    // Rects read as left, top, right, bottom: the editor's 54 to 429 is the 375-pixel
    // editorHeight, and the output's 437 to 688 leaves a 12-pixel margin above 700.
    EXPECT_EQ(layout.editorHeight, 375);
    EXPECT_EQ(layout.toolbar, (LayoutRect{12, 12, 988, 42}));
    EXPECT_EQ(layout.gutter, (LayoutRect{12, 54, 68, 429}));
    EXPECT_EQ(layout.editor, (LayoutRect{68, 54, 988, 429}));
    EXPECT_EQ(layout.splitter, (LayoutRect{12, 429, 988, 437}));
    // The splitter is the 8-pixel band from 429 to 437 between the editor and the output.
    EXPECT_EQ(layout.output, (LayoutRect{12, 437, 988, 688}));
}

TEST(FrameLayout, ShortWindowGivesEverythingToTheEditor) {
    const FrameLayout layout = ComputeFrameLayout(1000, 200, -1);
    // At height 200 the editor gets 200 - 54 - 8 - 12 = 126, which leaves the output 0 high,
    // starting at the editor top 54 plus 8 plus 126.
    EXPECT_EQ(layout.editorHeight, 126);
    EXPECT_EQ(layout.output.Height(), 0);
    EXPECT_EQ(layout.output.top, 62 + 126);
}

TEST(FrameLayout, DraggingIsClampedBetweenEditorMinimumAndOutputReserve) {
    struct Case {
        int cursorY;
        int editorHeight;
        int outputHeight;
    };
    // At height 700 the editor and the output always share 626 pixels: a drag near the top clamps
    // the editor to 180 (180 + 446), and one far below clamps the output to 100 (526 + 100).
    for (const Case& c : std::vector<Case>{{0, 180, 446}, {100, 180, 446}, {300, 242, 384}, {5000, 526, 100}}) {
        const FrameLayout layout = ComputeFrameLayout(1000, 700, SplitForDragAt(c.cursorY));
        EXPECT_EQ(layout.editorHeight, c.editorHeight) << "cursor y " << c.cursorY;
        EXPECT_EQ(layout.output.Height(), c.outputHeight) << "cursor y " << c.cursorY;
    }
}

TEST(FrameLayout, TinyClientKeepsSaneRectangles) {
    // A zero-size client with a split of 50 still gives non-negative rects: an 8-high splitter, an
    // empty output and a zero-high editor.
    const FrameLayout layout = ComputeFrameLayout(0, 0, 50);
    EXPECT_EQ(layout.editorHeight, 0);
    EXPECT_EQ(layout.toolbar.Width(), 10);
    EXPECT_TRUE(layout.splitter.Height() == 8 && layout.output.IsEmpty());
}

TEST(GutterText, OneNumberPerLineEachWithCrLf) {
    // Each element is one line's row count; twelve lines of one row each give numbers 1 to 12,
    // each ended by CRLF.
    const std::vector<int> twelve(12, 1);
    EXPECT_EQ(BuildGutterText(twelve), "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11\r\n12\r\n");
    EXPECT_EQ(BuildGutterText(std::vector<int>{1}), "1\r\n");
}

TEST(GutterText, WrappedLinesGetEmptyRowsSoNumbersStayBesideTheirLines) {
    EXPECT_EQ(BuildGutterText(std::vector<int>{1, 3, 1}), "1\r\n2\r\n\r\n\r\n3\r\n");
}

TEST(CommandState, GreyingDuringAndOutsideARun) {
    const std::vector<int> greyedWhileRunning = {command::New,
                                                 command::Open,
                                                 command::ScriptMarket,
                                                 command::SaveAs,
                                                 command::Find,
                                                 command::Replace,
                                                 command::Run,
                                                 1100,
                                                 1104,
                                                 1123,
                                                 1144,
                                                 1163};
    for (int id : greyedWhileRunning) {
        // IsCommandEnabled takes the id, whether a run is active and whether Save is available;
        // these ids are disabled only while running.
        EXPECT_FALSE(IsCommandEnabled(id, true, false)) << id;
        EXPECT_TRUE(IsCommandEnabled(id, false, false)) << id;
    }
    // Every id in the range from VisitWebsite to GetSourceCode stays enabled whether or not a run
    // is active.
    for (int id = command::VisitWebsite; id <= command::GetSourceCode; ++id) {
        EXPECT_TRUE(IsCommandEnabled(id, true, false)) << id;
        EXPECT_TRUE(IsCommandEnabled(id, false, false)) << id;
    }
    EXPECT_TRUE(IsCommandEnabled(command::Stop, true, false));
    // Stop is disabled when idle even when Save is available, so the third argument does not
    // enable it.
    EXPECT_FALSE(IsCommandEnabled(command::Stop, false, true));
}

TEST(CommandState, SaveNeedsAPathOrChangesAndNoRun) {
    struct Case {
        bool running, hasPath, modified, available;
    };
    // Save is available only when no run is active and the document has a path or changes; a new,
    // unchanged draft has nothing to save.
    for (const Case& c : std::vector<Case>{{false, false, false, false},
                                           {false, true, false, true},
                                           {false, false, true, true},
                                           {false, true, true, true},
                                           {true, true, true, false}}) {
        const bool available = IsSaveAvailable(c.running, c.hasPath, c.modified);
        EXPECT_EQ(available, c.available) << c.running << c.hasPath << c.modified;
        // The frame's Save command follows IsSaveAvailable, which is passed in as the third
        // argument.
        EXPECT_EQ(IsCommandEnabled(command::Save, c.running, available), c.available);
    }
}

TEST(WindowCaption, NameAndModifiedMark) {
    EXPECT_EQ(WindowCaption("Starter", false), "Nerl Script Runner - Starter");
    EXPECT_EQ(WindowCaption("Starter", true), "Nerl Script Runner - Starter *");
    // An empty name shows as Untitled, and a modified document gets " *" after its name.
    EXPECT_EQ(WindowCaption("", false), "Nerl Script Runner - Untitled");
    EXPECT_EQ(WindowCaption("a.ne", true), "Nerl Script Runner - a.ne *");
}

TEST(Toolbar, TooltipsForDrawnImagesOnly) {
    EXPECT_EQ(ToolbarTooltip(command::ScriptMarket), "Script Market");
    EXPECT_EQ(ToolbarTooltip(command::Stop), "Stop");
    // The result tests as false, and so holds no tooltip, for SaveAs and for an id that is no
    // command.
    EXPECT_FALSE(ToolbarTooltip(command::SaveAs));
    EXPECT_FALSE(ToolbarTooltip(4711));
}

TEST(Menus, BarAndDemoPopupsInOrder) {
    std::vector<std::string_view> titles;
    for (const MenuSpec& menu : MenuBarMenus()) {
        titles.push_back(menu.title);
    }
    // The menu bar titles carry '&' before their access-key letters, in the order they appear.
    EXPECT_EQ(titles, (std::vector<std::string_view>{"&File", "&Edit", "&Demos", "&Run", "&Help"}));
    std::vector<int> demoIds;
    for (const MenuSpec& menu : DemoMenus()) {
        for (const MenuItemSpec& item : menu.items) {
            demoIds.push_back(item.id);
        }
    }
    // The demo ids are collected across all the demo popups in item order, and the list has gaps
    // between its runs of ids.
    EXPECT_EQ(demoIds, (std::vector<int>{1100, 1101, 1102, 1103, 1104, 1120, 1121, 1122, 1123, 1140, 1141, 1143, 1144,
                                         1160, 1161}));
}

}  // namespace
