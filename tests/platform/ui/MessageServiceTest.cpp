#include "platform/ui/QtMessageService.h"
#include "platform/ui/ScriptedMessageService.h"
#include "platform/ui/UnexpectedPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace platform::ui;

TEST(ScriptedMessageService, RecordsEveryBoxAndAnswersFromTheScript)
{
    ScriptedMessageService messages;
    // Needs no scripted answer, but it is recorded like any other box and so becomes entry 0.
    messages.inform(QStringLiteral("提示框"), QStringLiteral("原始照片不存在!"), MessageIcon::Warning);
    messages.answerNext(Answer::No);
    const Answer answer = messages.show(MessageRequest{QStringLiteral("提示信息"),
                                                       QStringLiteral("确定删除?"),
                                                       MessageIcon::Question,
                                                       MessageButtons::YesNo,
                                                       {QStringLiteral("是"), QStringLiteral("否")}});
    EXPECT_EQ(answer, Answer::No);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].caption, QStringLiteral("提示框"));
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("原始照片不存在!"));
    EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.last().caption, QStringLiteral("提示信息"));
    EXPECT_EQ(messages.unusedAnswers(), 0u);
}

TEST(ScriptedMessageService, AnOkBoxTakesNoScriptedAnswer)
{
    ScriptedMessageService messages;
    // Cancel is queued first to show that an OK box neither returns it nor uses it up. The request
    // names no buttons, which means a single OK, and the OkCancel question after it then receives
    // the waiting Cancel.
    messages.answerNext(Answer::Cancel);
    EXPECT_EQ(messages.show(MessageRequest{QStringLiteral("File Error"), QStringLiteral("x"), MessageIcon::None}),
              Answer::Ok);
    EXPECT_EQ(messages.unusedAnswers(), 1u) << "the answer stays for the next question";
    EXPECT_EQ(messages.show(MessageRequest{QStringLiteral("File Error"),
                                           QStringLiteral("读取INI文件失败!"),
                                           MessageIcon::None,
                                           MessageButtons::OkCancel}),
              Answer::Cancel);
}

TEST(ScriptedMessageService, UnscriptedOrImpossibleAnswersFailLoudly)
{
    // clang-format off
    const struct { const char* name; bool scripted; Answer answer; MessageButtons buttons; const char* mentions; } cases[] = {
        {"no answer for a question",   false, Answer::None, MessageButtons::YesNo,    "no scripted answer"},
        {"answer not among buttons",   true,  Answer::Yes,  MessageButtons::OkCancel, "not a button"},
        {"retry for abort-retry-ign.", true,  Answer::Ok,   MessageButtons::AbortRetryIgnore, "not a button"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageService messages;
        if (c.scripted)
            messages.answerNext(c.answer);
        try {
            messages.show(
                MessageRequest{QStringLiteral("系统提示"), QStringLiteral("继续?"), MessageIcon::Question, c.buttons});
            ADD_FAILURE() << "no exception";
        } catch (const UnexpectedPrompt& e) {
            // The text has to identify the box as well as the fault, so that a failing test shows
            // which question its script got wrong.
            const std::string what = e.what();
            EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
            EXPECT_NE(what.find("系统提示"), std::string::npos) << "the caption is named: " << what;
            EXPECT_NE(what.find("继续?"), std::string::npos) << "the text is named: " << what;
        }
    }
    // With no box shown yet there is no last one, and asking for it throws too.
    EXPECT_THROW(ScriptedMessageService().last(), UnexpectedPrompt);
}

namespace {

// Holds copies of what the box showed, because the box itself can be gone by the time show returns
// and the test compares.
struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // In the order of QMessageBox::buttons(), which is the order in which they were added.
    QStringList buttons;
};

// Answers the real message box that the code under test is about to open:
// records it and clicks the button with the given text.
void answerRealBox(BoxSeen& seen, QString click)
{
    // The timer fires inside the event loop of the box, after this function has returned. So click
    // is captured by value, while seen is a reference and has to outlive the box.
    QTimer::singleShot(0, [&seen, click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is open";
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        // All captions are collected before anything is clicked, since a click closes the box.
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        for (QAbstractButton* button : box->buttons()) {
            // The text has to match exactly. With no match nothing is clicked and the box stays
            // open, so each case must name a caption that its box really has.
            if (button->text() == click)
                button->click();
        }
    });
}

} // namespace

