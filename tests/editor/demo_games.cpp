// The game and drawing demos, each run from the Demos menu and played with
// real input: keys, clicks, swipes, long presses and timer ticks.
#include <cstdlib>

#include <QComboBox>
#include <QDir>
#include <QStandardPaths>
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
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    Click(Button("New Game"));
    EXPECT_EQ(NumberAfter("Score: "), 0);
    EXPECT_EQ(NumberAfter("Moves: "), 0);
    EXPECT_EQ(TilesOn2048Board(canvas), 2);

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
}

// Plays Lucky Pairs to the end, remembering every card it has seen; a missed
// pair must turn back by the timer before the next move.
TEST_F(GameDemo, PairsHidesMissesByTimerCountsMovesAndEnds) {
    ASSERT_TRUE(LoadDemo(1122));
    ASSERT_NE(Run(), nullptr);
    std::vector<QAbstractButton*> cards;
    for (QAbstractButton* button : Controls<QAbstractButton>()) {
        if (button->text() == "?") cards.push_back(button);
    }
    ASSERT_EQ(cards.size(), 16u);

    std::vector<QString> seen(16);
    std::vector<bool> done(16, false);
    int moves = 0, misses = 0;
    const auto turn = [&](size_t card) {
        Click(cards[card]);
        seen[card] = cards[card]->text();
        return seen[card];
    };
    const auto unseen = [&](size_t except) {
        for (size_t card = 0; card < 16; ++card) {
            if (!done[card] && seen[card].isEmpty() && card != except) return card;
        }
        return size_t(16);
    };
    for (size_t first = unseen(16); first < 16; first = unseen(16)) {
        const QString symbol = turn(first);
        size_t second = 16;
        for (size_t card = 0; card < 16; ++card) {
            if (card != first && !done[card] && seen[card] == symbol) second = card;
        }
        if (second == 16) second = unseen(first);
        ASSERT_LT(second, 16u);
        ++moves;
        if (turn(second) == symbol) {
            done[first] = done[second] = true;
            EXPECT_FALSE(cards[first]->isEnabled());
        } else {
            ++misses;
            EXPECT_TRUE(WaitUntil([&] { return cards[first]->text() == "?" && cards[second]->text() == "?"; }))
                << Shown();
        }
        EXPECT_EQ(NumberAfter("Moves: "), moves);
    }
    // Cards seen but not yet matched are left: pair them by memory.
    for (size_t first = 0; first < 16; ++first) {
        if (done[first]) continue;
        for (size_t second = first + 1; second < 16; ++second) {
            if (done[second] || seen[second] != seen[first]) continue;
            turn(first);
            turn(second);
            ++moves;
            done[first] = done[second] = true;
        }
    }
    EXPECT_GT(misses, 0);
    EXPECT_TRUE(HasTextStarting(QString("All pairs found in %1 moves").arg(moves))) << Shown();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
}

// Tetris's board: whether cell (row, column) holds a block, row 0 at the top.
bool TetrisCellFilled(const QImage& board, int row, int column) {
    return board.pixelColor(column * 22 + 11, row * 22 + 11) != QColor("#101820");
}

bool TetrisColumnFilled(CNerlCanvasWnd* canvas, int column) {
    const QImage board = canvas->grab().toImage();
    for (int row = 0; row < 20; ++row) {
        if (TetrisCellFilled(board, row, column)) return true;
    }
    return false;
}

TEST_F(GameDemo, TetrisFallsByTimerMovesByKeysEndsAndRestarts) {
    ASSERT_TRUE(LoadDemo(1123));
    ASSERT_NE(Run(), nullptr);
    CNerlCanvasWnd* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    // The timer takes the new piece down out of the two rows it started in.
    EXPECT_TRUE(WaitUntil([&] {
        const QImage board = canvas->grab().toImage();
        for (int row = 0; row < 2; ++row) {
            for (int column = 3; column < 7; ++column) {
                if (TetrisCellFilled(board, row, column)) return false;
            }
        }
        return true;
    }));
    EXPECT_FALSE(TetrisColumnFilled(canvas, 0));
    for (int i = 0; i < 6; ++i) PressKey(Qt::Key_Left);
    PressKey(Qt::Key_Space);
    EXPECT_TRUE(TetrisColumnFilled(canvas, 0));
    EXPECT_GT(NumberAfter("Score: "), 0) << Shown();
    for (int i = 0; i < 6; ++i) PressKey(Qt::Key_Right);
    PressKey(Qt::Key_Space);
    EXPECT_TRUE(TetrisColumnFilled(canvas, 9));

    for (int i = 0; i < 100 && !HasTextStarting("Game over"); ++i) PressKey(Qt::Key_Space);
    EXPECT_TRUE(HasTextStarting("Game over")) << Shown();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    Click(Button("Restart"));
    EXPECT_EQ(NumberAfter("Score: "), 0);
    EXPECT_FALSE(HasTextStarting("Game over"));
    EXPECT_FALSE(TetrisColumnFilled(canvas, 0));
    EXPECT_FALSE(TetrisColumnFilled(canvas, 9));

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
}

