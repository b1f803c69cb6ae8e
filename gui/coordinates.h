#pragma once
// Script coordinates against screen coordinates, the phone-shaped page and
// colour texts. Scripts measure rectangles [x, y, w, h] and points [x, y]
// from the bottom-left corner of a reference area with y growing upwards;
// Qt measures from the top left with y growing downwards. Nothing here keeps
// state or touches the GUI registries.

#include <cstdint>
#include <string>
#include <string_view>

#include <QPointF>
#include <QRect>
#include <QRectF>

struct Value;

// The nearest 32-bit number: every coordinate and extent of a rectangle is
// computed wider and clamped by this.
int32_t ClampToInt32(int64_t number);

// An integer screen rectangle, y growing downwards.
struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return ClampToInt32(int64_t{right} - left); }
    int32_t Height() const { return ClampToInt32(int64_t{bottom} - top); }
    bool operator==(const WindowRect&) const = default;
};

// A widget's geometry as a rectangle.
WindowRect WindowRectOf(const QRect& geometry);

// 0xAARRGGBB, the layout painters take.
using ArgbColour = uint32_t;
// 0x00BBGGRR: red in the low byte, the layout the colour dialog exchanges.
using RgbColourRef = uint32_t;

// A FLOAT's value, an INT as a double, anything else 0.
double ValueToNumber(const Value& value);

// A STRING's bytes, an INT's decimal digits, a FLOAT as "%f", else "".
std::string ValueToText(const Value& value);

// The primary screen's work area (the desktop without panels).
WindowRect GetWorkArea();

// The page for a work area of the given size: 390 x 844, shrunk to fit.
WindowRect ComputePageRect(int32_t workWidth, int32_t workHeight);
// The page for the current work area.
WindowRect ComputePageRect();

// A script rect against `reference`; anything but an ARRAY of at least four
// elements gives 320 x 240 at the reference's top-left corner.
WindowRect RectFromValue(const Value& value, const WindowRect& reference);

// A script rect on a canvas of the given height; a malformed one gives
// (0, 0, 320, 240) from the top left.
QRectF CanvasRectFromValue(const Value& value, float canvasHeight);

// A script point on a canvas of the given height; malformed: bottom left.
QPointF PointFromValue(const Value& value, float canvasHeight);

// The ARRAY [x, y, w, h] of four INTs of `rect` against `reference`.
Value RectToValueArray(const WindowRect& rect, const WindowRect& reference);

// A script rect as a window's client area on screen: cut down to the work
// area's size and moved inside it. Qt's window geometry is the client area
// (the window manager adds the frame), so no frame is added here.
WindowRect WindowRectFromValue(const Value& value, const WindowRect& work);

// `rect`'s size centred in the work area and kept inside it.
WindowRect CentreRectInWorkArea(const WindowRect& rect, const WindowRect& work);

// Keeps `rect` inside `work` by moving it: left, top, right, bottom in turn.
WindowRect KeepInsideWorkArea(WindowRect rect, const WindowRect& work);

// "#rrggbb" (either case, "#" optional) as an opaque colour; anything
// malformed is opaque black.
ArgbColour ParseColourText(std::string_view text);

// "#rrggbb", lower case.
std::string ColourToHexText(RgbColourRef colour);

// ParseColourText's red, green and blue as a colour reference.
RgbColourRef ColourFromValue(std::string_view text);

// The background colour of script windows, opaque.
ArgbColour SystemWindowColour();
