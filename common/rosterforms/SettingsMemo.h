#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

namespace platform::ui {
class MessageService;
}

namespace common::rosterforms {

// Reads a settings file of the program folder whole into a memo box, one
// line a line. Gives 0 when read, and also when reading failed after its
// "File Error" message (the box is then empty); -1 for an empty name, 1 for a
// missing file, 2 for a file far too large to be one (the box keeps its text).
int loadSettingsIntoMemo(platform::ui::MessageService& messages,
                         QWidget* parent,
                         QPlainTextEdit* box,
                         const QString& fileName);

} // namespace common::rosterforms
