#pragma once
// Canvases: child windows of a script window that show a list of drawing
// objects, repainted whole and anti-aliased into an off-screen image on
// every paint; and the images that scripts open, save and draw.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QBasicTimer>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include "gui/gui_registry.h"

// One drawing object, in canvas pixels from the top left: DrawObject
// converts the script's bottom-left coordinates once, with the canvas
// height of that moment.
struct DrawItem {
    std::string kind;  // "line", "rect", "oval", "text", "image"; others draw nothing
    QRectF rect;       // rect, oval and image bounds
    QPointF point1;    // line start, text anchor
    QPointF point2;    // line end
    double width = 1.0;
    std::string lineColour = "#000000";  // outline, line and text colour
    std::string fillColour = "#000000";
    bool fill = false;
    QString text;
    QString font = QStringLiteral("Arial");
    int32_t size = 12;   // pixels
    bool align = false;  // centre the text on point1
    bool round = false;
    double xRadius = 0;
    double yRadius = 0;
    GuiObjectId image = 0;
};

struct CanvasRecord {
    bool hasBackColor = false;
    std::string backColor;
    std::vector<DrawItem> items;
};

// What a canvas is painted from: its record and the images its items draw,
// copied under GuiRegistryLock so that painting needs no lock.
struct CanvasPicture {
    CanvasRecord record;
    std::map<GuiObjectId, QImage> images;
};

// The picture of `record`, with the images of ImageRegistry its items draw.
// The caller holds GuiRegistryLock.
CanvasPicture TakeCanvasPicture(const CanvasRecord& record);

// Draws the canvas background and items onto `painter` (w x h pixels).
// Rounded rects are drawn rounded only when `roundCorners`.
void PaintCanvas(QPainter& painter, const CanvasPicture& picture, int width, int height, bool roundCorners);

// The rectangle a text object is drawn into: its measured box with point1
// as the bottom-left corner, or centred on point1 when aligned.
QRectF LayoutTextRect(const DrawItem& item, const QFont& font);

class CNerlCanvasWnd : public QWidget {
    Q_OBJECT

public:
    CNerlCanvasWnd(GuiObjectId canvasId, GuiObjectId windowId, QWidget* parent);

    GuiObjectId CanvasId() const { return canvasId_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A canvas point in its window's client area, origin at the bottom left.
    QPointF WindowPoint(const QPoint& canvasPoint) const;

    GuiObjectId canvasId_;
    GuiObjectId windowId;
    bool mouseDown = false;
    bool longPressFired = false;
    QPoint startPoint;
    QPoint lastPoint;
    QBasicTimer longPressTimer;
};
