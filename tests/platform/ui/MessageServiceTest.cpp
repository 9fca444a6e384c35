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
            const std::string what = e.what();
            EXPECT_NE(what.find(c.mentions), std::string::npos) << what;
            EXPECT_NE(what.find("系统提示"), std::string::npos) << "the caption is named: " << what;
            EXPECT_NE(what.find("继续?"), std::string::npos) << "the text is named: " << what;
        }
    }
    EXPECT_THROW(ScriptedMessageService().last(), UnexpectedPrompt);
}

namespace {

struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Answers the real message box that the code under test is about to open:
// records it and clicks the button with the given text.
void answerRealBox(BoxSeen& seen, QString click)
{
    QTimer::singleShot(0, [&seen, click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box is open";
            return;
        }
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == click)
                button->click();
        }
    });
}

} // namespace

TEST(QtMessageService, ShowsTheCaptionAsTitleAndReturnsTheClickedButton)
{
    struct Case
    {
        const char* name;
        MessageRequest request;
        QString click;
        Answer expected;
        QMessageBox::Icon icon;
    };
    const QString yes = QStringLiteral("是");
    const QString no = QStringLiteral("否");
    const Case cases[] = {
        {"skinned yes/no with own texts",
         {QStringLiteral("提示信息"),
          QStringLiteral("确定删除?"),
          MessageIcon::Question,
          MessageButtons::YesNo,
          {yes, no}},
         no,
         Answer::No,
         QMessageBox::Question},
        {"one OK button",
         {QStringLiteral("提示框"),
          QStringLiteral("请先连接相机"),
          MessageIcon::Warning,
          MessageButtons::Ok,
          {QStringLiteral("确定")}},
         QStringLiteral("确定"),
         Answer::Ok,
         QMessageBox::Warning},
        {"plain box, English caption",
         {QStringLiteral("File Error"),
          QStringLiteral("读取INI文件失败!"),
          MessageIcon::None,
          MessageButtons::OkCancel,
          {}},
         QString(), // filled in below from the box's own Cancel text
         Answer::Cancel,
         QMessageBox::NoIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QtMessageService messages;
        BoxSeen seen;
        QString click = c.click;
        if (click.isEmpty()) {
            QMessageBox probe;
            click = probe.addButton(QMessageBox::Cancel)->text();
        }
        answerRealBox(seen, click);
        EXPECT_EQ(messages.show(c.request), c.expected);
        EXPECT_EQ(seen.title, c.request.caption) << "the caption is the window title, exactly";
        EXPECT_EQ(seen.text, c.request.text);
        EXPECT_EQ(seen.icon, c.icon);
        if (!c.request.buttonTexts.isEmpty()) {
            EXPECT_EQ(seen.buttons, c.request.buttonTexts);
        }
    }
}
