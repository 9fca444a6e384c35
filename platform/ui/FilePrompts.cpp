/*
 * Shows Qt's file and folder pickers by one of two routes: a QFileDialog set up here when a
 * default suffix or an overwrite question is wanted, otherwise Qt's static functions.
 */
#include "FilePrompts.h"

#include <QApplication>
#include <QFileDialog>

namespace platform::ui {

QString QtFilePrompts::ask(const FilePrompt& prompt, QWidget* parent)
{
    // Over the window the operator works in, when the caller names none.
    if (!parent)
        parent = QApplication::activeWindow();
    // The static functions take no default suffix, and the save call below turns the overwrite
    // question off. So saving with suffix "xls" builds its own dialog, while the same prompt with
    // neither wish goes to getSaveFileName.
    if (prompt.kind != FilePrompt::Kind::ChooseFolder && (!prompt.defaultSuffix.isEmpty() || prompt.confirmOverwrite)) {
        const bool open = prompt.kind == FilePrompt::Kind::OpenFile;
        QFileDialog dialog(parent, prompt.title, prompt.start, prompt.filter);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        dialog.setDefaultSuffix(prompt.defaultSuffix);
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !prompt.confirmOverwrite);
        // value(0) yields an empty text if the list is empty, matching the cancelled case.
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }
    switch (prompt.kind) {
    case FilePrompt::Kind::OpenFile:
        return QFileDialog::getOpenFileName(parent, prompt.title, prompt.start, prompt.filter);
    case FilePrompt::Kind::SaveFile:
        return QFileDialog::getSaveFileName(
            parent, prompt.title, prompt.start, prompt.filter, nullptr, QFileDialog::DontConfirmOverwrite);
    case FilePrompt::Kind::ChooseFolder:
        return QFileDialog::getExistingDirectory(parent, prompt.title, prompt.start);
    }
    return {};
}

} // namespace platform::ui
