// Request reading, dispatch, coordinates, colours and callbacks, without windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/coordinates.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_registry.h"
#include "gui/gui_request.h"
#include "gui/gui_windows.h"
#include "gui/script_callback.h"
#include "host/runner.h"
#include "interpreter/make_value.h"

namespace {

// Builds an ARRAY value by starting from an empty one and copying the items in, in order.
Value Array(std::initializer_list<Value> items) {
    Value array = MakeArrayValue(0);
    array.array()->elements.assign(items.begin(), items.end());
    return array;
}

// Builds a request DICT whose keys are STRING values; a repeated key keeps the last value given,
// because insert_or_assign overwrites.
Value Request(std::initializer_list<std::pair<const char*, Value>> pairs) {
    Value request = MakeDictValue();
    for (const auto& [key, value] : pairs) request.dict()->pairs.insert_or_assign(MakeStringValue(key), value);
    return request;
}

// Presence test that leaves the DICT unchanged, unlike the ReadRequest readers, which add an
// absent key (see the requests tests below).
bool Has(const Value& dict, const char* key) { return HasRequestKey(dict, key); }

// Script rects are x, y, width, height with y counted upward from the reference's bottom. With the
// reference 0,0,400,300, the rect 10,20,100,50 becomes left 10, top 300-20-50 = 230, right 10+100
// = 110, bottom 300-20 = 280, and RectToValueArray turns it back.
TEST(GuiRects, ScriptRectsRoundTripAgainstTheReference) {
    const WindowRect reference{0, 0, 400, 300};
    const WindowRect rect =
        RectFromValue(Array({MakeIntValue(10), MakeIntValue(20), MakeIntValue(100), MakeIntValue(50)}), reference);
    EXPECT_EQ(rect, (WindowRect{10, 230, 110, 280}));
    const Value back = RectToValueArray(rect, reference);
    ASSERT_EQ(back.array()->elements.size(), 4u);
    const int64_t expected[] = {10, 20, 100, 50};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back.array()->elements[i].type, ValueType::Int);
        EXPECT_EQ(back.array()->elements[i].integer(), expected[i]);
    }
    // Each element cut toward zero on its own; a STRING element counts as 0.
    EXPECT_EQ(
        RectFromValue(Array({MakeFloatValue(10.9), MakeFloatValue(-0.5), MakeFloatValue(100.7), MakeFloatValue(50.2)}),
                      reference),
        (WindowRect{10, 250, 110, 300}));
    // The STRING "5" reads as x = 0, so 0,0,10,10 gives top 300-0-10 = 290 and bottom 300. In the
    // float case above, -0.5 cuts to 0 and 50.2 to 50, giving top 250.
    EXPECT_EQ(
        RectFromValue(Array({MakeStringValue("5"), MakeIntValue(0), MakeIntValue(10), MakeIntValue(10)}), reference),
        (WindowRect{0, 290, 10, 300}));
    // Huge numbers saturate instead of overflowing.
    EXPECT_EQ(
        RectFromValue(Array({MakeFloatValue(1e300), MakeIntValue(0), MakeIntValue(0), MakeIntValue(0)}), reference)
            .left,
        2147483647);
}

