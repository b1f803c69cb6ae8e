// Canvases: drawing objects, painting, images and PNG files.
#include <filesystem>
#include <fstream>
#include <string>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <QImage>
#include <QMouseEvent>

#include "gui/coordinates.h"
#include "gui/gui_canvas.h"
#include "gui_controls_support.h"
#include "host/runner.h"
#include "bridge/ui_thread.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a ScriptWindowTest window, a scratch folder and a 200 by 200 canvas with a white
// background, placed at (0, 100) in the window's bottom-left coordinates.
class CanvasTest : public ScriptWindowTest {
protected:
    void SetUp() override {
        ScriptWindowTest::SetUp();
        // The process id in the folder name keeps concurrent runs of the binary from writing into
        // each other's PNG files.
        folder = fs::temp_directory_path() / ("nerl_canvas_test_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        canvas = MakeCanvas(Rect(0, 100, 200, 200), "#ffffff");
    }
    void TearDown() override {
        // The base teardown runs first, and remove_all takes an error_code so a folder that cannot
        // be deleted does not throw out of teardown.
        ScriptWindowTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    Value MakeCanvas(Value rect, const char* backColour) {
        return Create("CreateCanvas", {{"rect", rect}, {"backcolor", Value(backColour)}});
    }
    // The caller's keys go in first, and then "type" and "canvas" are forced with
    // insert_or_assign, so a caller cannot redirect the request. Dispatching writes the keys it
    // read back into the same dictionary, so the request is returned for tests to inspect with
    // HasKey. Every draw is expected to answer INT 0.
    Value Draw(const Value& target, std::initializer_list<std::pair<const char*, Value>> keys) {
        Value request = Request(keys);
        request.dict()->pairs.insert_or_assign(Value("type"), Value("DrawObject"));
        request.dict()->pairs.insert_or_assign(Value("canvas"), target);
        EXPECT_EQ(Dispatch(request).integer(), 0);
        return request;
    }
    // The item list is copied while the registry lock is held, so callers can read it after the
    // guard is released. An id with no record gives an empty list instead of failing.
    std::vector<DrawItem> Items(const Value& target) {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto record = CanvasRegistry.find(IdOf(target));
        return record == CanvasRegistry.end() ? std::vector<DrawItem>{} : record->second->items;
    }
    // Files always go into the fixture's folder. The answer is a Handle when the PNG was written
    // and Undefined otherwise, as the tests below check.
    Value Save(const Value& target, const std::string& name) {
        return Dispatch(
            Request({{"type", Value("SaveImage")}, {"canvas", target}, {"filename", Value((folder / name).string())}}));
    }
    // A missing or unreadable file gives a null QImage, whose size then fails the size checks.
    QImage Saved(const std::string& name) { return QImage(QString::fromStdString((folder / name).string())); }
    // Host error text is shared between threads, so it is read only under HostTextLock.
    static std::string HostError() {
        std::lock_guard guard(HostTextLock);
        return HostErrorText;
    }

    fs::path folder;
    Value canvas;
};

// Y is flipped with the height the canvas has when the object is drawn. On the 200-high canvas, a
// rect at y 0 with height 50 gets top 200 - 0 - 50 = 150. On the 300-high canvas it gets 300 - 0 -
// 50 = 250.
TEST_F(CanvasTest, ObjectsAreConvertedWithTheCanvasHeightOfTheMoment) {
    Draw(canvas, {{"object", Value("rect")}, {"rect", Rect(0, 0, 100, 50)}});
    const Value taller = MakeCanvas(Rect(0, 0, 200, 300), "");
    Draw(taller, {{"object", Value("rect")}, {"rect", Rect(0, 0, 100, 50)}});
    // A single item on the first canvas shows the second Draw reached only the taller canvas.
    ASSERT_EQ(Items(canvas).size(), 1u);
    EXPECT_EQ(Items(canvas)[0].rect, QRectF(0, 150, 100, 50));
    EXPECT_EQ(Items(taller)[0].rect, QRectF(0, 250, 100, 50));
    // The canvas sits 100 above the bottom of the 300-high client area.
    EXPECT_EQ(Ints(Dispatch(Request({{"type", Value("GetCanvas")}, {"canvas", canvas}}))),
              (std::vector<int64_t>{0, 100, 200, 200}));
}

// When two keys name the same thing, the later one is used: "point1" over "point" and "color_line"
// over "color".
TEST_F(CanvasTest, LaterKeysWinAndDefaultsStay) {
    const Value request = Draw(canvas, {{"object", Value("line")},
                                        {"point", Array({MakeIntValue(1), MakeIntValue(1)})},
                                        {"point1", Array({MakeIntValue(5), MakeIntValue(5)})},
                                        {"color", Value("#111111")},
                                        {"color_line", Value("#222222")}});
    // Dispatch adds the default "width" to the request but not "fill", which a line does not read.
    EXPECT_TRUE(HasKey(request, "width"));
    EXPECT_FALSE(HasKey(request, "fill"));
    Draw(canvas, {{"object", Value("oval")}, {"width", MakeIntValue(0)}});
    Draw(canvas, {{"object", Value("oval")}, {"width", MakeIntValue(-3)}, {"size", MakeFloatValue(20.7)}});
    const std::vector<DrawItem> items = Items(canvas);
    ASSERT_EQ(items.size(), 3u);
    // Point (5, 5) on the 200-high canvas becomes (5, 195).
    EXPECT_EQ(items[0].point1, QPointF(5, 195));
    EXPECT_EQ(items[0].lineColour, "#222222");
    EXPECT_EQ(items[0].fillColour, "#000000");
    // Widths of 0 and -3 and the default all end as 1.0, so no width below one is stored.
    for (const DrawItem& item : items) EXPECT_EQ(item.width, 1.0);
    // Without "size" an item gets 12 and the Arial font. A size of 20.7 becomes 20, so fractions
    // are cut, not rounded.
    EXPECT_EQ(items[1].size, 12);
    EXPECT_EQ(items[1].font, "Arial");
    EXPECT_EQ(items[2].size, 20);

    // "clear" with "object" only clears.
    const Value clearing = Draw(canvas, {{"clear", Value()}, {"object", Value("rect")}});
    // After "clear" the list is empty and the request lacks "width", which shows the object keys
    // were never read.
    EXPECT_TRUE(Items(canvas).empty());
    EXPECT_FALSE(HasKey(clearing, "width"));
}

// 88888888 names no registered canvas or window. Each operation still answers: DrawObject gives 0,
// SetCanvas gives an INT, and GetCanvas, SaveImage and CreateCanvas give Undefined.
TEST_F(CanvasTest, MissingCanvasesDoNothing) {
    const Value nothing = MakePointerValue(int64_t{88888888});
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("DrawObject")}, {"canvas", nothing}, {"object", Value("rect")}})).integer(),
        0);
    EXPECT_EQ(Dispatch(Request({{"type", Value("SetCanvas")}, {"canvas", nothing}})).type, ValueType::Int);
    EXPECT_EQ(Dispatch(Request({{"type", Value("GetCanvas")}, {"canvas", nothing}})).type, ValueType::Undefined);
    EXPECT_EQ(Save(nothing, "none.png").type, ValueType::Undefined);
    EXPECT_EQ(Dispatch(Request({{"type", Value("CreateCanvas")}, {"window", nothing}})).type, ValueType::Undefined);
}

