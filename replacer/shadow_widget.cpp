#include "replacer/shadow_widget.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

ShadowWidget::ShadowWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

void ShadowWidget::setShadowWidth(int width)
{
    shadowWidth_ = width;
    update();
}

// Ring 0 gets 150, ring 1 gets 100 and ring 4 gets 50; at width 6 the outermost ring, 5, gets 150
// − 111.8, which truncates to 38.
int ShadowWidget::ringAlpha(int i) { return static_cast<int>(150.0 - 50.0 * std::sqrt(static_cast<double>(i))); }

void ShadowWidget::paintPanel(QPainter& painter, const QSize& size) const
{
    const int s = shadowWidth_;
    const int w = size.width();
    const int h = size.height();
    painter.setRenderHint(QPainter::Antialiasing);

    painter.setPen(Qt::NoPen);
    painter.setBrush(background_);
    painter.drawRoundedRect(QRect(s, s, w - 2 * s, h - 2 * s), cornerRadius_, cornerRadius_);

    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < s; ++i) {
        QPainterPath ring;
        ring.setFillRule(Qt::WindingFill);
        // Ring i lies i pixels outside the rectangle: at width 6 in a 282-wide panel, ring 0
        // starts at x 6 and is 270 wide, and ring 5 starts at x 1 and is 280 wide.
        ring.addRect(s - i, s - i, w - 2 * (s - i), h - 2 * (s - i));
        painter.setPen(QPen(QColor(80, 80, 80, ringAlpha(i)), 1, Qt::SolidLine));
        painter.drawPath(ring);
    }
}

void ShadowWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPanel(painter, size());
}
