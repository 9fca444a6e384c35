#pragma once

#include "RosterWindowFixture.h"
#include "photorelay/TransferListener.h"
#include "snapdesk/capture/TForm5.h"
#include "snapdesk/shell/TloginFrm.h"
#include "tests/photorelay/RelayDatabase.h"

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace namingtest {

using rostertest::jpeg;
using snapdesk::TmainFrm;

// A person of the test rosters, also known to the photo store.
struct Person
{
    const char16_t* key; // the naming column sfzh
    const char16_t* name;
    const char16_t* number; // the photo store's person number
};

inline constexpr Person People[] = {
    {u"110101199001011234", u"张三", u"2001"},
    {u"11010119851231567X", u"李四", u"2002"},
    {u"A003", u"王五", u"2003"},
};

// The roster kinds the image column is written to.
enum class RosterKind
{
    FoxPro,
    Sqlite,
};

// The main window over a roster with an image column (a FoxPro table or an
// SQLite file), a photo store behind a real transfer listener on a free port
// of 127.0.0.1, uploads switched on, and the shot of a simulated camera
// waiting at shotFilePath as the shot command leaves it for the naming roads.
class NamingWindow : public rostertest::RosterWindow
{
protected:
    void SetUp() override
    {
        RosterWindow::SetUp();
        if (HasFatalFailure())
            return;
        foxPro(u"sourcedata"_qs,
               {u"CREATE TABLE people (id Integer, sfzh Character(18), xm Character(20), zp General)"_qs});
        platform::db::Connection c;
        ASSERT_TRUE(c.open(u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")));
        int id = 1;
        for (const Person& p : People)
            ASSERT_TRUE(c.execute(u"insert into people (id, sfzh, xm) values (?, ?, ?)"_qs,
                                  {id++, QString::fromUtf16(p.key), QString::fromUtf16(p.name)}));

        // The listener's own folder; the program folder stays the window's.
        ASSERT_TRUE(QDir().mkpath(m_relayFolder.filePath(u"transfer"_qs)));
        m_relay = relaytest::makeSqliteDatabase(m_relayFolder.path());
        ASSERT_FALSE(HasFailure());
        m_relay->createTables();
        for (const Person& p : People)
            m_relay->addPerson(QString::fromUtf16(p.key), QString::fromUtf16(p.number), QString::fromUtf16(p.name));
        relaytest::writeDataLink(m_relayFolder.filePath(u"cssodbc.udl"_qs), m_relay->odbcConnectionString());
        photorelay::ListenerSettings settings;
        settings.port = 0;
        settings.pauseMs = 0;
        m_listener =
            std::make_unique<photorelay::TransferListener>(m_relayFolder.path() + u"/"_qs, settings, m_relayClock);
        m_listener->setLineSink([this](const QString& line) {
            {
                std::lock_guard guard(m_linesLock);
                m_lines.append(line);
            }
            m_linesAdded.notify_all();
        });
        const auto started = m_listener->start();
        ASSERT_TRUE(started.ok()) << started.error().message.toStdString();
        m_folder.writeGbkLines(
            u"xwip.ini",
            {u"[handnaming]"_qs, u"open=1"_qs, u"ip=127.0.0.1"_qs, u"port="_qs + QString::number(m_listener->port())});
    }

    void TearDown() override
    {
        m_app.reset();
        m_listener.reset();
        m_relay.reset();
        RosterWindow::TearDown();
    }

    // Starts the program with short transfer deadlines, originals kept.
    void startNaming()
    {
        start();
        main().transferClient.setTimeouts({1000, 1500});
        about().isSaveOriginPic->setChecked(true);
    }

    // Links the roster of the kind as the operator does (a data-file roster
    // never offers the image column): sfzh naming, xm as name, zp as image column.
    void openPeople(RosterKind kind)
    {
        // The data-link file the data-link command starts from.
        m_folder.writeFile(u"dispPic/xwdata.udl", QByteArray());
        if (kind == RosterKind::FoxPro) {
            linkThroughDialog(m_folder.filePath(u"sourcedata"), u"VFPOLEDB.1"_qs);
        } else {
            const QString path = m_folder.filePath(u"sourcedata/people.mdb");
            QString sql = u"create table people (id integer primary key, sfzh text, xm text, zp blob);"_qs;
            for (const Person& p : People)
                sql += u"insert into people (sfzh, xm) values ('%1', '%2');"_qs.arg(QString::fromUtf16(p.key),
                                                                                    QString::fromUtf16(p.name));
            ASSERT_EQ(
                std::system(
                    ("sqlite3 '" + QFile::encodeName(path).toStdString() + "' \"" + sql.toStdString() + "\"").c_str()),
                0);
            linkThroughDialog(u"DRIVER={SQLite3};DATABASE="_qs + path);
        }
        TmainFrm& m = main();
        m.cbTableName->setEditText(u"people"_qs);
        m.cbTableNameChange();
        m.ComboBox6->setEditText(u"xm"_qs);
        m.cbSelect->setEditText(u"sfzh"_qs);
        m.ComboBox5->setEditText(u"sfzh"_qs);
        m.ComboBox5Exit();
        ASSERT_FALSE(m.cbImageStoreField->isHidden());
        ASSERT_TRUE(m.cbImageStoreField->isEnabled());
        m.cbImageStoreField->setEditText(u"zp"_qs);
        m.cbImageStoreFieldChange();
        ASSERT_EQ(m.cbImageStoreField->currentText(), u"zp"_qs);
        ASSERT_TRUE(m.roster.rosterOpen());
        ASSERT_GE(m.roster.query()->recordCount(), static_cast<int>(std::size(People)));
    }

    // The simulated camera's shot, fitted, at shotFilePath, and its uncropped
    // picture at the shot temporary, as the shot command leaves them.
    QByteArray placeShot(int width = 358)
    {
        const QByteArray photo = jpeg(width, 441);
        m_folder.writeFile(u"PC_CAMERA_TEMP.jpg", photo);
        m_folder.writeFile(u"_temp_shotoriginal_pic.jpg", m_original);
        main().shotFilePath = m_folder.filePath(u"PC_CAMERA_TEMP.jpg");
        return photo;
    }

    // Runs the naming road of the current mode and the closing steps, as the
    // shot command does after the photo is fitted.
    void nameShot()
    {
        TmainFrm& m = main();
        if (about().rbDb->isChecked())
            m.suiButton3Click();
        else if (about().rbAuto->isChecked())
            m.suiButton4Click();
        else if (!m.ManualNamingRoad())
            return;
        m.ShotClosingSteps();
    }

    // The manual naming dialog answered with `name` and the certificate type.
    void typeManualName(const QString& name, const QString& cardType = u"其他证件"_qs)
    {
        m_dialogs.next([name, cardType](QDialog& dialog) {
            auto& form = dynamic_cast<snapdesk::TForm5&>(dialog);
            form.edtName->setText(name);
            form.cmbCardType->setCurrentText(cardType);
            form.btnOK->click();
            return form.result();
        });
    }

    // The image column of every roster row, by key, as the roster file holds it.
    std::map<QString, QByteArray> imageColumn(RosterKind kind)
    {
        platform::db::Connection c;
        const QString source =
            kind == RosterKind::FoxPro
                ? u"Provider=VFPOLEDB;Data Source="_qs + m_folder.filePath(u"sourcedata")
                : u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + m_folder.filePath(u"sourcedata/people.mdb");
        EXPECT_TRUE(c.open(source));
        platform::db::Query q(c);
        q.setSql(u"select sfzh, zp from people"_qs);
        EXPECT_TRUE(q.open());
        std::map<QString, QByteArray> rows;
        for (; !q.eof(); q.next())
            rows[q.value(0).toString().trimmed()] = q.value(1).toByteArray();
        return rows;
    }

    // The take log as "photo|login" lines.
    QStringList takeLog()
    {
        platform::db::Connection c;
        EXPECT_TRUE(
            c.open(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_qs + m_folder.filePath(u"dispPic/picrecord.mdb")));
        platform::db::Query q(c);
        q.setSql(u"select takephotodate, photoname, loginname from tb_takelog"_qs);
        EXPECT_TRUE(q.open());
        QStringList rows;
        for (; !q.eof(); q.next()) {
            // The time of saving on the test's clock, which starts at 9:00.
            EXPECT_TRUE(QRegularExpression(u"^2024-03-01 09:00:\\d\\d$"_qs).match(q.value(0).toString()).hasMatch())
                << q.value(0).toString().toStdString();
            rows.append(q.value(1).toString() + u"|"_qs + q.value(2).toString());
        }
        return rows;
    }

    // Logged-in mode with the operator who logged in.
    void logIn(const QString& user)
    {
        main().loggedIn = 1;
        m_app->forms().loginFrm->currentUser = user;
        m_app->forms().loginFrm->loginDone = 1;
    }

    // The listener's log lines, once there are `count` of them (it logs a
    // request just after its reply has gone).
    QStringList relayLines(qsizetype count)
    {
        std::unique_lock guard(m_linesLock);
        EXPECT_TRUE(m_linesAdded.wait_for(guard, std::chrono::seconds(20), [&] { return m_lines.size() >= count; }))
            << "expected " << count << " requests, got " << m_lines.size();
        return m_lines;
    }

    QString target(const QString& name) const { return m_target + name; }
    QByteArray storedPhoto(const Person& p) { return m_relay->storedPhoto(QString::fromUtf16(p.number)).value_or(""); }

    const QByteArray m_original = jpeg(800, 1000);
    QTemporaryDir m_relayFolder;
    std::unique_ptr<relaytest::RelayDatabase> m_relay;
    platform::clock::VirtualClock m_relayClock;
    std::unique_ptr<photorelay::TransferListener> m_listener;
    std::mutex m_linesLock;
    std::condition_variable m_linesAdded;
    QStringList m_lines;
};

} // namespace namingtest
