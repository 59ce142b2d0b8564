#pragma once
// A title bar for frameless windows: logo, minimise, maximise/restore and close buttons that
// report their clicks as signals. Maximise swaps itself for the restore button and back.
#include <QWidget>

class QPushButton;

class TitleWidget : public QWidget {
    Q_OBJECT
public:
    explicit TitleWidget(QWidget* parent = nullptr);

signals:
    void minclicked();
    void maxclicked();
    void restoreclicked();
    void closeclicked();
    void logoclicked();

public slots:
    void onMinClicked();
    void onMaxClicked();
    void onRestoreClicked();
    void onCloseClicked();
    void onLogoClicked();

private:
    QPushButton* addButton(const QString& objectName, void (TitleWidget::*slot)());

    QPushButton* logoButton;
    QPushButton* minButton;
    QPushButton* maxButton;
    QPushButton* restoreButton;
    QPushButton* closeButton;
};
