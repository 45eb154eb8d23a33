#include "app/save/saveasdialog.h"

#include "app/save/savefilters.h"

SaveAsDialog::SaveAsDialog(QWidget *parent, const QString &caption, const QString &startPath, const QString &filter)
    : QFileDialog(parent, caption, startPath, SaveFilters::filterString())
{
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    selectNameFilter(filter);
}

QString SaveAsDialog::ask(QWidget *parent, const QString &caption, const QString &startPath, QString *selectedFilter)
{
    SaveAsDialog dialog(parent, caption, startPath, *selectedFilter);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

void SaveAsDialog::accept()
{
    // The filter chosen last, by the user or by a program, gives the suffix.
    setDefaultSuffix(SaveFilters::suffixOf(selectedNameFilter()));
    QFileDialog::accept();
}
