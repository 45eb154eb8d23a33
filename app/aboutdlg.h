#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: product name and version, links to the web site and to support, the
// application picture. Its texts are the same in every language.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent);

public slots:
    void okClicked();

private:
    QLabel *titleLabel = nullptr;
    QLabel *supportLabel = nullptr;
    QLabel *siteLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QPushButton *okButton = nullptr;
};