// Every coordinate that a rect gives or answers is clamped into 32 bits.
TEST(GuiRects, HugeRectsStayInThirtyTwoBits) {
    // The int32 limits that every rect coordinate and every answered number is held to.
    constexpr int64_t most = 2147483647, least = -2147483648LL;
    const WindowRect reference{0, 0, 400, 300};
    // Each case pairs float inputs with the expected WindowRect and the expected array read back
    // against the same reference.
    struct Case {
        double x, y, w, h;
        WindowRect rect;
        std::vector<int64_t> back;
    };
    // First case: x saturates to the int32 maximum, and so do right and bottom. The answered y is
    // then 300 minus that maximum, with width and height 0. Second case: the left and top sit at
    // the minimum while right and bottom come out as -1, and the answered y is 301.
    const Case cases[] = {
        {1e300,
         -1e300,
         1e308,
         0.5,
         {int32_t(most), int32_t(most), int32_t(most), int32_t(most)},
         {most, 300 - most, 0, 0}},
        {-1e300, 1e300, 1e300, 1e300, {int32_t(least), int32_t(least), -1, -1}, {least, 301, most, most}},
        {-2e9,
         2e9,
         2e9,
         2e9,
         {-2000000000, int32_t(least), 0, int32_t(least) + 2000000000},
         {-2000000000, 300 - least - 2000000000, 2000000000, 2000000000}},
    };
    // Each case is checked in both directions, so clamping on the way in and on the way back are
    // both covered.
    for (const Case& c : cases) {
        const WindowRect rect = RectFromValue(
            Array({MakeFloatValue(c.x), MakeFloatValue(c.y), MakeFloatValue(c.w), MakeFloatValue(c.h)}), reference);
        EXPECT_EQ(rect, c.rect) << c.x << " " << c.y;
        const Value back = RectToValueArray(rect, reference);
        std::vector<int64_t> numbers;
        for (const Value& element : back.array()->elements) numbers.push_back(element.integer());
        EXPECT_EQ(numbers, c.back) << c.x << " " << c.y;
    }
    // Differences of corners far apart, and moves inside a work area.
    const WindowRect wide{int32_t(least), int32_t(least), int32_t(most), int32_t(most)};
    // The true width from least to most is 2^32-1, which does not fit in 32 bits, so Width and
    // Height answer the int32 maximum instead.
    EXPECT_EQ(wide.Width(), most);
    EXPECT_EQ(wide.Height(), most);
    // A degenerate reference, with left at the maximum and bottom at the minimum, still answers
    // clamped numbers rather than wrapped ones.
    const Value answered = RectToValueArray(wide, WindowRect{int32_t(most), 0, 0, int32_t(least)});
    std::vector<int64_t> numbers;
    for (const Value& element : answered.array()->elements) numbers.push_back(element.integer());
    EXPECT_EQ(numbers, (std::vector<int64_t>{least, least, most, most}));
    // A 10 x 10 rect far off the top left is moved to the work area's corner and keeps its size.
    const WindowRect work{0, 0, 1920, 1040};
    EXPECT_EQ(
        KeepInsideWorkArea(WindowRect{int32_t(least), int32_t(least), int32_t(least) + 10, int32_t(least) + 10}, work),
        (WindowRect{0, 0, 10, 10}));
    // QRect's corners are inclusive, so right and bottom become one past them: bottom 9 becomes
    // 10, and right stops at the int32 maximum instead of going one past it.
    EXPECT_EQ(WindowRectOf(QRect(QPoint(int32_t(most) - 5, 0), QPoint(int32_t(most), 9))),
              (WindowRect{int32_t(most) - 5, 0, int32_t(most), 10}));
}

// A rect array of three elements, a DICT or UNDEFINED all fall back to 320 x 240 placed at the
// reference's left and top. With 5,7 that gives 5,7,325,247. The canvas default is the same size
// at 0,0.
TEST(GuiRects, MalformedRectsGiveTheDefaults) {
    const WindowRect reference{5, 7, 400, 300};
    const Value malformed[] = {Array({MakeIntValue(1), MakeIntValue(2), MakeIntValue(3)}), MakeDictValue(), Value()};
    for (const Value& value : malformed) {
        EXPECT_EQ(RectFromValue(value, reference), (WindowRect{5, 7, 325, 247}));
        EXPECT_EQ(CanvasRectFromValue(value, 200), QRectF(0, 0, 320, 240));
    }
    // Canvas rects flip against the canvas height: 0,0,50,20 in a height of 200 gives y = 200-0-20
    // = 180.
    EXPECT_EQ(CanvasRectFromValue(Array({MakeIntValue(0), MakeIntValue(0), MakeIntValue(50), MakeIntValue(20)}), 200),
              QRectF(0, 180, 50, 20));
    // Points flip the same way: 5,5 in a height of 100 gives 5,95, and a missing point gives
    // 0,100.
    EXPECT_EQ(PointFromValue(Array({MakeIntValue(5), MakeIntValue(5)}), 100), QPointF(5, 95));
    EXPECT_EQ(PointFromValue(Value(), 100), QPointF(0, 100));
}

// Each work-area size maps to an expected page size at 0,0. The last case, 200 x 300, answers a
// page larger than the area.
TEST(GuiRects, PageShrinksToTheWorkArea) {
    struct Case {
        int32_t width, height, pageWidth, pageHeight;
    };
    const Case cases[] = {{1920, 1040, 390, 844}, {1366, 728, 314, 680}, {800, 600, 255, 552}, {200, 300, 240, 360}};
    for (const Case& c : cases) {
        EXPECT_EQ(ComputePageRect(c.width, c.height), (WindowRect{0, 0, c.pageWidth, c.pageHeight}))
            << c.width << "x" << c.height;
    }
}

