/*
 * Implements script canvases. Each canvas has a record in CanvasRegistry, with a background colour
 * and an ordered list of draw items, plus a CNerlCanvasWnd widget registered as a control of its
 * window. Operations change records under GuiRegistryLock and touch widgets only inside
 * RunOnUiThread. A paint first copies the record and the images it refers to into a CanvasPicture
 * under the lock, then draws without it; this serves both on-screen paints and SaveImage.
 * Left-button presses on the canvas become the window's mouse, swipe and long-press events in
 * window coordinates with y upwards.
 */
#include "gui/gui_canvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTimerEvent>

#include "gui/gui_controls.h"
#include "gui/gui_dispatch.h"
#include "gui/gui_request.h"
#include "gui/gui_windows.h"
#include "bridge/text_capture.h"
#include "bridge/ui_thread.h"
#include "interpreter/make_value.h"
#include "interpreter/run_control.h"

namespace {

// A left button held this long without release fires one long press.
constexpr int LongPressTimerMs = 500;

QString ToQString(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QColor ColourOf(const std::string& text) { return QColor::fromRgba(ParseColourText(text)); }

// Replaces HostErrorText under HostTextLock; the callers then return an empty Value.
void SetHostError(std::string text) {
    std::lock_guard guard(HostTextLock);
    HostErrorText = std::move(text);
}

// NaN gives 0, and values past the 32-bit range clamp to its ends, so 1e12 gives 2147483647. The
// cast then truncates towards zero: 12.9 gives 12 and -3.7 gives -3.
int32_t CutToInt32(double number) {
    if (std::isnan(number)) return 0;
    return static_cast<int32_t>(std::clamp(number, -2147483648.0, 2147483647.0));
}

// The stroke of a closed shape lies inside its bounds.
QRectF InsetForPen(const QRectF& rect, double penWidth) {
    // Half the pen lies on each side of the path, so a rect from 0 to 100 with pen 4 is stroked
    // along 2 to 98 and its ink stays within 0 to 100.
    const double half = penWidth / 2;
    return rect.adjusted(half, half, -half, -half);
}

// Four quarter arcs with boxes 2 x radius, joined by straight edges.
QPainterPath RoundedRectPath(const QRectF& r, double xRadius, double yRadius) {
    // Each arc sweeps -90 degrees, clockwise on screen, starting at the left side of the top-left
    // box. arcTo draws the straight edge from one arc's end to the next arc's start.
    const double w = 2 * xRadius;
    const double h = 2 * yRadius;
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.arcMoveTo(QRectF(r.x(), r.y(), w, h), 180);
    path.arcTo(QRectF(r.x(), r.y(), w, h), 180, -90);
    path.arcTo(QRectF(r.x() + r.width() - w, r.y(), w, h), 90, -90);
    path.arcTo(QRectF(r.x() + r.width() - w, r.y() + r.height() - h, w, h), 0, -90);
    path.arcTo(QRectF(r.x(), r.y() + r.height() - h, w, h), 270, -90);
    path.closeSubpath();
    return path;
}

// Whether the system knows the family: installed, or steered to a font of
// its own by the font configuration (Arial to Liberation Sans), rather than
// to the fallback that any unknown name gets. An empty name is none; no
// fonts without a GUI.
bool FontFamilyKnown(const QString& family) {
    if (family.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    // Each family is looked up once and cached for the life of the process, with the map guarded
    // by the mutex.
    static std::mutex cacheLock;
    static std::map<QString, bool> known;
    std::lock_guard guard(cacheLock);
    auto found = known.find(family);
    if (found != known.end()) return found->second;
    // This is the family that a name no font has resolves to; a family resolving to anything else
    // was matched or substituted. It is computed on the first uncached call.
    static const QString fallback = QFontInfo(QFont(QStringLiteral("nerl-unknown-font-family"))).family();
    const bool isKnown = QFontDatabase::hasFamily(family) || QFontInfo(QFont(family)).family() != fallback;
    return known.emplace(family, isKnown).first->second;
}

void DrawOneItem(QPainter& painter, const DrawItem& item, const std::map<GuiObjectId, QImage>& images,
                 bool roundCorners) {
    // Pen and brush are reset to none below, so each kind sets only what it uses.
    QPen pen(ColourOf(item.lineColour), item.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    const QBrush brush(ColourOf(item.fillColour));
    // The outline is left out only for a filled item whose colour texts are equal. The texts are
    // compared as written, so "#FF0000" against "#ff0000" still draws both.
    const bool outline = !(item.fill && item.lineColour == item.fillColour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);

    if (item.kind == "line") {
        painter.setPen(pen);
        painter.drawLine(item.point1, item.point2);
    } else if (item.kind == "rect" && !(item.round && roundCorners)) {
        if (item.fill) painter.fillRect(item.rect, brush);
        if (outline) {
            painter.setPen(pen);
            painter.drawRect(InsetForPen(item.rect, item.width));
        }
    } else if (item.kind == "rect") {
        if (item.fill) painter.fillPath(RoundedRectPath(item.rect, item.xRadius, item.yRadius), brush);
        if (outline) {
            painter.setPen(pen);
            painter.drawPath(RoundedRectPath(InsetForPen(item.rect, item.width), item.xRadius, item.yRadius));
        }
    } else if (item.kind == "oval") {
        if (item.fill) {
            painter.setBrush(brush);
            painter.drawEllipse(item.rect);
            painter.setBrush(Qt::NoBrush);
        }
        if (outline) {
            painter.setPen(pen);
            painter.drawEllipse(InsetForPen(item.rect, item.width));
        }
    } else if (item.kind == "text") {
        // Text without a positive pixel size, without characters, or in a family the system does
        // not know is skipped rather than drawn in a fallback font.
        if (item.size <= 0 || item.text.isEmpty() || !FontFamilyKnown(item.font)) return;
        QFont font(item.font);
        font.setPixelSize(item.size);
        painter.setFont(font);
        painter.setPen(ColourOf(item.lineColour));
        const int flags = item.align ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop;
        // TextDontClip lets glyphs that reach past the measured rect still show.
        painter.drawText(LayoutTextRect(item, font), flags | Qt::TextDontClip, item.text);
    } else if (item.kind == "image") {
        auto image = images.find(item.image);
        // An image id missing from the picture, for example one closed before the paint, draws
        // nothing; a found image is scaled into item.rect.
        if (image != images.end()) painter.drawImage(item.rect, image->second);
    }
}

// ---- Operations ----

Value CreateCanvasOperation(Value& request) {
    // An unknown window gives an empty Value and no record. The window is held by QPointer across
    // the lock release. If it is gone when the UI thread runs, no widget is made, though the
    // record below is still registered.
    const GuiObjectId id = TakeGuiObjectId();
    const GuiObjectId windowId = ReadRequestHandle(request, "window");
    QPointer<CNerlGUIWindow> window;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = WindowRegistry.find(windowId);
        if (entry == WindowRegistry.end()) return Value();
        window = entry->second.window;
    }
    RunOnUiThread([&] {
        if (!window) return;
        // The widget is parented to the window, and it is registered as a control while the
        // registry lock is held.
        auto* canvas = new CNerlCanvasWnd(id, windowId, window);
        MoveGuiChild(*window, *canvas, request);
        canvas->show();
        GuiRegistryGuard guard(GuiRegistryLock);
        RegisterControl(*window, id, canvas);
    });
    auto record = std::make_shared<CanvasRecord>();
    // A missing or empty backcolor leaves hasBackColor false, so painting uses the system window
    // colour.
    if (HasRequestKey(request, "backcolor")) {
        std::string colour = ReadRequestText(request, "backcolor");
        if (!colour.empty()) {
            record->hasBackColor = true;
            record->backColor = std::move(colour);
        }
    }
    GuiRegistryGuard guard(GuiRegistryLock);
    CanvasRegistry.insert_or_assign(id, std::move(record));
    return MakePointerValue(id);
}

Value SetCanvasOperation(Value& request) {
    // Always returns 0, also for an unknown canvas. An empty backcolor keeps the current one. The
    // widget is moved only when a rect is given, and it is repainted in any case.
    const GuiObjectId id = ReadRequestHandle(request, "canvas");
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = CanvasRegistry.find(id);
        if (entry == CanvasRegistry.end()) return MakeIntValue(0);
        if (HasRequestKey(request, "backcolor")) {
            std::string colour = ReadRequestText(request, "backcolor");
            if (!colour.empty()) {
                entry->second->hasBackColor = true;
                entry->second->backColor = std::move(colour);
            }
        }
    }
    const FoundControl found = FindRegisteredControl(id);
    if (found.found) {
        RunOnUiThread([&] {
            if (!found.window || !found.control) return;
            if (HasRequestKey(request, "rect")) MoveGuiChild(*found.window, *found.control, request);
            found.control->update();
        });
    }
    return MakeIntValue(0);
}

Value GetCanvasOperation(Value& request) {
    // The rect is read from the widget on the UI thread; an unregistered canvas or a widget
    // already gone gives an empty Value.
    const FoundControl found = FindRegisteredControl(ReadRequestHandle(request, "canvas"));
    Value result;
    if (!found.found) return result;
    RunOnUiThread([&] {
        if (found.control) result = ChildRectValue(*found.control);
    });
    return result;
}

DrawItem MakeDrawItem(Value& request, float height) {
    // Later keys override earlier ones: "point1" wins over "point", and "color_line" over "color".
    // Keys left out keep DrawItem's defaults. The rect and points are converted with the canvas
    // height, since scripts measure from its bottom edge.
    DrawItem item;
    item.kind = ReadRequestText(request, "object");
    const double width = ReadRequestNumber(request, "width");
    // A width that is zero, negative or missing becomes 1.0.
    item.width = width > 0 ? width : 1.0;
    if (HasRequestKey(request, "rect")) item.rect = CanvasRectFromValue(ReadRequestValue(request, "rect"), height);
    if (HasRequestKey(request, "point")) item.point1 = ReadRequestPoint(request, "point", height);
    if (HasRequestKey(request, "point1")) item.point1 = ReadRequestPoint(request, "point1", height);
    if (HasRequestKey(request, "point2")) item.point2 = ReadRequestPoint(request, "point2", height);
    if (HasRequestKey(request, "color")) item.lineColour = ReadRequestText(request, "color");
    if (HasRequestKey(request, "color_line")) item.lineColour = ReadRequestText(request, "color_line");
    if (HasRequestKey(request, "color_fill")) item.fillColour = ReadRequestText(request, "color_fill");
    if (HasRequestKey(request, "fill")) item.fill = ReadRequestFlag(request, "fill");
    if (HasRequestKey(request, "text")) item.text = ToQString(ReadRequestText(request, "text"));
    if (HasRequestKey(request, "font")) item.font = ToQString(ReadRequestText(request, "font"));
    if (HasRequestKey(request, "size")) item.size = CutToInt32(ReadRequestNumber(request, "size"));
    if (HasRequestKey(request, "align")) item.align = ReadRequestFlag(request, "align");
    if (HasRequestKey(request, "round")) item.round = ReadRequestFlag(request, "round");
    if (HasRequestKey(request, "x_radius")) item.xRadius = ReadRequestNumber(request, "x_radius");
    if (HasRequestKey(request, "y_radius")) item.yRadius = ReadRequestNumber(request, "y_radius");
    if (HasRequestKey(request, "image")) item.image = ReadRequestHandle(request, "image");
    return item;
}

Value DrawObjectOperation(Value& request) {
    const GuiObjectId id = ReadRequestHandle(request, "canvas");
    // The shared_ptr keeps the record alive after the lock, even if the canvas is removed
    // meanwhile. When no widget is found, the height stays 0 for the coordinate conversion.
    std::shared_ptr<CanvasRecord> record;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = CanvasRegistry.find(id);
        if (entry == CanvasRegistry.end()) return MakeIntValue(0);
        record = entry->second;
    }
    const FoundControl found = FindRegisteredControl(id);
    int height = 0;
    if (found.found) {
        RunOnUiThread([&] {
            if (found.control) height = found.control->height();
        });
    }
    // "clear" is checked first, so a request with both "clear" and "object" only clears; a request
    // with neither just repaints.
    if (HasRequestKey(request, "clear")) {
        GuiRegistryGuard guard(GuiRegistryLock);
        record->items.clear();
    } else if (HasRequestKey(request, "object")) {
        DrawItem item = MakeDrawItem(request, static_cast<float>(height));
        GuiRegistryGuard guard(GuiRegistryLock);
        record->items.push_back(std::move(item));
    }
    if (found.found) {
        RunOnUiThread([&] {
            if (found.control) found.control->update();
        });
    }
    return MakeIntValue(0);
}

Value OpenImageOperation(Value& request) {
    const GuiObjectId id = TakeGuiObjectId();
    const std::string fileName = ReadRequestText(request, "filename");
    QImage image;
    // An empty name, or a file QImage cannot load, sets the host error and gives an empty Value.
    if (fileName.empty() || !image.load(ToQString(fileName))) {
        SetHostError("Unable to open image file on Linux: " + fileName);
        return Value();
    }
    GuiRegistryGuard guard(GuiRegistryLock);
    ImageRegistry.insert_or_assign(id, std::move(image));
    return MakePointerValue(id);
}

Value SaveImageOperation(Value& request) {
    const GuiObjectId id = TakeGuiObjectId();
    const GuiObjectId canvasId = ReadRequestHandle(request, "canvas");
    const std::string fileName = ReadRequestText(request, "filename");
    CanvasPicture picture;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = CanvasRegistry.find(canvasId);
        if (entry == CanvasRegistry.end()) return Value();
        // The picture is copied under the lock, and the widget size is read afterwards on the UI
        // thread.
        picture = TakeCanvasPicture(*entry->second);
    }
    const FoundControl found = FindRegisteredControl(canvasId);
    int width = 0;
    int height = 0;
    if (found.found) {
        RunOnUiThread([&] {
            if (!found.control) return;
            width = found.control->width();
            height = found.control->height();
        });
    }
    // Both sides are at least 1, so a canvas without a widget still yields a 1 x 1 image.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    bool saved = false;
    {
        // Painting and encoding touch no Value: other threads go on meanwhile.
        WaitOutsideInterpreter outside;
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            PaintCanvas(painter, picture, width, height, false);
        }
        // The file is written as PNG whatever its suffix. On success the image is also registered
        // under a new id, so it can be drawn like an opened image.
        saved = !fileName.empty() && image.save(ToQString(fileName), "PNG");
    }
    if (!saved) {
        SetHostError("Unable to save canvas image on Linux: " + fileName);
        return Value();
    }
    GuiRegistryGuard guard(GuiRegistryLock);
    ImageRegistry.insert_or_assign(id, std::move(image));
    return MakePointerValue(id);
}

