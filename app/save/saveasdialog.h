#pragma once

#include <QFileDialog>

// The file dialog of Save As, with the filters of SaveFilters. A name typed without a suffix gets
// the chosen filter's before the dialog asks about replacing a file of that name.
class SaveAsDialog : public QFileDialog
{
    Q_OBJECT

public:
    // Starts at startPath (a folder, or a file whose name is proposed) with filter chosen.
    SaveAsDialog(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter);

    // Asks as QFileDialog::getSaveFileName() does: the file to write, empty when the user
    // cancels; *selectedFilter is chosen at first and is the filter chosen at the end.
    static QString ask(QWidget *parent, const QString &caption, const QString &startPath, QString *selectedFilter);

public slots:
    void accept() override;
};