TEST_F(CanvasTest, OutlinesFillsAndColours) {
    // Equal colour texts: no outline. Different texts: the outline lies inside the bounds.
    Draw(canvas, {{"object", Value("rect")},
                  {"rect", Rect(10, 10, 40, 40)},
                  {"fill", MakeIntValue(1)},
                  {"color_fill", Value("#ff0000")},
                  {"color", Value("#ff0000")},
                  {"width", MakeIntValue(4)}});
    // This rect has a blue outline of width 4 over a red fill. Pixel (101, 151) is one pixel in
    // from its corner at (100, 150), so it shows the outline.
    Draw(canvas, {{"object", Value("rect")},
                  {"rect", Rect(100, 10, 40, 40)},
                  {"fill", MakeIntValue(1)},
                  {"color_fill", Value("#ff0000")},
                  {"color", Value("#0000FF")},
                  {"width", MakeIntValue(4)}});
    // A line at y 100 on a 200-high canvas lands on image row 200 - 100 = 100.
    Draw(canvas, {{"object", Value("line")},
                  {"point1", Array({MakeIntValue(0), MakeIntValue(100)})},
                  {"point2", Array({MakeIntValue(200), MakeIntValue(100)})},
                  {"color", Value("bogus")},
                  {"width", MakeIntValue(3)}});
    ASSERT_EQ(Save(canvas, "shapes.png").type, ValueType::Handle);
    const QImage image = Saved("shapes.png");
    ASSERT_EQ(image.size(), QSize(200, 200));
    // Top-left origin: the rects span y 150..190.
    EXPECT_EQ(image.pixel(11, 151), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(101, 151), qRgb(0, 0, 255));
    // (120, 170) is the centre of the second rect, where the fill shows through the outline.
    EXPECT_EQ(image.pixel(120, 170), qRgb(255, 0, 0));
    // (5, 5) lies outside both rects and the line, so it keeps the white background.
    EXPECT_EQ(image.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(60, 100), qRgb(0, 0, 0));  // a malformed colour is black
}

