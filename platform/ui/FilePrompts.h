#pragma once

#include <QString>

class QWidget;

namespace platform::ui {

struct FilePrompt
{
    enum class Kind
    {
        OpenFile,
        SaveFile,
        ChooseFolder
    };

    Kind kind = Kind::OpenFile;
    QString title;
    // The folder, or the file (for saving: the proposed name), to start in.
    QString start;
    // Qt filter text, "Images (*.jpg *.bmp);;All files (*)"; unused for folders.
    QString filter;
    // Added to a chosen file name that has no extension ("xls", no dot).
    QString defaultSuffix;
    // Saving: the dialog itself asks before a chosen file that exists is replaced.
    bool confirmOverwrite = false;
};

// The file and folder pickers of a program, handed to forms at construction.
// Each answers a path, or an empty text when the operator cancelled.
// User-interface thread only.
class FilePrompts
{
public:
    virtual ~FilePrompts() = default;

    virtual QString ask(const FilePrompt& prompt, QWidget* parent = nullptr) = 0;

    QString openFile(const QString& title, const QString& start, const QString& filter, QWidget* parent = nullptr)
    {
        return ask(FilePrompt{FilePrompt::Kind::OpenFile, title, start, filter, {}, false}, parent);
    }
    // Asks no overwrite question: callers that must ask one do it through
    // their MessageService with their own text.
    QString saveFile(const QString& title, const QString& start, const QString& filter, QWidget* parent = nullptr)
    {
        return ask(FilePrompt{FilePrompt::Kind::SaveFile, title, start, filter, {}, false}, parent);
    }
    QString chooseFolder(const QString& title, const QString& start, QWidget* parent = nullptr)
    {
        return ask(FilePrompt{FilePrompt::Kind::ChooseFolder, title, start, {}, {}, false}, parent);
    }
};

// Production: Qt's file dialogs.
class QtFilePrompts final : public FilePrompts
{
public:
    QString ask(const FilePrompt& prompt, QWidget* parent = nullptr) override;
};

} // namespace platform::ui
