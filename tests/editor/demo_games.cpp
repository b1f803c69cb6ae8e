// The game and drawing demos, each run from the Demos menu and played with
// real input: keys, clicks, swipes, long presses and timer ticks.
#include <QDir>
#include <QTemporaryDir>

#include "demo_harness.h"

namespace {

class GameDemo : public DemoHarness {
protected:
    // The number after prefix in the first window text that starts with it, or -1.
    static int NumberAfter(const QString& prefix) {
        for (const QString& text : Texts()) {
            if (text.startsWith(prefix)) return text.mid(prefix.size()).section(' ', 0, 0).toInt();
        }
        return -1;
    }
    static bool HasTextStarting(const QString& prefix) {
        for (const QString& text : Texts()) {
            if (text.startsWith(prefix)) return true;
        }
        return false;
    }
    static std::string Shown() { return Texts().join(" | ").toStdString(); }
};

// 2048's tiles, by the colour at a corner of each of its 4 x 4 cells.
int TilesOn2048Board(CNerlCanvasWnd* canvas) {
    const QImage image = canvas->grab().toImage();
    int tiles = 0;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            if (image.pixelColor(8 + column * 78 + 10, 8 + row * 78 + 10) != QColor("#cdc1b4")) ++tiles;
        }
    }
    return tiles;
}

TEST_F(GameDemo, Game2048MovesBySwipesAndKeysScoresAndStartsOver) {
    ASSERT_TRUE(LoadDemo(1120));
    ASSERT_NE(Run(), nullptr);
    CNerlCanvasWnd* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(TilesOn2048Board(canvas), 2);
    EXPECT_EQ(NumberAfter("Score: "), 0);

    // Two tiles on an empty board: a left and a right swipe cannot both leave it as it is.
    Swipe(canvas, QPoint(250, 160), QPoint(60, 160));
    Swipe(canvas, QPoint(60, 160), QPoint(250, 160));
    EXPECT_GE(NumberAfter("Moves: "), 1) << Shown();

    // Arrow keys until two tiles merge, whatever tiles came up.
    const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Down, Qt::Key_Right, Qt::Key_Up};
    for (int i = 0; i < 400 && NumberAfter("Score: ") <= 0 && !HasTextStarting("No moves left"); ++i) {
        PressKey(keys[i % 4]);
    }
    EXPECT_GT(NumberAfter("Score: "), 0) << Shown();
    EXPECT_GT(TilesOn2048Board(canvas), 0);

    Click(Button("New Game"));
    EXPECT_EQ(NumberAfter("Score: "), 0);
    EXPECT_EQ(NumberAfter("Moves: "), 0);
    EXPECT_EQ(TilesOn2048Board(canvas), 2);

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
}

}  // namespace
