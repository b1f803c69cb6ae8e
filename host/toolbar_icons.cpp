/*
 * Builds the toolbar's icons in code instead of loading image files. DrawToolbarIcon paints one 20
 * x 20 opaque RGB image per command id, starting from a key-colour field and drawing with four
 * helpers. Each helper takes (left, top)-(right, bottom) corners, with right and bottom just
 * outside the shape. ToolbarIcon then turns every pixel still exactly the key colour into a
 * transparent mask bit.
 */
#include "host/toolbar_icons.h"

#include <QBitmap>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include "host/commands.h"

namespace {

// The key is matched exactly by ToolbarIcon, so no icon may use this colour for a drawn pixel.
constexpr QRgb TransparentKey = 0xFF00FF;

// Rectangles are given as (left, top)-(right, bottom), right and bottom
// outside the area.
void Fill(QPainter& painter, int left, int top, int right, int bottom, QRgb colour) {
    painter.fillRect(QRect(left, top, right - left, bottom - top), QColor(colour));
}

// QPainter's one-pixel outline covers width + 1 pixels, so one is taken off each side; Frame(5, 5,
// 15, 15) outlines pixels 5 to 14, the same pixels Fill(5, 5, 15, 15) paints.
void Frame(QPainter& painter, int left, int top, int right, int bottom, QRgb colour) {
    painter.setPen(QPen(QColor(colour), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

// FlatCap keeps the two-pixel stroke from running past its end points.
void ThickLine(QPainter& painter, int x1, int y1, int x2, int y2, QRgb colour) {
    painter.setPen(QPen(QColor(colour), 2, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(x1, y1, x2, y2);
}

// The outline is drawn in the fill colour so the edge matches the inside.
void Triangle(QPainter& painter, QPolygon points, QRgb colour) {
    painter.setPen(QPen(QColor(colour), 1));
    painter.setBrush(QColor(colour));
    painter.drawPolygon(points);
}

}  // namespace

QImage DrawToolbarIcon(int id) {
    // RGB32 has no alpha channel; transparency comes only from the mask made in ToolbarIcon.
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(QColor(TransparentKey));
    QPainter painter(&image);
    // An id with no case leaves the plain key field, which masks to a fully clear icon.
    switch (id) {
        case command::Run:
            Triangle(painter, QPolygon({QPoint(6, 4), QPoint(17, 10), QPoint(6, 16)}), 0x2BB56B);
            break;
        case command::Stop:
            Fill(painter, 5, 5, 15, 15, 0xE04A4A);
            Frame(painter, 5, 5, 15, 15, 0x901C1C);
            break;
        case command::New:
            Fill(painter, 4, 3, 14, 17, 0xFFFFFF);
            Frame(painter, 4, 3, 14, 17, 0x3A557E);
            Triangle(painter, QPolygon({QPoint(10, 3), QPoint(14, 7), QPoint(14, 3)}), 0xD7E2F5);
            ThickLine(painter, 16, 7, 16, 13, 0x358AFF);
            ThickLine(painter, 13, 10, 19, 10, 0x358AFF);
            break;
        case command::Open:
            Fill(painter, 3, 8, 17, 16, 0xFFCD5B);
            Fill(painter, 5, 5, 10, 9, 0xFFE18C);
            Frame(painter, 3, 8, 17, 16, 0x966200);
            ThickLine(painter, 9, 10, 19, 6, 0x5675A6);
            ThickLine(painter, 15, 6, 19, 6, 0x5675A6);
            ThickLine(painter, 19, 6, 17, 10, 0x5675A6);
            break;
        case command::Save:
            Fill(painter, 4, 3, 16, 17, 0x4D7BFF);
            Fill(painter, 6, 5, 14, 8, 0xE1EFFF);
            Fill(painter, 7, 11, 13, 15, 0xFFFFFF);
            Frame(painter, 4, 3, 16, 17, 0x2F4992);
            break;
        case command::Find:
            Frame(painter, 4, 4, 12, 12, 0x3A557E);
            Frame(painter, 5, 5, 11, 11, 0x3A557E);
            ThickLine(painter, 11, 11, 17, 17, 0x3A557E);
            break;
        case command::ScriptMarket:
            Fill(painter, 3, 7, 17, 16, 0xFFF7EC);
            Frame(painter, 3, 7, 17, 16, 0x7A562E);
            Fill(painter, 5, 9, 8, 14, 0x58AA77);
            Fill(painter, 9, 9, 12, 14, 0x5B92D6);
            Fill(painter, 13, 9, 15, 14, 0xE39B46);
            ThickLine(painter, 3, 7, 17, 7, 0xD25C5C);
            // Four one-pixel-wide strips, three rows tall, at x = 5, 8, 11 and 14, alternating
            // between two colours.
            for (auto [x, colour] : {std::pair{5, 0xD25C5Cu}, {8, 0xFFBA5Cu}, {11, 0xD25C5Cu}, {14, 0xFFBA5Cu}}) {
                painter.fillRect(QRect(x, 4, 1, 3), QColor(colour));
            }
            break;
        default:
            break;
    }
    return image;
}

QIcon ToolbarIcon(int id) {
    QPixmap pixmap = QPixmap::fromImage(DrawToolbarIcon(id));
    // createMaskFromColor's default mode clears pixels equal to the key; any blended edge pixel
    // would not match the key and would stay visible.
    pixmap.setMask(pixmap.createMaskFromColor(QColor(TransparentKey)));
    return QIcon(pixmap);
}