// Colours near enough to the one drawn (anti-aliasing blends the edges).
bool Near(QColor seen, QColor drawn) {
    return std::abs(seen.red() - drawn.red()) < 40 && std::abs(seen.green() - drawn.green()) < 40 &&
           std::abs(seen.blue() - drawn.blue()) < 40;
}

TEST_F(GameDemo, LongPressMarksHoldsAndTrailsDragsAndLogsThem) {
    ASSERT_TRUE(LoadDemo(1140));
    ASSERT_NE(Run(), nullptr);
    CNerlCanvasWnd* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    const QColor red("#e53935"), green("#43a047");
    EXPECT_FALSE(Near(Pixel(canvas, QPoint(107, 100)), red));

    LongPress(canvas, QPoint(100, 100));
    EXPECT_TRUE(
        WaitUntil([&] { return Near(Pixel(canvas, QPoint(107, 100)), red); }));  // the dot, beside the release mark
    EXPECT_TRUE(Near(Pixel(canvas, QPoint(100 + 29, 100)), red));                // the ring
    EXPECT_EQ(NumberAfter("Presses: "), 1) << Shown();

    Drag(canvas, {QPoint(40, 200), QPoint(100, 200), QPoint(160, 200), QPoint(220, 200)});
    EXPECT_TRUE(Near(Pixel(canvas, QPoint(130, 200)), green));
    const QStringList texts = Texts();
    const QString log = texts.filter("Long press at").value(0);
    // Newest first; canvas points from its bottom left (300 pixels high).
    EXPECT_TRUE(log.startsWith("Swipe right\nUp at (220, 100)")) << log.toStdString();
    EXPECT_TRUE(log.contains("Long press at (100, 200)")) << log.toStdString();
    EXPECT_TRUE(HasTextStarting("Presses: 2   Long presses: 1   Swipes: 1")) << Shown();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
}

// Sketch saves into a Pictures folder that the test points at a temporary folder.
TEST_F(GameDemo, SketchDrawsInTheChosenColourSavesToPhotosAndReopens) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    struct RestoreConfig {
        QByteArray old = qgetenv("XDG_CONFIG_HOME");
        ~RestoreConfig() { old.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", old); }
    } restoreConfig;
    const QString pictures = home.filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(home.filePath("config")));
    {
        QFile dirs(home.filePath("config/user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write(QString("XDG_PICTURES_DIR=\"%1\"\n").arg(pictures).toUtf8());
    }
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), pictures);
    ASSERT_TRUE(LoadDemo(1141));
    const QString sketch = FileBesideScript("sketch.png");
    QFile::remove(sketch);
    ASSERT_NE(Run(), nullptr);
    CNerlCanvasWnd* canvas = Canvas();
    ASSERT_NE(canvas, nullptr);
    const QColor red("#e53935");
    const QPoint middle(170, 200);
    EXPECT_EQ(Pixel(canvas, middle), QColor(Qt::white));

    Click(Button("Red"));
    Drag(canvas, {QPoint(60, 200), QPoint(120, 200), QPoint(220, 200), QPoint(280, 200)});
    EXPECT_TRUE(Near(Pixel(canvas, middle), red));

    // A marker stroke that turns a corner: the outer corner is painted too.
    QComboBox* pen = Controls<QComboBox>().at(0);
    QTest::keyClick(pen, Qt::Key_Down);  // Medium -> Thick
    QTest::keyClick(pen, Qt::Key_Down);  // -> Marker (20 px)
    Settle();
    EXPECT_TRUE(HasTextStarting("Pen: Marker (20 px).")) << Shown();
    Drag(canvas, {QPoint(60, 320), QPoint(160, 320), QPoint(160, 250)});
    EXPECT_TRUE(Near(Pixel(canvas, QPoint(110, 320)), red));
    EXPECT_TRUE(Near(Pixel(canvas, QPoint(160, 280)), red));
    EXPECT_TRUE(Near(Pixel(canvas, QPoint(166, 326)), red));
    Click(Button("Clear"));
    Drag(canvas, {QPoint(60, 200), QPoint(120, 200), QPoint(220, 200), QPoint(280, 200)});

    Click(Button("Save"));
    EXPECT_TRUE(HasTextStarting("Saved to Photos")) << Shown();
    EXPECT_TRUE(QFile::exists(sketch));
    const QStringList saved = QDir(pictures + "/NerlRun").entryList({"*.png"}, QDir::Files);
    EXPECT_EQ(saved.size(), 1) << saved.join(",").toStdString();

    Click(Button("Clear"));
    EXPECT_EQ(Pixel(canvas, middle), QColor(Qt::white));
    Click(Button("Reopen"));
    EXPECT_TRUE(HasTextStarting("Reopened")) << Shown();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    EXPECT_TRUE(Near(Pixel(canvas, middle), red));

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
    QFile::remove(sketch);
}

QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Level 1 of Sokoban: one box, left of the player, one push from its spot.
TEST_F(GameDemo, PushboxPushesByButtonAndKeyUndoesSavesAndLoadsWithItsMoves) {
    ASSERT_TRUE(LoadDemo(1121));
    const QString saved = FileBesideScript("pushbox_save.txt");
    QFile::remove(saved);
    ASSERT_NE(Run(), nullptr);
    CNerlCanvasWnd* board = Canvas();
    ASSERT_NE(board, nullptr);
    // Cells are 48 pixels, the board of 7 x 5 cells is centred: (2, 50) is its top left.
    const QPoint spot(2 + 2 * 48 + 24, 50 + 2 * 48 + 24), boxStart(spot.x() + 48, spot.y());
    const QColor box("#ffb300"), boxOnSpot("#43a047");
    EXPECT_TRUE(Near(Pixel(board, boxStart), box));
    EXPECT_FALSE(Near(Pixel(board, spot), boxOnSpot));

    Click(Button("Left"));
    EXPECT_TRUE(Near(Pixel(board, spot), boxOnSpot));
    EXPECT_TRUE(Texts().contains("Level 1 solved in 1 move! Press Next.")) << Shown();
    Click(Button("Undo"));
    EXPECT_TRUE(Near(Pixel(board, boxStart), box));
    EXPECT_FALSE(Near(Pixel(board, spot), boxOnSpot));

    Click(Button("Save"));
    EXPECT_EQ(ReadText(saved), "level 1\nmoves 0\n#######\n#     #\n# .$@ #\n#     #\n#######\n");
    // A walk right, saved with its move; then the box is pushed home.
    PressKey(Qt::Key_Right);
    Click(Button("Save"));
    EXPECT_EQ(ReadText(saved), "level 1\nmoves 1 r\n#######\n#     #\n# .$ @#\n#     #\n#######\n");
    PressKey(Qt::Key_Left);
    PressKey(Qt::Key_Left);
    EXPECT_TRUE(Near(Pixel(board, spot), boxOnSpot));
    Click(Button("Load"));
    EXPECT_TRUE(Near(Pixel(board, boxStart), box));
    EXPECT_TRUE(HasTextStarting("Level 1 of 3   Moves: 1")) << Shown();
    // The loaded move can be taken back, and then there is none.
    Click(Button("Undo"));
    EXPECT_TRUE(Texts().contains("Move taken back.")) << Shown();
    EXPECT_TRUE(HasTextStarting("Level 1 of 3   Moves: 0")) << Shown();
    Click(Button("Undo"));
    EXPECT_TRUE(Texts().contains("Nothing to undo.")) << Shown();
    Click(Button("Left"));
    EXPECT_TRUE(Near(Pixel(board, spot), boxOnSpot));

    // A saved board that its moves do not lead to is refused.
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("level 1\nmoves 1 l\n#######\n#     #\n# .$ @#\n#     #\n#######\n");
    file.close();
    Click(Button("Load"));
    EXPECT_TRUE(Texts().contains("The moves in pushbox_save.txt do not lead to its board.")) << Shown();
    EXPECT_EQ(CutTexts(), std::vector<std::string>());
    EXPECT_TRUE(Near(Pixel(board, spot), boxOnSpot));

    const QString pane = Stop();
    EXPECT_TRUE(NoErrorText(pane)) << pane.toStdString();
    QFile::remove(saved);
}

}  // namespace
