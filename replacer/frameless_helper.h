#pragma once
// Frameless windows without a system frame: an event filter that lets registered top-level
// widgets be dragged by a 30-pixel title band along their top edge and, when enabled, resized
// at a 5-pixel band along their borders, with the matching resize cursors.
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

// Which borders of a frame rectangle a global point lies on.
struct EdgeHitTest {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
    bool topLeft = false;
    bool bottomLeft = false;
    bool topRight = false;
    bool bottomRight = false;
    bool onEdges = false;

    void reset() { *this = EdgeHitTest(); }
    // A negative frame origin counts as 0.
    static EdgeHitTest at(const QPoint& global, const QRect& frame);
};

// Settings shared by every widget of one FrameLessHelper, read at each event.
struct FrameSettings {
    bool movable = true;
    bool resizable = true;
};

// The frame state of one registered widget: makes it frameless with mouse tracking and hover
// while it lives, and gives the widget its window flags back afterwards.
class WidgetFrameState {
public:
    WidgetFrameState(const FrameSettings* settings, QWidget* widget);
    ~WidgetFrameState();
    WidgetFrameState(const WidgetFrameState&) = delete;
    WidgetFrameState& operator=(const WidgetFrameState&) = delete;

    void handleEvent(QEvent* event);
    // The widget is going away with the helper: leave it alone.
    void forget() { widget.clear(); }

private:
    void onPress(const QPoint& local, const QPoint& global);
    void onRelease();
    void onMove(const QPoint& global, bool buttonDown);
    void resizeTo(const QPoint& global);
    void updateCursor(const QPoint& global);
    void unsetChangedCursor();

    const FrameSettings* settings;
    QPointer<QWidget> widget;
    QPoint dragOffset;
    EdgeHitTest pressHit;
    EdgeHitTest hoverHit;
    bool leftButtonPressed = false;
    bool cursorChanged = false;
    bool titleBandPressed = false;
    Qt::WindowFlags savedFlags;
};

class FrameLessHelper : public QObject {
    Q_OBJECT
public:
    explicit FrameLessHelper(QObject* parent = nullptr);
    ~FrameLessHelper() override;

    // Registers a top-level widget; a widget registered before is left as it is.
    void attachWidget(QWidget* widget);
    void setMovable(bool movable);
    void setResizable(bool resizable);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forgetWidget(QObject* widget);
    bool deletedWithParent() const;

    QHash<QObject*, WidgetFrameState*> widgets; // keyed by the registered widget
    FrameSettings settings;
};
