#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class QWidget;

namespace platform::ui {

enum class MessageIcon
{
    None,
    Information,
    Warning,
    Critical,
    Question
};

// The button sets of Windows message boxes.
enum class MessageButtons
{
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    RetryCancel,
    AbortRetryIgnore
};

// Which button closed the box; None when the box was closed otherwise.
enum class Answer
{
    None,
    Ok,
    Cancel,
    Yes,
    No,
    Abort,
    Retry,
    Ignore
};

struct MessageRequest
{
    MessageRequest() = default;
    MessageRequest(QString caption_,
                   QString text_,
                   MessageIcon icon_ = MessageIcon::None,
                   MessageButtons buttons_ = MessageButtons::Ok,
                   QStringList buttonTexts_ = {})
        : caption(std::move(caption_))
        , text(std::move(text_))
        , icon(icon_)
        , buttons(buttons_)
        , buttonTexts(std::move(buttonTexts_))
    {}

    QString caption; // the window title, exactly
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // Texts that replace the standard button captions, in the order of the
    // set ("是", "否" for a skinned Yes/No box); empty keeps the standard ones.
    QStringList buttonTexts;
};

// The answers of a button set, in the order its buttons stand.
std::vector<Answer> answersOf(MessageButtons buttons);

// The captions the box's buttons show, in order: the request's own texts,
// and for buttons without one the programs' standard captions ("确定", "取消",
// "是", "否", "重试", "中止", "忽略"), never the toolkit's English ones.
QStringList buttonCaptions(const MessageRequest& request);

// Every message box of a program goes through one of these, handed to forms
// at construction. Production shows a modal Qt box; tests answer from a script
// and check what was shown. User-interface thread only.
class MessageService
{
public:
    virtual ~MessageService() = default;

    // Shows the box modally over `parent` and returns the answer.
    virtual Answer show(const MessageRequest& request, QWidget* parent = nullptr) = 0;

    // A box with one button "确定".
    void inform(const QString& caption, const QString& text, MessageIcon icon, QWidget* parent = nullptr)
    {
        show(MessageRequest(caption, text, icon), parent);
    }
};

} // namespace platform::ui