Value CloseImageOperation(Value& request) {
    // Always returns 0, and an unknown id does nothing. Canvases still drawing the id stop showing
    // it at their next paint, since each paint looks images up again.
    const GuiObjectId id = ReadRequestHandle(request, "image");
    QImage closed;  // released after the lock
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto entry = ImageRegistry.find(id);
        if (entry != ImageRegistry.end()) {
            closed = std::move(entry->second);
            ImageRegistry.erase(entry);
        }
    }
    return MakeIntValue(0);
}

}  // namespace

QRectF LayoutTextRect(const DrawItem& item, const QFont& font) {
    // The text is measured unwrapped in the given font. An aligned 40 x 20 text at point1 (100,
    // 50) centres there, giving (80, 40, 40, 20). Otherwise point1 is the bottom-left corner,
    // giving (100, 30, 40, 20).
    const QSizeF measured = QFontMetricsF(font).size(0, item.text);
    const double mw = measured.width();
    const double mh = measured.height();
    if (item.align) return QRectF(item.point1.x() - mw / 2, item.point1.y() - mh / 2, mw, mh);
    return QRectF(item.point1.x(), item.point1.y() - mh, mw, mh);
}

CanvasPicture TakeCanvasPicture(const CanvasRecord& record) {
    // Copies the record and each image its image items name, leaving out ids no longer in
    // ImageRegistry. Every caller here holds GuiRegistryLock while this reads the registry.
    CanvasPicture picture{record, {}};
    for (const DrawItem& item : record.items) {
        if (item.kind != "image") continue;
        auto image = ImageRegistry.find(item.image);
        if (image != ImageRegistry.end()) picture.images.emplace(image->first, image->second);
    }
    return picture;
}

