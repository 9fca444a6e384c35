#include "FilePrompts.h"

#include <QFileDialog>

namespace platform::ui {

QString QtFilePrompts::ask(const FilePrompt& prompt, QWidget* parent)
{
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
