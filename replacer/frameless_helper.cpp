/*
 * Gives attached widgets a movable, resizable frame of their own. FrameLessHelper filters each
 * attached widget's mouse and hover events and hands them to that widget's WidgetFrameState. A
 * left press records which edges it hit and its offset into the frame. While the button is held,
 * moves either resize along those edges or drag the window from the top 30 pixels; with no button
 * held, moves set the resize cursor. All states read one FrameSettings through a pointer, so
 * setMovable and setResizable take effect at the next event. Each state restores its widget's
 * flags when deleted, unless it was told to forget the widget.
 */
#include "replacer/frameless_helper.h"

#include <QHoverEvent>
#include <QMouseEvent>

namespace {
const int kBorderBand = 5;
const int kTitleBand = 30;
} // namespace

EdgeHitTest EdgeHitTest::at(const QPoint& global, const QRect& frame)
{
    // With a negative origin, both bands are measured from 0: for x = -10 and width 400, the left
    // band is 0..5 and the right band is 395..400.
    const int x0 = frame.x() < 0 ? 0 : frame.x();
    const int y0 = frame.y() < 0 ? 0 : frame.y();
    const int px = global.x();
    const int py = global.y();
    EdgeHitTest hit;
    // Each band is inclusive at both ends, 6 pixels wide. For x0 = 100 and width 300, the left
    // band is 100..105 and the right band is 395..400.
    hit.left = x0 <= px && px <= x0 + kBorderBand;
    hit.right = x0 + frame.width() - kBorderBand <= px && px <= x0 + frame.width();
    hit.top = y0 <= py && py <= y0 + kBorderBand;
    hit.bottom = y0 + frame.height() - kBorderBand <= py && py <= y0 + frame.height();
    hit.topLeft = hit.left && hit.top;
    hit.bottomLeft = hit.left && hit.bottom;
    hit.topRight = hit.right && hit.top;
    hit.bottomRight = hit.right && hit.bottom;
    // onEdges alone decides whether a press starts a resize.
    hit.onEdges = hit.left || hit.right || hit.top || hit.bottom;
    return hit;
}

WidgetFrameState::WidgetFrameState(const FrameSettings* settings, QWidget* widget)
    : settings(settings), widget(widget), savedFlags(widget->windowFlags())
{
    // savedFlags is read before FramelessWindowHint is added, so the destructor can give back the
    // original flags.
    widget->setWindowFlags(savedFlags | Qt::FramelessWindowHint);
    // Mouse tracking and WA_Hover make the widget deliver button-less MouseMove and HoverMove
    // events, which drive the resize cursor.
    widget->setMouseTracking(true);
    widget->setAttribute(Qt::WA_Hover, true);
}

WidgetFrameState::~WidgetFrameState()
{
    // A cleared pointer, from forget() or a destroyed widget, means the widget is left as it is.
    if (!widget)
        return;
    widget->setMouseTracking(false);
    widget->setWindowFlags(savedFlags);
    widget->setAttribute(Qt::WA_Hover, false);
}

void WidgetFrameState::handleEvent(QEvent* event)
{
    if (!widget)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            onPress(mouse->pos(), mouse->globalPos());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            onRelease();
        break;
    case QEvent::MouseMove:
        // Whether the button counts as down comes from the press this state saw, not from the move
        // event's own buttons.
        onMove(static_cast<QMouseEvent*>(event)->globalPos(), leftButtonPressed);
        break;
    case QEvent::HoverMove:
        // Hover positions are widget-local, so they are mapped to global coordinates before the
        // edge test.
        onMove(widget->mapToGlobal(static_cast<QHoverEvent*>(event)->pos()), false);
        break;
    case QEvent::Leave:
        // During a drag, the resize cursor is kept even after the pointer leaves the widget.
        if (!leftButtonPressed)
            widget->unsetCursor();
        break;
    default:
        break;
    }
}

void WidgetFrameState::onPress(const QPoint& local, const QPoint& global)
{
    leftButtonPressed = true;
    // local is widget-relative, so the title band is the widget's top 30 pixels.
    titleBandPressed = local.y() < kTitleBand;
    const QRect frame = widget->frameGeometry();
    pressHit = EdgeHitTest::at(global, frame);
    // Example: a press at global (500,300) on a frame at (400,250) gives an offset of (100,50). A
    // later move to (600,320) then places the window at (500,270).
    dragOffset = global - frame.topLeft();
}

void WidgetFrameState::onRelease()
{
    leftButtonPressed = false;
    titleBandPressed = false;
    pressHit.reset();
}

void WidgetFrameState::onMove(const QPoint& global, bool buttonDown)
{
    if (!buttonDown) {
        if (settings->resizable)
            updateCursor(global);
        return;
    }
    // An edge press resizes even inside the title band, since resizing is tested before moving.
    if (settings->resizable && pressHit.onEdges)
        resizeTo(global);
    else if (settings->movable && titleBandPressed)
        widget->move(global - dragOffset);
}