void PaintCanvas(QPainter& painter, const CanvasPicture& picture, int width, int height, bool roundCorners) {
    const CanvasRecord& record = picture.record;
    // The whole width x height is first filled with the background. Items follow in list order, so
    // later ones cover earlier ones. Each is drawn between save and restore, so its pen, brush and
    // font do not carry over to the next item.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const ArgbColour background = record.hasBackColor ? ParseColourText(record.backColor) : SystemWindowColour();
    painter.fillRect(QRectF(0, 0, width, height), QColor::fromRgba(background));
    for (const DrawItem& item : record.items) {
        painter.save();
        DrawOneItem(painter, item, picture.images, roundCorners);
        painter.restore();
    }
}

// ---- CNerlCanvasWnd ----

CNerlCanvasWnd::CNerlCanvasWnd(GuiObjectId canvasId, GuiObjectId ownerId, QWidget* parent)
    : QWidget(parent), canvasId_(canvasId), windowId(ownerId) {
    // Every paint covers the whole canvas: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    // Click focus matches mousePressEvent, which takes focus on a left press.
    setFocusPolicy(Qt::ClickFocus);
}

void CNerlCanvasWnd::paintEvent(QPaintEvent*) {
    // A zero-size widget, or a canvas with no record, paints nothing. Otherwise the picture is
    // drawn into an off-screen buffer with rounded corners, then copied to the widget in one step.
    if (width() <= 0 || height() <= 0) return;
    CanvasPicture picture;
    {
        GuiRegistryGuard guard(GuiRegistryLock);
        auto record = CanvasRegistry.find(canvasId_);
        if (record == CanvasRegistry.end()) return;
        picture = TakeCanvasPicture(*record->second);
    }
    QImage buffer(width(), height(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&buffer);
        PaintCanvas(painter, picture, width(), height(), true);
    }
    QPainter(this).drawImage(0, 0, buffer);
}