// The rect covers the whole canvas, so corner pixel (1, 1) shows whether rounding was applied. It
// is green in the PNG and the white background on the grabbed widget, while the centre is green.
TEST_F(CanvasTest, RoundedRectsAreRoundOnScreenAndSquareInThePng) {
    Draw(canvas, {{"object", Value("rect")},
                  {"rect", Rect(0, 0, 200, 200)},
                  {"fill", MakeIntValue(1)},
                  {"color_fill", Value("#00ff00")},
                  {"color", Value("#00ff00")},
                  {"round", MakeIntValue(1)},
                  {"x_radius", MakeIntValue(40)},
                  {"y_radius", MakeIntValue(40)}});
    ASSERT_EQ(Save(canvas, "round.png").type, ValueType::Handle);
    EXPECT_EQ(Saved("round.png").pixel(1, 1), qRgb(0, 255, 0));

    QWidget* widget = Widget(canvas);
    ASSERT_NE(widget, nullptr);
    const QImage screen = widget->grab().toImage();
    EXPECT_EQ(screen.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(screen.pixel(100, 100), qRgb(0, 255, 0));
}

TEST_F(CanvasTest, TextBoxesSitOnTheirAnchor) {
    DrawItem item;
    item.text = "Hello";
    // With a canvas height of 100, the point (10, 10) becomes (10, 90).
    item.point1 = PointFromValue(Array({MakeIntValue(10), MakeIntValue(10)}), 100);
    QFont font("Arial");
    font.setPixelSize(12);
    // Without align, the text box starts at the anchor's x and ends at its y, so the text sits
    // above the anchor. With align, the box is centred on the anchor.
    const QRectF below = LayoutTextRect(item, font);
    EXPECT_DOUBLE_EQ(below.left(), 10);
    EXPECT_DOUBLE_EQ(below.bottom(), 90);
    EXPECT_GT(below.width(), 0);
    item.align = true;
    EXPECT_EQ(LayoutTextRect(item, font).center(), QPointF(10, 90));

    // Text anchored at y 100 on the 200-high canvas sits on image row 100, so its glyphs fall in
    // rows 60 to 99, which are counted below.
    Draw(canvas, {{"object", Value("text")},
                  {"text", Value("WWWW")},
                  {"point", Array({MakeIntValue(20), MakeIntValue(100)})},
                  {"size", MakeIntValue(30)},
                  {"color", Value("#0000ff")}});
    ASSERT_EQ(Save(canvas, "text.png").type, ValueType::Handle);
    const QImage image = Saved("text.png");
    int blue = 0;
    // Counting strongly blue pixels rather than exact colours tolerates anti-aliased glyph edges.
    // More than 20 of them means glyphs were drawn.
    for (int y = 60; y < 100; ++y)
        for (int x = 20; x < 120; ++x)
            if (qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 100) ++blue;
    EXPECT_GT(blue, 20);
}

// A family the system does not know draws nothing; aliases it resolves
// (Arial) and installed families draw.
TEST_F(CanvasTest, TextInAnUnknownFontFamilyIsNotDrawn) {
    // An empty family is expected to draw nothing, just like an unknown one.
    const struct {
        const char* family;
        bool drawn;
    } cases[] = {{"NoSuchFontFamilyAnywhere", false}, {"Arial", true}, {"DejaVu Sans", true}, {"", false}};
    for (const auto& c : cases) {
        // Each case gets a fresh canvas and overwrites the same file name, so one case's text
        // cannot enter the next case's count.
        const Value target = MakeCanvas(Rect(0, 0, 200, 100), "#ffffff");
        Draw(target, {{"object", Value("text")},
                      {"text", Value("WWWW")},
                      {"point", Array({MakeIntValue(10), MakeIntValue(50)})},
                      {"size", MakeIntValue(30)},
                      {"color", Value("#0000ff")},
                      {"font", Value(c.family)}});
        ASSERT_EQ(Save(target, "font.png").type, ValueType::Handle) << c.family;
        const QImage image = Saved("font.png");
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qBlue(image.pixel(x, y)) > 200 && qRed(image.pixel(x, y)) < 100) ++blue;
        EXPECT_EQ(blue > 20, c.drawn) << c.family << ": " << blue;
    }
}

