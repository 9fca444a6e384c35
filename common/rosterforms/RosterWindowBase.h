#pragma once

#include "common/roster/FieldMap.h"
#include "common/rosterquery/RosterDatabase.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace platform::ui {
class MessageService;
}

namespace common::rosterforms {

// What the main windows of the sheet printer and the entry program hold of
// the roster, and the start-up routines they share: the settings read into
// the hidden memo box, the connection of the data-source settings, the field
// map and the hand-over file. Each window runs them in its own start-up.
// Both windows are fixed tool windows that stay on top. User-interface
// thread only.
class RosterWindowBase : public QWidget
{
    Q_OBJECT

public:
    // -1 empty name, 1 no such file, 2 too large to read, 0 read (also after
    // a read error, which is reported).
    int LoadTextIntoMemo(QPlainTextEdit* box, const QString& fileName);
    // -1 when the box holds no text, else 0. A connection that fails asks the
    // program to end; the start-up goes on and the database's error shows
    // with its first statement.
    int ConnectFromDataIni(QPlainTextEdit* box);
    // False when the field map could not be read (the error was shown).
    bool LoadFieldMap();
    void InitNumericFlags();
    void ReadHandOverIni();
    // True with the path, or false (path untouched) when the camera settings
    // cannot be read.
    bool PhotoPathFor(const QString& key, QString& path);

    // How opening the roster at start-up ended.
    enum class RosterStart
    {
        Stopped,          // a settings file or the field map could not be read (reported)
        NoDataSourceText, // the data-source settings hold no text
        Ready             // connected (or asked to end), table, field map and hand-over read
    };
    // The start-up's shared steps: the data-source settings, the connection,
    // the table name, the field map with its numeric flags, the hand-over file.
    RosterStart openRoster();

    // True once a failed connection asked the program to end.
    bool quitRequested() const { return m_quitRequested; }

    // Settings files are read whole into this hidden box.
    QPlainTextEdit* mmo1 = nullptr;
    QString keyColumn;
    QString keyValue;
    QString tableName;
    common::roster::FieldMap fieldMap;
    // con1 and qry1: every statement of the program runs through them.
    common::rosterquery::RosterDatabase db;

signals:
    // A connection that failed at start asks the program to end once its
    // message loop runs.
    void quitRequestedSignal();

protected:
    RosterWindowBase(platform::ui::MessageService& messages, common::rosterquery::RowReading reading, QWidget* parent);
    ~RosterWindowBase() override;

    QStringList memoLines() const;
    // Shows a database error as the framework's own error report would.
    void reportDbError(const platform::Error& error);

private:
    platform::ui::MessageService& m_messages;
    bool m_quitRequested = false;
};

} // namespace common::rosterforms
