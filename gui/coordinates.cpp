/*
 * Converts between script values and Qt geometry and colours. A script rectangle is an [x, y,
 * width, height] array measured up from the bottom of a reference: the work area for windows, or
 * the canvas height for drawing. Qt's y grows downward, so each conversion flips y against that
 * bottom. Window corners are computed in 64 bits, clamped to 32, then shrunk and moved to stay
 * inside the work area. Colours are read from "#rrggbb" text into opaque ARGB or into a reference
 * with red in the low byte.
 */
#include "gui/coordinates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QString>

#include "interpreter/make_value.h"
#include "interpreter/value.h"

namespace {

// The size used when a value is not an array of at least four elements.
constexpr int32_t DefaultWidth = 320;
constexpr int32_t DefaultHeight = 240;
// The page size ComputePageRect returns when the work area, less a 48-pixel margin, can hold it.
constexpr int32_t PageWidth = 390;
constexpr int32_t PageHeight = 844;

// Cuts toward zero into 32 bits; values beyond the range (or NaN) saturate
// instead of being undefined.
int32_t TruncateToInt32(double number) {
    if (std::isnan(number)) return 0;
    // For example, 3.9 gives 3, -3.9 gives -3, and 1e12 gives INT32_MAX.
    return static_cast<int32_t>(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}

// Each corner is clamped on its own, so a rectangle pushed past the 32-bit range becomes narrower
// rather than wrapping around.
WindowRect RectOfCorners(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return WindowRect{ClampToInt32(left), ClampToInt32(top), ClampToInt32(right), ClampToInt32(bottom)};
}

const Value* ArrayElements(const Value& value, size_t needed) {
    // Gives null for a non-array, a null array, or too few elements; elements past `needed` are
    // ignored.
    if (value.type != ValueType::Array || !value.array() || value.array()->elements.size() < needed) return nullptr;
    return value.array()->elements.data();
}

// One hexadecimal pair read as strtol reads it: blanks and a sign first,
// stopping at the first non-digit. False when it holds no digit.
bool ReadHexPair(QChar first, QChar second, int& channel) {
    char pair[3] = {0, 0, 0};
    const QChar chars[2] = {first, second};
    // A non-ASCII character becomes \x01, which strtol treats as a non-digit; for example, the
    // pair "1g" reads as 1.
    for (int i = 0; i < 2; ++i) pair[i] = chars[i].unicode() < 128 ? static_cast<char>(chars[i].unicode()) : '\x01';
    if (pair[0] == '\0') return false;
    char* end = nullptr;
    const long number = std::strtol(pair, &end, 16);
    // "0x" is read by strtol as a prefix; with nothing after it only the 0 counts.
    if (end == pair) return false;
    // A sign is allowed, so "-1" reads as -1, and masking its unsigned form gives 255.
    channel = static_cast<int>(static_cast<unsigned long>(number) & 0xFF);
    return true;
}

}  // namespace

int32_t ClampToInt32(int64_t number) { return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX)); }

// Right and bottom are left + width and top + height, one past the last pixel, unlike
// QRect::right().
WindowRect WindowRectOf(const QRect& geometry) {
    const int64_t left = geometry.left(), top = geometry.top();
    return RectOfCorners(left, top, left + geometry.width(), top + geometry.height());
}

double ValueToNumber(const Value& value) {
    if (value.type == ValueType::Float) return value.real();
    if (value.type == ValueType::Int) return static_cast<double>(value.integer());
    // Any value that is neither a float nor an int counts as 0.
    return 0;
}

std::string ValueToText(const Value& value) {
    switch (value.type) {
        case ValueType::String:
            return value.text();
        case ValueType::Int:
            return std::to_string(value.integer());
        case ValueType::Float: {
            char text[320];  // "%f" of the largest double takes 317 characters
            // "%f" always writes six decimals, so 2.5 becomes "2.500000".
            std::snprintf(text, sizeof text, "%f", value.real());
            return text;
        }
        default:
            return std::string();
    }
}