TEST(GuiRects, WindowsAreCutToTheWorkAreaAndKeptInside) {
    const WindowRect work{0, 0, 1920, 1040};
    // A width of 2000 is cut to the area's 1920, and height 500 is centred at (1040-500)/2 = 270.
    // In the second case, 300 x 200 is centred at left (1920-300)/2 = 810 and top (1040-200)/2 =
    // 420.
    EXPECT_EQ(CentreRectInWorkArea(WindowRect{0, 0, 2000, 500}, work), (WindowRect{0, 270, 1920, 770}));
    EXPECT_EQ(CentreRectInWorkArea(WindowRect{900, 900, 1200, 1100}, work), (WindowRect{810, 420, 1110, 620}));
    // Client area 500 right of and 500 above the bottom left.
    const Value rect = Array({MakeIntValue(500), MakeIntValue(500), MakeIntValue(300), MakeIntValue(200)});
    // y counts from the work area's bottom: top = 1040-500-200 = 340, bottom = 540.
    EXPECT_EQ(WindowRectFromValue(rect, work), (WindowRect{500, 340, 800, 540}));
    // Too high: cut to the work area's height, then moved inside.
    const Value tall = Array({MakeIntValue(1800), MakeIntValue(-50), MakeIntValue(300), MakeIntValue(5000)});
    // Height 5000 is cut to 1040, so the top becomes 0. The right edge, 1800+300 = 2100, passes
    // 1920, so the rect moves left to 1620.
    EXPECT_EQ(WindowRectFromValue(tall, work), (WindowRect{1620, 0, 1920, 1040}));
}

// Only six hex digits, with or without '#' and in either case, give a colour; empty, three-digit,
// eight-digit and non-ASCII texts give opaque black. The cases show each pair read on its own:
// "1g" gives 0x01, "gg" gives 0 and "-1" gives 0xFF in the red byte.
TEST(GuiColours, ColourTexts) {
    struct Case {
        const char* text;
        ArgbColour colour;
    };
    const Case cases[] = {
        {"", 0xFF000000u},
        {"#000000", 0xFF000000u},
        {"ff0000", 0xFFFF0000u},
        {"#FF8000", 0xFFFF8000u},
        {"#ff8000", 0xFFFF8000u},
        {"#fff", 0xFF000000u},
        {"#gg0000", 0xFF000000u},
        {"#1g0000", 0xFF010000u},
        {"#-10000", 0xFFFF0000u},
        {"#ff800000", 0xFF000000u},
        {"#\xc3\xa9"
         "00000",
         0xFF000000u},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseColourText(c.text), c.colour) << c.text;
    // RgbColourRef keeps red in the low byte and green in the next, the reverse of ArgbColour's
    // layout, so 255 | 128 << 8 is #ff8000.
    const RgbColourRef orange = 255 | (128 << 8);
    EXPECT_EQ(ColourToHexText(orange), "#ff8000");
    EXPECT_EQ(ColourFromValue("#ff8000"), orange);
}

// Only INT and FLOAT have numbers, so a STRING reads as 0. FLOATs print with six decimals and an
// ARRAY prints as empty text.
TEST(GuiValues, NumbersAndTexts) {
    EXPECT_EQ(ValueToNumber(MakeIntValue(-3)), -3.0);
    EXPECT_EQ(ValueToNumber(MakeFloatValue(2.5)), 2.5);
    EXPECT_EQ(ValueToNumber(MakeStringValue("4")), 0.0);
    EXPECT_EQ(ValueToText(MakeIntValue(-42)), "-42");
    EXPECT_EQ(ValueToText(MakeFloatValue(0.1)), "0.100000");
    EXPECT_EQ(ValueToText(MakeFloatValue(1.5)), "1.500000");
    EXPECT_EQ(ValueToText(MakeArrayValue(1)), "");
    EXPECT_EQ(ValueToText(MakeStringValue("t\xc3\xa9")), "t\xc3\xa9");
}