void WidgetFrameState::resizeTo(const QPoint& global)
{
    const QRect frame = widget->frameGeometry();
    int left = frame.left();
    int top = frame.top();
    int right = frame.right();
    int bottom = frame.bottom();
    // Corners are tested before single edges, because a corner press also sets both of its edges.
    if (pressHit.topLeft) {
        left = global.x();
        top = global.y();
    } else if (pressHit.bottomLeft) {
        left = global.x();
        bottom = global.y();
    } else if (pressHit.topRight) {
        right = global.x();
        top = global.y();
    } else if (pressHit.bottomRight) {
        right = global.x();
        bottom = global.y();
    } else if (pressHit.left) {
        left = global.x();
    } else if (pressHit.right) {
        right = global.x();
    } else if (pressHit.top) {
        top = global.y();
    } else if (pressHit.bottom) {
        bottom = global.y();
    }
    QRect next(QPoint(left, top), QPoint(right, bottom));
    // If the pointer crosses the opposite edge, for example right dragged left of left, the
    // rectangle is invalid and this move is ignored.
    if (!next.isValid())
        return;
    // Below the minimum width, the edge that moved is put back. With a minimum of 200, a frame
    // spanning 100..399 and right dragged to 250, the width is 151, so right returns to 399.
    if (next.width() < widget->minimumWidth()) {
        if (left == frame.left())
            next.setRight(frame.right());
        else
            next.setLeft(frame.left());
    }
    if (next.height() < widget->minimumHeight()) {
        if (top == frame.top())
            next.setBottom(frame.bottom());
        else
            next.setTop(frame.top());
    }
    widget->setGeometry(next);
}

void WidgetFrameState::updateCursor(const QPoint& global)
{
    // A maximized or full-screen window shows no resize cursor.
    if (widget->isMaximized() || widget->isFullScreen()) {
        unsetChangedCursor();
        return;
    }
    hoverHit = EdgeHitTest::at(global, widget->frameGeometry());
    Qt::CursorShape shape;
    if (hoverHit.topLeft || hoverHit.bottomRight)
        shape = Qt::SizeFDiagCursor;
    else if (hoverHit.topRight || hoverHit.bottomLeft)
        shape = Qt::SizeBDiagCursor;
    else if (hoverHit.left || hoverHit.right)
        shape = Qt::SizeHorCursor;
    else if (hoverHit.top || hoverHit.bottom)
        shape = Qt::SizeVerCursor;
    else {
        unsetChangedCursor();
        return;
    }
    widget->setCursor(shape);
    // cursorChanged lets unsetChangedCursor clear only a cursor this state set, leaving the
    // widget's own cursor alone otherwise.
    cursorChanged = true;
}

void WidgetFrameState::unsetChangedCursor()
{
    if (cursorChanged) {
        widget->unsetCursor();
        cursorChanged = false;
    }
}

FrameLessHelper::FrameLessHelper(QObject* parent) : QObject(parent) { }

FrameLessHelper::~FrameLessHelper()
{
    // Deleted among the children of a widget that is itself being destroyed: that widget and
    // its descendants are past the point where their window flags matter.
    QObject* dyingParent = deletedWithParent() ? parent() : nullptr;
    for (auto it = widgets.begin(); it != widgets.end(); ++it) {
        // Walks up from each widget through its parents; if the dying parent is reached, that
        // widget is forgotten, so its state's destructor does not touch it. Every other widget
        // gets its flags back.
        for (QObject* o = it.key(); dyingParent && o; o = o->parent()) {
            if (o == dyingParent) {
                it.value()->forget();
                break;
            }
        }
        delete it.value();
    }
}

bool FrameLessHelper::deletedWithParent() const
{
    // While a parent deletes its children it has already cleared its own entry of the child.
    return parent() && !parent()->children().contains(const_cast<FrameLessHelper*>(this));
}

void FrameLessHelper::attachWidget(QWidget* widget)
{
    // A null widget or one already registered is ignored, so the filter and the destroyed
    // connection are installed only once per widget.
    if (!widget || widgets.contains(widget))
        return;
    widgets.insert(widget, new WidgetFrameState(&settings, widget));
    widget->installEventFilter(this);
    // When the widget is destroyed, forgetWidget drops its entry and deletes its state after
    // forget(), so the destructor leaves the widget alone.
    connect(widget, &QObject::destroyed, this, &FrameLessHelper::forgetWidget);
}

void FrameLessHelper::forgetWidget(QObject* widget)
{
    WidgetFrameState* state = widgets.take(widget);
    if (state) {
        state->forget();
        delete state;
    }
}

void FrameLessHelper::setMovable(bool movable) { settings.movable = movable; }

void FrameLessHelper::setResizable(bool resizable) { settings.resizable = resizable; }

bool FrameLessHelper::eventFilter(QObject* watched, QEvent* event)
{
    WidgetFrameState* state = widgets.value(watched);
    if (state) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Leave:
        case QEvent::HoverMove:
            state->handleEvent(event);
            // Returning true consumes these events, so the registered widget never receives its
            // own mouse, leave or hover events. Other event types, and unregistered objects, pass
            // through normally.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