// Maps a canvas pixel into the parent window and flips y against the window's height. In a
// 600-high window, a point at window (30, 100) becomes (30, 500). Without a parent, the canvas's
// own height is used.
QPointF CNerlCanvasWnd::WindowPoint(const QPoint& canvasPoint) const {
    const QWidget* window = parentWidget();
    if (!window) return QPointF(canvasPoint.x(), height() - canvasPoint.y());
    const QPoint inWindow = mapTo(window, canvasPoint);
    return QPointF(inWindow.x(), window->height() - inWindow.y());
}

void CNerlCanvasWnd::mousePressEvent(QMouseEvent* event) {
    // Handled here, not passed on: the window would deliver the press again.
    event->accept();
    // Only the left button starts a press; other buttons are accepted and dropped.
    if (event->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    mouseDown = true;
    longPressFired = false;
    startPoint = lastPoint = event->position().toPoint();
    // Starting the timer again replaces one already running.
    longPressTimer.start(LongPressTimerMs, this);
    const QPointF point = WindowPoint(startPoint);
    DeliverMouseEvent(GuiEvent::LeftMouseDown, windowId, point.x(), point.y(), true);
}

void CNerlCanvasWnd::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    // A drag is reported only between a left press and its release; other moves are dropped.
    if (!mouseDown) return;
    lastPoint = event->position().toPoint();
    const QPointF point = WindowPoint(lastPoint);
    DeliverMouseEvent(GuiEvent::LeftMouseDragged, windowId, point.x(), point.y(), false);
}

