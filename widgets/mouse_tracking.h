#pragma once
// The mouse notifications the kit's controls draw from: every mouse move over the control
// (its arrival included) reaches OnMouseMove, its departure OnMouseLeave.
#include <QEvent>
#include <QMouseEvent>

template <typename Base>
class MouseTracking : public Base {
public:
    explicit MouseTracking(QWidget* parent = nullptr) : Base(parent) { this->setMouseTracking(true); }

protected:
    virtual void OnMouseMove() = 0;
    virtual void OnMouseLeave() = 0;

    void enterEvent(QEvent* event) override
    {
        OnMouseMove();
        Base::enterEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        OnMouseMove();
        Base::mouseMoveEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        OnMouseLeave();
        Base::leaveEvent(event);
    }
};
