#pragma once
// A panel that stands in for a window frame: a white rounded rectangle inside a soft grey
// shadow ring that fades outward. Meant for a translucent frameless window.
#include <QColor>
#include <QWidget>

class QPainter;

class ShadowWidget : public QWidget {
    Q_OBJECT
public:
    explicit ShadowWidget(QWidget* parent = nullptr);

    void setShadowWidth(int width);
    int shadowWidth() const { return shadowWidth_; }

    // Alpha of ring `i` (0 at the rectangle's edge): 150 − 50·√i, truncated.
    static int ringAlpha(int i);
    // Paints the panel into a `size` area (used by paintEvent and by image rendering).
    void paintPanel(QPainter& painter, const QSize& size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int shadowWidth_ = 3;
    QColor background_ = Qt::white;
    int cornerRadius_ = 8;
};