void CNerlCanvasWnd::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Stopping the timer means a release before the delay never fires a long press. The swipe is
    // judged from the press point to the release point, both in window coordinates.
    if (!mouseDown || event->button() != Qt::LeftButton) return;
    longPressTimer.stop();
    mouseDown = false;
    const QPointF start = WindowPoint(startPoint);
    const QPointF end = WindowPoint(event->position().toPoint());
    DeliverMouseEvent(GuiEvent::LeftMouseUp, windowId, end.x(), end.y(), false);
    DetectSwipe(windowId, end.x() - start.x(), end.y() - start.y(), start.x(), start.y(), end.x(), end.y());
}

void CNerlCanvasWnd::timerEvent(QTimerEvent* event) {
    // Other timers are passed on to QWidget. A long press fires at most once per press, only while
    // the button is down, and reports the last point moved to.
    if (event->timerId() != longPressTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    longPressTimer.stop();
    if (!mouseDown || longPressFired) return;
    longPressFired = true;
    const QPointF point = WindowPoint(lastPoint);
    DeliverLongPress(windowId, point.x(), point.y());
}

void RegisterCanvasOperations(GuiOperationTable& table) {
    table.Add("CreateCanvas", CreateCanvasOperation);
    table.Add("SetCanvas", SetCanvasOperation);
    table.Add("GetCanvas", GetCanvasOperation);
    table.Add("DrawObject", DrawObjectOperation);
    table.Add("OpenImage", OpenImageOperation);
    table.Add("SaveImage", SaveImageOperation);
    table.Add("CloseImage", CloseImageOperation);
}
