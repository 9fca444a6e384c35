/*
 * Gives each window test its own program folder and roster and the scripted services its window
 * runs on. SetUp writes the data source, camera and hand-over files; the window is built later, by
 * start() or startOn(). A test that needs a damaged or different file must therefore change it
 * between the two. Messages, dialogs and the clock belong to the fixture, so they carry over when
 * a test starts several windows.
 */
#pragma once

#include "entrydesk/TForm1.h"
#include "tests/entrydesk/EntryRoster.h"

#include "platform/clock/VirtualClock.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace entrydesk::testing {

inline QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A fresh program folder with a roster, its settings files, the hand-over
// file, scripted services on a virtual clock, and the window.
class EntryWindow : public ::testing::Test
{
protected:
    explicit EntryWindow(Backend backend = Backend::Sqlite)
        : m_roster(m_folder, backend)
    {}

    void SetUp() override
    {
        m_roster.writeDataSourceFile();
        writeCameraSettings(m_folder.filePath(u"photos") + u"/"_qs);
        writeHandOver(u"sfzh"_qs, u"410102199001011234"_qs);
    }

    void writeCameraSettings(const QString& target)
    {
        QStringList lines;
        // Thirteen filler lines, [k0]v to [k12]v, put the target folder on the fourteenth line and
        // the naming rule on the fifteenth.
        for (int i = 0; i < 13; ++i)
            lines << u"[k%1]v"_qs.arg(i);
        lines << u"[目标文件夹]"_qs + target << u"[命名方式]按数据库"_qs;
        m_folder.writeGbkLines(u"dispPic/xwcam.ini", lines);
    }

    void writeHandOver(const QString& column, const QString& value)
    {
        // The blanks around the column name are deliberate: the window must still report the bare
        // name.
        m_folder.writeGbkLines(u"entrydesk.ini",
                               {u"[setting]"_qs, u"namefield= "_qs + column + u" "_qs, u"idnum="_qs + value});
    }

    entrydesk::TForm1& start()
    {
        // A second call builds the new window before the old one is destroyed, and references
        // returned earlier are then dangling.
        m_form = std::make_unique<entrydesk::TForm1>(m_services);
        m_form->FormCreate();
        return *m_form;
    }

    // Starts and shows the record with the id as a move to it would; what
    // the start-up itself showed is forgotten.
    entrydesk::TForm1& startOn(int id)
    {
        entrydesk::TForm1& form = start();
        m_messages.clear();
        EXPECT_TRUE(form.AskToSave());
        // setEditText emits no textActivated, so the box reads 所有 without a scope being picked.
        form.cbbLRXZ->setEditText(u"所有"_qs);
        const auto statement = form.recordById(id);
        EXPECT_TRUE(statement);
        form.LoadAndShowRecord(*statement);
        return form;
    }

    std::vector<QString> texts() const
    {
        std::vector<QString> shown;
        for (const auto& request : m_messages.shown())
            shown.push_back(request.text);
        return shown;
    }

    // Members are built from top to bottom and destroyed in reverse. The roster needs the folder,
    // the services are built from the scripted objects and the clock, and the window must go
    // first, so m_form stays last.
    testsupport::ProgramFolder m_folder{testsupport::ProgramFolder::Contents::Empty};
    EntryRoster m_roster;
    platform::ui::ScriptedMessageService m_messages;
    platform::ui::ScriptedDialogRunner m_dialogs;
    platform::clock::VirtualClock m_clock{QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))};
    entrydesk::Services m_services{{m_messages, m_dialogs}, m_clock};
    std::unique_ptr<entrydesk::TForm1> m_form;
};

} // namespace entrydesk::testing