// The two Has calls show that presence tests add nothing. ReadRequestText then stores the absent
// key as UNDEFINED, and ReadRequestRect falls back to 320 x 240 at the reference's corner.
TEST(GuiRequests, ReadsAddAbsentKeysAndPresenceTestsDoNot) {
    Value request = Request({{"type", MakeStringValue("X")}});
    EXPECT_FALSE(Has(request, "rect"));
    EXPECT_FALSE(Has(request, "rect"));
    EXPECT_EQ(ReadRequestText(request, "title"), "");
    EXPECT_TRUE(Has(request, "title"));
    EXPECT_EQ(request.dict()->pairs.at(MakeStringValue("title")).type, ValueType::Undefined);
    EXPECT_EQ(ReadRequestRect(request, "rect", WindowRect{0, 0, 100, 100}), (WindowRect{0, 0, 320, 240}));
    EXPECT_TRUE(Has(request, "rect"));
}

// Only INT values count: the FLOAT 1.0 is no flag while the INT 2 is. An INT index keeps its low
// 32 bits, so 0x1'0000'0005 reads 5 and -1 stays -1. An INT is no handle, and an INT colour reads
// as black.
TEST(GuiRequests, ValuesOfTheWrongTypeReadAsDefaults) {
    Value request = Request({{"flag", MakeFloatValue(1.0)},
                             {"on", MakeIntValue(2)},
                             {"index", MakeFloatValue(2.0)},
                             {"wide", MakeIntValue(0x1'0000'0005)},
                             {"negative", MakeIntValue(-1)},
                             {"window", MakeIntValue(1001)},
                             {"handle", MakePointerValue(GuiObjectId{1234})},
                             {"colour", MakeIntValue(0xff0000)}});
    EXPECT_FALSE(ReadRequestFlag(request, "flag"));
    EXPECT_TRUE(ReadRequestFlag(request, "on"));
    EXPECT_EQ(ReadRequestIndex(request, "index"), 0);
    EXPECT_EQ(ReadRequestIndex(request, "wide"), 5);
    EXPECT_EQ(ReadRequestIndex(request, "negative"), -1);
    EXPECT_EQ(ReadRequestHandle(request, "window"), 0);
    EXPECT_EQ(ReadRequestHandle(request, "handle"), 1234);
    EXPECT_EQ(ReadRequestColour(request, "colour"), 0xFF000000u);
    // Two handles made for one id are the same key and the same object.
    EXPECT_EQ(HandleValueId(MakePointerValue(GuiObjectId{1234})),
              HandleValueId(request.dict()->pairs.at(MakeStringValue("handle"))));
}

// Without a function under "command", only "command" is added. "param", "global" and "curdir" are
// read, and so added, only when the callback is valid. An INT curdir reads as empty text, and a
// non-DICT request gives no callback.
TEST(GuiRequests, CallbacksReadTheirCompanionsOnlyWithAFunction) {
    Value without = Request({{"param", MakeIntValue(1)}});
    EXPECT_FALSE(ReadScriptCallback(without, "command").valid);
    EXPECT_TRUE(Has(without, "command"));
    EXPECT_FALSE(Has(without, "global"));
    EXPECT_FALSE(Has(without, "curdir"));

    Value with = Request({{"command", MakeStringValue("f")}, {"curdir", MakeIntValue(3)}});
    const ScriptCallback callback = ReadScriptCallback(with, "command");
    EXPECT_TRUE(callback.valid);
    EXPECT_EQ(callback.curdir, "");
    EXPECT_TRUE(Has(with, "param"));
    EXPECT_TRUE(Has(with, "global"));
    Value array = MakeArrayValue(0);
    EXPECT_FALSE(ReadScriptCallback(array, "command").valid);
    // An invalid callback never runs.
    InvokeScriptCallback(ScriptCallback(), {});
}

// Names must match exactly: case, a trailing space or a trailing NUL inside the view all make them
// unsupported.
TEST(GuiDispatch, OnlyRegisteredNamesExactlyAreSupported) {
    for (const char* name : {"CreateWindow", "MainLoop", "BindEvent", "SetWindow", "GetWindow"}) {
        EXPECT_TRUE(IsSupportedGuiOperation(name)) << name;
    }
    for (const char* name : {"createWindow", "CreateWindow ", "", "GrantPermission", "ClearOutput", "LiveOutput"}) {
        EXPECT_FALSE(IsSupportedGuiOperation(name)) << name;
    }
    EXPECT_FALSE(IsSupportedGuiOperation(std::string_view("MainLoop\0", 9)));
}