WindowRect GetWorkArea() {
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    // Without a QGuiApplication instance or a primary screen, a fixed 1024×768 area at the origin
    // is used.
    if (!screen) return WindowRect{0, 0, 1024, 768};
    return WindowRectOf(screen->availableGeometry());
}

WindowRect ComputePageRect(int32_t workWidth, int32_t workHeight) {
    const int32_t available = std::max(workWidth - 48, 240);
    const int32_t availableHeight = std::max(workHeight - 48, 360);
    if (available >= PageWidth && availableHeight >= PageHeight) return WindowRect{0, 0, PageWidth, PageHeight};
    // For example, a 1000×700 work area leaves 952×652, which is too short for 844, so the scale
    // is 652/844 and the page is 301 wide and about 652 tall. The 240 and 360 floors also apply to
    // tiny screens.
    const double scale =
        std::min(static_cast<double>(availableHeight) / PageHeight, static_cast<double>(available) / PageWidth);
    const int32_t width = std::max(static_cast<int32_t>(std::trunc(PageWidth * scale)), 240);
    const int32_t height = std::max(static_cast<int32_t>(std::trunc(PageHeight * scale)), 360);
    return WindowRect{0, 0, width, height};
}

WindowRect ComputePageRect() {
    const WindowRect work = GetWorkArea();
    return ComputePageRect(work.Width(), work.Height());
}

WindowRect RectFromValue(const Value& value, const WindowRect& reference) {
    const Value* elements = ArrayElements(value, 4);
    if (!elements) {
        return RectOfCorners(reference.left, reference.top, int64_t{reference.left} + DefaultWidth,
                             int64_t{reference.top} + DefaultHeight);
    }
    // Each field is truncated to 32 bits but added in 64, so reference plus offset cannot overflow
    // before it is clamped.
    const int64_t x = TruncateToInt32(ValueToNumber(elements[0]));
    const int64_t y = TruncateToInt32(ValueToNumber(elements[1]));
    const int64_t w = TruncateToInt32(ValueToNumber(elements[2]));
    const int64_t h = TruncateToInt32(ValueToNumber(elements[3]));
    const int32_t left = ClampToInt32(reference.left + x);
    // y counts up from the reference's bottom: a bottom of 800 with y 10 and h 100 gives top 690
    // and bottom 790.
    const int32_t top = ClampToInt32(reference.bottom - h - y);
    return RectOfCorners(left, top, left + w, top + h);
}

QRectF CanvasRectFromValue(const Value& value, float canvasHeight) {
    const Value* elements = ArrayElements(value, 4);
    // No clamping is needed here because the result is a float; a short value gives the default
    // size at the canvas origin.
    if (!elements) return QRectF(0, 0, DefaultWidth, DefaultHeight);
    const float x = static_cast<float>(ValueToNumber(elements[0]));
    const float y = static_cast<float>(ValueToNumber(elements[1]));
    const float w = static_cast<float>(ValueToNumber(elements[2]));
    const float h = static_cast<float>(ValueToNumber(elements[3]));
    const float top = canvasHeight - y - h;
    return QRectF(x, top, w, h);
}

QPointF PointFromValue(const Value& value, float canvasHeight) {
    const Value* elements = ArrayElements(value, 2);
    // A short value maps to the canvas's bottom-left corner, which is the script's (0, 0).
    if (!elements) return QPointF(0, canvasHeight);
    const float x = static_cast<float>(ValueToNumber(elements[0]));
    const float y = canvasHeight - static_cast<float>(ValueToNumber(elements[1]));
    return QPointF(x, y);
}

// The inverse of RectFromValue: in its example, a rectangle ending at 790 against a bottom of 800
// gives y 10.
Value RectToValueArray(const WindowRect& rect, const WindowRect& reference) {
    Value result = MakeArrayValue(4);
    std::vector<Value>& elements = result.array()->elements;
    elements[0] = MakeIntValue(ClampToInt32(int64_t{rect.left} - reference.left));
    elements[1] = MakeIntValue(ClampToInt32(int64_t{reference.bottom} - rect.bottom));
    elements[2] = MakeIntValue(rect.Width());
    elements[3] = MakeIntValue(rect.Height());
    return result;
}