// A handle answered by SaveImage works as an "image" value, just like one from OpenImage.
TEST_F(CanvasTest, ImagesOpenSaveDrawAndClose) {
    Draw(canvas, {{"object", Value("rect")},
                  {"rect", Rect(0, 0, 200, 200)},
                  {"fill", MakeIntValue(1)},
                  {"color_fill", Value("#336699")},
                  {"color", Value("#336699")}});
    const Value saved = Save(canvas, "source.png");
    ASSERT_EQ(saved.type, ValueType::Handle);

    const Value other = MakeCanvas(Rect(200, 0, 100, 100), "#ffffff");
    // On the 100-high canvas, rect (0, 0, 50, 50) covers image rows 50 to 99 and columns 0 to 49,
    // hence pixel (25, 75). Rect (50, 50, 50, 50) covers rows 0 to 49 and columns 50 to 99, hence
    // (75, 25).
    Draw(other, {{"object", Value("image")}, {"image", saved}, {"rect", Rect(0, 0, 50, 50)}});
    const Value opened =
        Dispatch(Request({{"type", Value("OpenImage")}, {"filename", Value((folder / "source.png").string())}}));
    ASSERT_EQ(opened.type, ValueType::Handle);
    Draw(other, {{"object", Value("image")}, {"image", opened}, {"rect", Rect(50, 50, 50, 50)}});
    ASSERT_EQ(Save(other, "copy.png").type, ValueType::Handle);
    EXPECT_EQ(Saved("copy.png").pixel(25, 75), qRgb(0x33, 0x66, 0x99));
    EXPECT_EQ(Saved("copy.png").pixel(75, 25), qRgb(0x33, 0x66, 0x99));

    // A closed image leaves its object in place, drawing nothing.
    EXPECT_EQ(Dispatch(Request({{"type", Value("CloseImage")}, {"image", saved}})).integer(), 0);
    // Closing the same handle twice still answers 0.
    EXPECT_EQ(Dispatch(Request({{"type", Value("CloseImage")}, {"image", saved}})).integer(), 0);
    ASSERT_EQ(Save(other, "closed.png").type, ValueType::Handle);
    // Only the object using the closed handle turns to background. The one using the OpenImage
    // handle still draws.
    EXPECT_EQ(Saved("closed.png").pixel(25, 75), qRgb(255, 255, 255));
    EXPECT_EQ(Saved("closed.png").pixel(75, 25), qRgb(0x33, 0x66, 0x99));
}