// Requests that are no DICT answer UNDEFINED and leave HostErrorText alone. A DICT without "type"
// reads it as '', adds the key and replaces the earlier error text.
TEST(GuiDispatch, RequestsThatAreNoDictOrNameNothing) {
    for (const Value& request : {MakeArrayValue(0), MakeStringValue("CreateWindow"), Value()}) {
        EXPECT_EQ(DispatchGuiOperation(request).type, ValueType::Undefined);
    }
    HostErrorText = "earlier";
    Value unknown = MakeDictValue();
    EXPECT_EQ(DispatchGuiOperation(unknown).type, ValueType::Undefined);
    EXPECT_TRUE(Has(unknown, "type"));
    EXPECT_EQ(HostErrorText, "The native gui.ne operation '' is not supported in the Linux desktop host yet.");
    HostErrorText.clear();
}

// Ids start at 1001 or above. Resetting clears every registry and PlayingAudioId but never rewinds
// the id counter, so the next id is first + 1 even after two resets.
TEST(GuiRegistry, IdsCountOnAndResetsEmptyTheRegistries) {
    const GuiObjectId first = TakeGuiObjectId();
    EXPECT_GE(first, 1001);
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        for (auto& bindings : EventBindings) bindings[999999] = ScriptCallback();
        ButtonCallbacks[first] = ControlCallback();
        ImageRegistry[first] = QImage(2, 2, QImage::Format_ARGB32);
        AudioRegistry[first] = "a.wav";
        PlayingAudioId = first;
        auto closeEvent = std::make_shared<CloseEvent>();
        WindowRegistry[first] = WindowEntry{nullptr, closeEvent, false, nullptr};
    }
    // Copying the shared_ptr keeps the event alive after ResetGuiObjects removes the registry
    // entry.
    const std::shared_ptr<CloseEvent> waiter = WindowRegistry[first].closeEvent;
    ResetGuiObjects();
    // A window without a native window has its waiters released.
    EXPECT_TRUE(waiter->IsSignalled());
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        for (auto& bindings : EventBindings) EXPECT_TRUE(bindings.empty());
        EXPECT_TRUE(ButtonCallbacks.empty());
        EXPECT_TRUE(ImageRegistry.empty());
        EXPECT_TRUE(AudioRegistry.empty());
        EXPECT_TRUE(WindowRegistry.empty());
        EXPECT_EQ(PlayingAudioId, 0);
    }
    ResetGuiObjects();
    EXPECT_EQ(TakeGuiObjectId(), first + 1);
}

// Forgetting one window removes its entry, its event bindings, the listed button's callback and
// its timers. Entries tied to the other window and unowned images stay.
TEST(GuiRegistry, ForgettingAWindowLeavesOtherWindowsAndImages) {
    const GuiObjectId closed = TakeGuiObjectId(), kept = TakeGuiObjectId();
    const GuiObjectId button = TakeGuiObjectId(), otherButton = TakeGuiObjectId(), image = TakeGuiObjectId();
    GuiRegistryGuard guard(GuiRegistryLock);
    WindowRegistry[closed] = WindowEntry{nullptr, std::make_shared<CloseEvent>(), false, nullptr};
    WindowRegistry[kept] = WindowEntry{nullptr, std::make_shared<CloseEvent>(), false, nullptr};
    BindingsOf(GuiEvent::KeyUp)[closed] = ScriptCallback();
    BindingsOf(GuiEvent::KeyUp)[kept] = ScriptCallback();
    ButtonCallbacks[button] = ControlCallback{ScriptCallback(), closed};
    ButtonCallbacks[otherButton] = ControlCallback{ScriptCallback(), kept};
    // Timer ids come from the same counter, so they never clash with the window, button or image
    // ids.
    TimerRegistry[TakeGuiObjectId()].windowId = closed;
    TimerRegistry[TakeGuiObjectId()].windowId = kept;
    ImageRegistry[image] = QImage();
    ForgetScriptWindow(closed, {button});
    EXPECT_FALSE(WindowRegistry.contains(closed));
    EXPECT_TRUE(WindowRegistry.contains(kept));
    EXPECT_EQ(BindingsOf(GuiEvent::KeyUp).size(), 1u);
    EXPECT_EQ(ButtonCallbacks.size(), 1u);
    EXPECT_TRUE(ButtonCallbacks.contains(otherButton));
    ASSERT_EQ(TimerRegistry.size(), 1u);
    EXPECT_EQ(TimerRegistry.begin()->second.windowId, kept);
    EXPECT_TRUE(ImageRegistry.contains(image));
    // Resetting empties the registries so later tests start from nothing.
    ResetGuiObjects();
}

}  // namespace