// Moves without resizing. Left and top are fixed before right and bottom, so a rectangle wider
// than the work area ends flush with the right edge, with its left side outside.
WindowRect KeepInsideWorkArea(WindowRect rect, const WindowRect& work) {
    const auto moveBy = [&rect](int64_t dx, int64_t dy) {
        rect = RectOfCorners(rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy);
    };
    if (rect.left < work.left) moveBy(int64_t{work.left} - rect.left, 0);
    if (rect.top < work.top) moveBy(0, int64_t{work.top} - rect.top);
    if (rect.right > work.right) moveBy(int64_t{work.right} - rect.right, 0);
    if (rect.bottom > work.bottom) moveBy(0, int64_t{work.bottom} - rect.bottom);
    return rect;
}

WindowRect WindowRectFromValue(const Value& value, const WindowRect& work) {
    WindowRect rect = RectFromValue(value, work);
    // Shrinking to the work area's size first lets KeepInsideWorkArea fit the rectangle entirely.
    if (rect.Width() > work.Width()) rect.right = ClampToInt32(int64_t{rect.left} + work.Width());
    if (rect.Height() > work.Height()) rect.bottom = ClampToInt32(int64_t{rect.top} + work.Height());
    return KeepInsideWorkArea(rect, work);
}

WindowRect CentreRectInWorkArea(const WindowRect& rect, const WindowRect& work) {
    const int64_t width = rect.Width();
    const int64_t height = rect.Height();
    // For example, a 300-wide rectangle in a 1024-wide work area gets dx 362. A rectangle wider
    // than the area gets dx 0 and is then cut at the area's right edge.
    const int64_t dx = std::max<int64_t>((work.Width() - width) / 2, 0);
    const int64_t dy = std::max<int64_t>((work.Height() - height) / 2, 0);
    WindowRect centred = RectOfCorners(work.left + dx, work.top + dy, work.left + dx + width, work.top + dy + height);
    if (work.Width() < width) centred.right = work.right;
    if (work.Height() < height) centred.bottom = work.bottom;
    return KeepInsideWorkArea(centred, work);
}

ArgbColour ParseColourText(std::string_view text) {
    constexpr ArgbColour black = 0xFF000000u;
    QString colour =
        text.empty() ? QStringLiteral("#000000") : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // The '#' is optional: "ff0000" is read as "#ff0000". Anything that is not seven characters
    // long after this becomes black.
    if (colour.front() != QLatin1Char('#')) colour.prepend(QLatin1Char('#'));
    if (colour.size() != 7) return black;
    int red = 0, green = 0, blue = 0;
    if (!ReadHexPair(colour[1], colour[2], red) || !ReadHexPair(colour[3], colour[4], green) ||
        !ReadHexPair(colour[5], colour[6], blue)) {
        return black;
    }
    // Adding the components to opaque black gives full alpha with red in bits 16 to 23, so
    // "#102030" gives 0xFF102030.
    return black + static_cast<ArgbColour>(red) * 65536u + static_cast<ArgbColour>(green) * 256u +
           static_cast<ArgbColour>(blue);
}

std::string ColourToHexText(RgbColourRef colour) {
    char text[8];
    // The reference holds red in its low byte, so 0x302010 prints as "#102030". Each mask keeps a
    // channel to two digits, so 8 bytes always fit the text and its terminator.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

RgbColourRef ColourFromValue(std::string_view text) {
    const ArgbColour colour = ParseColourText(text);
    const uint32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
    // Reorders to red in the low byte and drops alpha, so "#102030" gives 0x302010.
    return red | (green << 8) | (blue << 16);
}

ArgbColour SystemWindowColour() {
    const QColor colour = qobject_cast<QApplication*>(QCoreApplication::instance())
                              ? QApplication::palette().color(QPalette::Base)
                              : QColor(Qt::white);
    // The Base palette colour is used under a QApplication and white otherwise, with alpha always
    // forced opaque.
    return 0xFF000000u | (colour.rgb() & 0x00FFFFFFu);
}