// Painting and encoding a saved image hold neither the registries nor the
// interpreter: another thread's GUI call is answered meanwhile.
TEST_F(CanvasTest, ASavesPaintingHoldsNoOtherThreadsGuiCall) {
    using Clock = std::chrono::steady_clock;
    // Sixty filled ovals on a 1600 by 1200 canvas make painting and encoding slow enough to
    // measure the other thread against.
    const Value big = MakeCanvas(Rect(0, 0, 1600, 1200), "#ffffff");
    for (int i = 0; i < 60; ++i) {
        Draw(big, {{"object", Value("oval")},
                   {"rect", Rect(i, 0, 1500, 1100)},
                   {"fill", MakeIntValue(1)},
                   {"color_fill", Value("#336699")},
                   {"width", MakeIntValue(3)}});
    }
    std::atomic<bool> saving{true};
    Clock::duration longest{};
    // The helper thread repeatedly takes the interpreter and makes a GUI call on id 1, recording
    // the longest wait. A 1 ms sleep between calls keeps it from spinning.
    std::thread other([&] {
        while (saving) {
            const Clock::time_point asked = Clock::now();
            {
                HoldInterpreter hold;
                Dispatch(Request({{"type", Value("CloseImage")}, {"image", MakePointerValue(int64_t{1})}}));
            }
            // longest is written only by this thread and read only after join, and join orders the
            // two accesses.
            longest = std::max(longest, Clock::now() - asked);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const Clock::time_point started = Clock::now();
    Value saved;
    {
        HoldInterpreter hold;
        saved = Save(big, "big.png");
    }
    const Clock::duration saveTime = Clock::now() - started;
    saving = false;
    other.join();
    EXPECT_EQ(saved.type, ValueType::Handle);
    // (800, 600) lies inside every oval, so it shows the fill colour.
    EXPECT_EQ(Saved("big.png").pixel(800, 600), qRgb(0x33, 0x66, 0x99));
    // If the save kept the interpreter or the registries for its whole run, one helper call would
    // wait nearly that long. A quarter of the save time is the bound.
    EXPECT_LT(longest, saveTime / 4) << "the save took "
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()
                                     << " ms";
}

// A missing file and a file whose bytes are not an image both produce the same message naming the
// full path.
TEST_F(CanvasTest, FileFailuresNameTheFile) {
    const std::string missing = (folder / "missing.png").string();
    EXPECT_EQ(Dispatch(Request({{"type", Value("OpenImage")}, {"filename", Value(missing)}})).type,
              ValueType::Undefined);
    EXPECT_EQ(HostError(), "Unable to open image file on Linux: " + missing);
    std::ofstream(folder / "junk.png") << "not an image";
    Dispatch(Request({{"type", Value("OpenImage")}, {"filename", Value((folder / "junk.png").string())}}));
    EXPECT_EQ(HostError(), "Unable to open image file on Linux: " + (folder / "junk.png").string());

    const std::string unwritable = (folder / "no_such_folder" / "x.png").string();
    // A failed save still moves the object id counter, by exactly one.
    const GuiObjectId before = NextGuiObjectId.load();
    EXPECT_EQ(
        Dispatch(Request({{"type", Value("SaveImage")}, {"canvas", canvas}, {"filename", Value(unwritable)}})).type,
        ValueType::Undefined);
    EXPECT_EQ(HostError(), "Unable to save canvas image on Linux: " + unwritable);
    EXPECT_EQ(NextGuiObjectId.load(), before + 1);

    // A canvas whose window has closed cannot be saved.
    Dispatch(Request({{"type", Value("SetWindow")}, {"window", window}, {"close", Value()}}));
    EXPECT_EQ(Save(canvas, "gone.png").type, ValueType::Undefined);
}

// After "rect" (10, 10, 50, 60) is set, GetCanvas answers exactly that rect.
TEST_F(CanvasTest, SetCanvasChangesBackgroundAndPlace) {
    Dispatch(Request({{"type", Value("SetCanvas")},
                      {"canvas", canvas},
                      {"backcolor", Value("#000080")},
                      {"rect", Rect(10, 10, 50, 60)}}));
    EXPECT_EQ(Ints(Dispatch(Request({{"type", Value("GetCanvas")}, {"canvas", canvas}}))),
              (std::vector<int64_t>{10, 10, 50, 60}));
    // An empty "backcolor" leaves the navy set before, as the PNG's pixel shows. The saved image
    // takes the canvas's new size of 50 by 60.
    Dispatch(Request({{"type", Value("SetCanvas")}, {"canvas", canvas}, {"backcolor", Value("")}}));
    ASSERT_EQ(Save(canvas, "back.png").type, ValueType::Handle);
    const QImage image = Saved("back.png");
    EXPECT_EQ(image.size(), QSize(50, 60));
    EXPECT_EQ(image.pixel(25, 30), qRgb(0, 0, 0x80));
}

TEST(CanvasScript, AScriptDrawsAndSavesThroughTheRunner) {
    ControlsTestApplication();
    const fs::path folder = fs::temp_directory_path() / ("nerl_canvas_script_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string source = R"(#include "gui.ne"
main(){
    w = gui_create_window([0, 0, 120, 80], "Canvas");
    c = gui_request({"type": "CreateCanvas", "window": w, "rect": [0, 0, 120, 80], "backcolor": "#ffffff"});
    gui_request({"type": "DrawObject", "canvas": c, "object": "oval", "rect": [10, 10, 100, 60], "fill": 1, "color_fill": "#ff8000"});
    r = gui_request({"type": "GetCanvas", "canvas": c});
    print(r[0], r[1], r[2], r[3]);
    print(_type(gui_request({"type": "SaveImage", "canvas": c, "filename": "drawn.png"})));
    print(_type(gui_request({"type": "OpenImage", "filename": "missing.png"})));
}
)";
    // The script's relative "drawn.png" is written beside the script, where it is read back from.
    const RunResult result = RunScript(source, (folder / "draw.ne").string());
    // print separates its arguments with spaces and ends each line with a space before the
    // newline. _type names a handle HANDLE and an Undefined answer NULL.
    EXPECT_EQ(result.output, "0 0 120 80 \nHANDLE \nNULL \n");
    // The error keeps the file name exactly as the script gave it.
    EXPECT_EQ(result.error, "Unable to open image file on Linux: missing.png");
    const QImage image(QString::fromStdString((folder / "drawn.png").string()));
    ASSERT_FALSE(image.isNull());
    // The oval rect (10, 10, 100, 60) on the 80-high canvas spans rows 10 to 69 and columns 10 to
    // 109, so (60, 40) is inside it. #ff8000 is (255, 128, 0).
    EXPECT_EQ(image.pixel(60, 40), qRgb(255, 128, 0));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Presses on a canvas reach its window's bindings in the window's client
// coordinates (bottom-left origin); holding the button delivers one long press.
TEST(CanvasScript, PressesOnACanvasReachTheWindowsBindings) {
    const std::string source = R"(#include "gui.ne"
func down(m, param){ print("down", _int(m["x"]), _int(m["y"]), m["supports_mouse_up"]); }
func up(m, param){ print("up", _int(m["x"]), _int(m["y"])); }
func long(p, param){ print("long", _int(p["x"]), _int(p["y"])); }
func swipe(direction, param){ print("swipe", direction); }
main(){
    w = gui_create_window([0, 0, 300, 200], "Presses");
    gui_bind_event(w, "EventLeftMouseDown", down, 0);
    gui_bind_event(w, "EventLeftMouseUp", up, 0);
    gui_bind_event(w, "EventLongPress", long, 0);
    gui_bind_event(w, "EventSwipe", swipe, 0);
    gui_request({"type": "CreateCanvas", "window": w, "rect": [100, 50, 100, 100]});
    gui_main_loop(w);
}
)";
    // The first lambda waits until the canvas exists. The second drives the canvas with mouse
    // events.
    const RunResult result = RunWithWindow(
        source, (fs::temp_directory_path() / "presses.ne").string(),
        [](CNerlGUIWindow& window) { return window.findChild<CNerlCanvasWnd*>() != nullptr; },
        [](CNerlGUIWindow& window) {
            auto* canvas = window.findChild<CNerlCanvasWnd*>();
            // Each event takes the canvas-local point and a global point mapped from it. The
            // held-button set is LeftButton while pressed and NoButton on release.
            auto send = [&](QEvent::Type type, QPointF point, Qt::MouseButtons buttons) {
                QMouseEvent event(type, point, canvas->mapToGlobal(point), Qt::LeftButton, buttons, Qt::NoModifier);
                QCoreApplication::sendEvent(canvas, &event);
            };
            // The canvas is at (100, 50, 100, 100) in a 200-high window, so its Qt top is 200 - 50
            // - 100 = 50. Canvas point (10, 10) is window (110, 60), which flips to 200 - 60 =
            // 140, giving "down 110 140".
            send(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton);
            // The predicate never holds, so this only serves events for 800 ms with the button
            // down, long enough for the long press to fire.
            ServeUntil([] { return false; }, std::chrono::milliseconds(800));
            send(QEvent::MouseMove, QPointF(60, 10), Qt::LeftButton);
            // Releasing 50 pixels to the right of the press gives "up 160 140" and then the swipe
            // line.
            send(QEvent::MouseButtonRelease, QPointF(60, 10), Qt::NoButton);
        });
    EXPECT_EQ(result.output, "down 110 140 1 \nlong 110 140 \nup 160 140 \nswipe 4 \n");
    EXPECT_EQ(result.error, "");
}

}  // namespace
