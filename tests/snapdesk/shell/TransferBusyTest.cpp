// The window while a transfer waits on a listener that never answers: it
// stays painted and says that a transfer is under way under a busy cursor,
// and the operator can start nothing else meanwhile.
#include "NamingFixture.h"
#include "tests/snapdesk/shell/OneShotListener.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

namespace namingtest {

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// What the window showed and did while the transfer was under way.
struct DuringTransfer
{
    bool looked = false;
    bool transferUnderWay = false;
    QString status;
    std::optional<Qt::CursorShape> cursor;
    bool shotButtonUsable = false;
    qsizetype shotClicks = -1;
    int shotsStarted = -1;
    bool stillShownAfterClose = false;
    int paintsAfterUpdate = 0;
};

} // namespace

TEST_F(NamingWindow, AStalledTransferKeepsTheWindowPaintedAndRefusesTheShotButton)
{
    startNaming();
    openPeople(RosterKind::FoxPro);
    TmainFrm& m = main();
    testsupport::OneShotListener silent(QByteArray(), testsupport::OneShotListener::Reply::Silent);
    about().sEdtPort->setText(silent.port());
    ASSERT_TRUE(m.roster.query()->moveTo(2));
    const QByteArray photo = placeShot();
    if (m_folder.exists(u"photos/11010119851231567X.jpg"))
        m_messages.answerNext(platform::ui::Answer::Ok);

    // A look at the window 300 ms into the upload, whose deadline is 1.5 s.
    DuringTransfer seen;
    PaintCounter paints(m.LblCSSinfo);
    QTimer look;
    look.setSingleShot(true);
    QTimer lookAgain;
    lookAgain.setSingleShot(true);
    int paintsBefore = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        seen.looked = true;
        seen.transferUnderWay = m.transferClient.connected();
        seen.status = m.LblCSSinfo->text();
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            seen.cursor = cursor->shape();
        seen.shotButtonUsable = m.btnShot->isVisible() && m.btnShot->isEnabled();
        QSignalSpy clicks(m.btnShot, &QAbstractButton::clicked);
        const int shots = m.shotCount;
        QTest::mouseClick(m.btnShot, Qt::LeftButton);
        m.btnShot->setFocus();
        QTest::keyClick(m.btnShot, Qt::Key_Space);
        seen.shotClicks = clicks.count();
        seen.shotsStarted = m.shotCount - shots;
        m.close();
        seen.stillShownAfterClose = m.isVisible();
        paintsBefore = paints.count;
        m.LblCSSinfo->update();
        lookAgain.start(200);
    });
    QObject::connect(&lookAgain, &QTimer::timeout, [&] {
        if (m.transferClient.connected())
            seen.paintsAfterUpdate = paints.count - paintsBefore;
    });
    look.start(300);
    m.suiButton3Click();

    ASSERT_TRUE(seen.looked) << "the window's timers did not run during the transfer";
    EXPECT_TRUE(seen.transferUnderWay);
    EXPECT_EQ(seen.status, u"正在与照片传输服务通信，请稍候……"_qs);
    EXPECT_EQ(seen.cursor, Qt::WaitCursor);
    EXPECT_TRUE(seen.shotButtonUsable) << "the refusal must not come from a hidden or disabled button";
    EXPECT_EQ(seen.shotClicks, 0) << "the shot button took a click during the transfer";
    EXPECT_EQ(seen.shotsStarted, 0);
    EXPECT_TRUE(seen.stillShownAfterClose) << "the window closed during the transfer";
    EXPECT_GT(seen.paintsAfterUpdate, 0) << "the window was not painted during the transfer";

    // The deadline still ends the upload, and the window is the operator's again.
    EXPECT_EQ(m.LblCSSinfo->text(), u"照片上传失败"_qs);
    EXPECT_FALSE(m.sbtnReCss->isHidden());
    EXPECT_EQ(m_folder.readFile(u"photos/11010119851231567X.jpg"), photo);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QSignalSpy clicks(m.sbtnReCss, &QAbstractButton::clicked);
    about().sEdtPort->setText(QString::number(m_listener->port()));
    QTest::mouseClick(m.sbtnReCss, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(m.LblCSSinfo->text(), u"李四照片上传成功"_qs);
}

} // namespace namingtest
