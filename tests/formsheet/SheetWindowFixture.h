/*
 * Sets up what a sheet window test needs: a program folder, a roster on the backend given as test
 * parameter, and scripted services in place of real dialogs and a running clock. SetUp writes the
 * files and the five people but creates no window, so a test can still change them before it calls
 * start(). After that the helpers read back the grid and the messages.
 */
#pragma once

#include "formsheet/TForm1.h"
#include "tests/common/rosterquery/SheetRoster.h"

#include "common/rosterforms/TForm2.h"
#include "platform/clock/VirtualClock.h"
#include "platform/db/QueryModel.h"
#include "platform/ui/ScriptedDialogRunner.h"
#include "platform/ui/ScriptedFilePrompts.h"
#include "platform/ui/ScriptedMessageService.h"

#include <QTableView>

#include <gtest/gtest.h>

#include <memory>

namespace formsheet::testing {

using common::rosterforms::TForm2;
using testsupport::RosterBackend;

// A fresh program folder with a roster of five people, the data-source
// settings and hand-over files, scripted services, and the two forms.
class SheetWindow : public ::testing::TestWithParam<RosterBackend>
{
protected:
    SheetWindow()
        : m_roster(m_folder, GetParam())
    {}
    // For fixtures whose roster needs a layout other than the default one.
    explicit SheetWindow(testsupport::RosterLayout layout)
        : m_roster(m_folder, GetParam(), std::move(layout))
    {}

    void SetUp() override
    {
        m_roster.writeDataSourceFile();
        // The tests rely on this order, as the records are numbered from 1 in it: 李%四 is number 2.
        // The names hold %, _ and ' so that queries have to take them literally.
        m_roster.insert({{u"xm"_qs, u"张三"_qs}, {u"zjhm"_qs, u"410102199001011234"_qs}, {u"nl"_qs, u"30"_qs}});
        m_roster.insert({{u"xm"_qs, u"李%四"_qs}, {u"zjhm"_qs, u"110101199003070011"_qs}, {u"nl"_qs, u"9"_qs}});
        m_roster.insert({{u"xm"_qs, u"王_五"_qs}, {u"zjhm"_qs, u"410102198502020022"_qs}, {u"nl"_qs, u"41"_qs}});
        m_roster.insert({{u"xm"_qs, u"O'Brien"_qs}, {u"zjhm"_qs, u"4101"_qs}, {u"sbbh"_qs, u"S'1"_qs}});
        m_roster.insert({{u"xm"_qs, u"张小"_qs}, {u"zjhm"_qs, u"X1"_qs}, {u"nl"_qs, u"30"_qs}});
        writeHandOver(u"zjhm"_qs, u"110101199003070011"_qs);
    }

    void writeHandOver(const QString& column, const QString& value)
    {
        // The blanks around the values are deliberate: the window has to find its record in spite
        // of them.
        m_folder.writeGbkLines(u"entrydesk.ini",
                               {u"[setting]"_qs, u"namefield= "_qs + column + u" "_qs, u"idnum= "_qs + value});
    }

    // Creates the forms as the program does and shows the window's first records.
    TForm1& start()
    {
        // The dialog is a child of the window: it goes first.
        m_dialog.reset();
        // Without this the assignment below would build the new window while the old one still
        // existed.
        m_form.reset();
        m_form = std::make_unique<TForm1>(m_services);
        m_form->FormCreate();
        m_dialog = std::make_unique<TForm2>(m_messages, *m_form, common::rosterforms::EscapeKey::Cancels, m_form.get());
        // The window gets its dialog before FormShow, and FormCreate has run before either.
        m_form->setQueryDialog(m_dialog.get());
        m_form->FormShow();
        return *m_form;
    }

    // The names the grid shows, top to bottom.
    QStringList gridNames() const
    {
        // Rows may arrive in portions and rowCount() covers only those fetched so far, so the rest
        // is fetched first.
        platform::db::QueryModel* model = m_form->ds1;
        while (model->canFetchMore())
            model->fetchMore();
        // The column is found by its heading, so the names are right wherever the layout puts
        // them.
        int column = -1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == u"姓名")
                column = c;
        }
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->index(row, column).data().toString();
        return names;
    }

    QStringList shownTexts() const
    {
        QStringList texts;
        for (const auto& request : m_messages.shown())
            texts << request.text;
        return texts;
    }

    testsupport::ProgramFolder m_folder{testsupport::ProgramFolder::Contents::Empty};
    testsupport::SheetRoster m_roster;
    platform::ui::ScriptedMessageService m_messages;
    platform::ui::ScriptedDialogRunner m_dialogs;
    // A fixed time, so results that depend on the date stay the same on every run.
    platform::clock::VirtualClock m_clock{QDateTime(QDate(2024, 3, 1), QTime(9, 5, 7))};
    platform::ui::ScriptedFilePrompts m_files;
    Services m_services{{m_messages, m_dialogs}, m_clock, m_files};
    std::unique_ptr<TForm1> m_form;
    // Must stay below m_form: the window is the dialog's parent, and if it went first it would
    // delete the dialog that this pointer also owns.
    std::unique_ptr<TForm2> m_dialog;
};

inline std::string backendName(const ::testing::TestParamInfo<RosterBackend>& param)
{
    // GoogleTest accepts only letters, digits and underscores in these names.
    return param.param == RosterBackend::Sqlite ? "Sqlite" : "Dbf";
}

} // namespace formsheet::testing
