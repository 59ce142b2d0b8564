/*
 * Builds the title bar's row of buttons and turns each click into its signal. The maximise and
 * restore buttons swap with each other on click, so only one of them shows at a time, starting
 * with maximise.
 */
#include "replacer/title_widget.h"

#include <QHBoxLayout>
#include <QPushButton>

TitleWidget::TitleWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    logoButton = addButton("logoButton", &TitleWidget::onLogoClicked);
    layout->addStretch();
    minButton = addButton("minButton", &TitleWidget::onMinClicked);
    maxButton = addButton("maxButton", &TitleWidget::onMaxClicked);
    restoreButton = addButton("restoreButton", &TitleWidget::onRestoreClicked);
    closeButton = addButton("closeButton", &TitleWidget::onCloseClicked);
    restoreButton->hide();
}

// Creates a child button with the given object name and appends it to the layout made in the
// constructor, which must exist before the first call.
QPushButton* TitleWidget::addButton(const QString& objectName, void (TitleWidget::*slot)())
{
    auto* button = new QPushButton(this);
    button->setObjectName(objectName);
    layout()->addWidget(button);
    connect(button, &QPushButton::clicked, this, slot);
    return button;
}

void TitleWidget::onMinClicked() { emit minclicked(); }

// Emits first, then swaps to the restore button; onRestoreClicked swaps back.
void TitleWidget::onMaxClicked()
{
    emit maxclicked();
    restoreButton->show();
    maxButton->hide();
}

void TitleWidget::onRestoreClicked()
{
    emit restoreclicked();
    maxButton->show();
    restoreButton->hide();
}

void TitleWidget::onCloseClicked() { emit closeclicked(); }

void TitleWidget::onLogoClicked() { emit logoclicked(); }