TEST(QtMessageService, ShowsTheCaptionAsTitleAndReturnsTheClickedButton)
{
    // The answer follows from the button's position and not from its text. The first row shows
    // this: its second caption reads like a cancel button, but the set is YesNo, so clicking it
    // gives No. Rows with an empty list of own texts expect the default captions.
    struct Case
    {
        const char* name;
        MessageRequest request;
        QString click;
        Answer expected;
        QMessageBox::Icon icon;
        QStringList buttons;
    };
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    const QString ok = QStringLiteral("确定");
    const QString cancel = QStringLiteral("取消");
    const Case cases[] = {
        {"skinned yes/no with own texts",
         {QStringLiteral("提示信息"),
          QStringLiteral("确定删除?"),
          MessageIcon::Question,
          MessageButtons::YesNo,
          {QStringLiteral("替换"), cancel}},
         cancel,
         Answer::No,
         QMessageBox::Question,
         {QStringLiteral("替换"), cancel}},
        {"one OK button",
         {QStringLiteral("提示框"), QStringLiteral("请先连接相机"), MessageIcon::Warning, MessageButtons::Ok, {ok}},
         ok,
         Answer::Ok,
         QMessageBox::Warning,
         {ok}},
        {"plain box, English caption",
         {QStringLiteral("File Error"),
          QStringLiteral("读取INI文件失败!"),
          MessageIcon::None,
          MessageButtons::OkCancel,
          {}},
         cancel,
         Answer::Cancel,
         QMessageBox::NoIcon,
         {ok, cancel}},
        {"plain yes/no question",
         {QStringLiteral("另存为"), QStringLiteral("要替换它吗？"), MessageIcon::Warning, MessageButtons::YesNo, {}},
         yes,
         Answer::Yes,
         QMessageBox::Warning,
         {yes, no}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtMessageService messages;
        BoxSeen seen;
        // Has to come before show, which does not return until a button has been clicked.
        answerRealBox(seen, c.click);
        EXPECT_EQ(messages.show(c.request), c.expected);
        EXPECT_EQ(seen.title, c.request.caption) << "the caption is the window title, exactly";
        EXPECT_EQ(seen.text, c.request.text);
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
    }
}

// A box raised without button texts shows the programs' own captions, never
// the toolkit's English "OK".
TEST(QtMessageService, InformShowsTheProgramsOwnOkCaption)
{
    QtMessageService messages;
    BoxSeen seen;
    // The click itself depends on the caption: under an English text the button would not be
    // found.
    answerRealBox(seen, QStringLiteral("确定"));
    messages.inform(QStringLiteral("提示框"), QStringLiteral("未找到满足条件的记录!"), MessageIcon::Warning);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("确定")});
}

TEST(MessageService, ButtonCaptionsOfEverySet)
{
    // clang-format off
    const struct { MessageButtons buttons; QStringList own; QStringList shown; } cases[] = {
        {MessageButtons::Ok,               {},                        {u"确定"_qs}},
        {MessageButtons::OkCancel,         {},                        {u"确定"_qs, u"取消"_qs}},
        {MessageButtons::YesNo,            {},                        {u"是"_qs, u"否"_qs}},
        {MessageButtons::YesNoCancel,      {},                        {u"是"_qs, u"否"_qs, u"取消"_qs}},
        {MessageButtons::RetryCancel,      {},                        {u"重试"_qs, u"取消"_qs}},
        {MessageButtons::AbortRetryIgnore, {},                        {u"中止"_qs, u"重试"_qs, u"忽略"_qs}},
        {MessageButtons::Ok,               {u"OK"_qs},                {u"OK"_qs}},
        {MessageButtons::YesNoCancel,      {u"保存"_qs, u"不保存"_qs}, {u"保存"_qs, u"不保存"_qs, u"取消"_qs}},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.join(u' ').toStdString());
        EXPECT_EQ(buttonCaptions(MessageRequest(u"c"_qs, u"t"_qs, MessageIcon::None, c.buttons, c.own)), c.shown);
    }
}
