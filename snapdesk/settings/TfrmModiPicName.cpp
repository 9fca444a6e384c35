#include "TfrmModiPicName.h"

#include "snapdesk/core/CFileEnum.h"

#include "platform/paths/Paths.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageService.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace snapdesk {

namespace {

using platform::ui::named;
using platform::ui::namedText;

constexpr auto QuestionCaption = u"信息提示";

} // namespace

TfrmModiPicName::TfrmModiPicName(Services& services, Forms& forms)
    : TForm(services, forms, u"frmModiPicName"_qs, u"修改像片名称"_qs)
{
    setFixedSize(380, 110);
    nameLabel = namedText<QLabel>(this, "nameLabel", u"像片名称："_qs, {14, 16, 80, 26});
    edtPicName = named<QLineEdit>(this, "edtPicName", {96, 16, 270, 26});
    btnOK = namedText<QPushButton>(this, "btnOK", u"确定"_qs, {176, 64, 90, 30});
    btnCancel = namedText<QPushButton>(this, "btnCancel", u"取消"_qs, {276, 64, 90, 30});
    btnOK->setDefault(true);

    connect(btnOK, &QPushButton::clicked, this, &TfrmModiPicName::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmModiPicName::btnCancelClick);
}

TfrmModiPicName::~TfrmModiPicName() = default;

void TfrmModiPicName::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    FormShow();
}

void TfrmModiPicName::FormShow()
{
    // Only "确定" of this showing accepts: closing by the title bar after an
    // earlier confirmation must not count.
    accepted = false;
    edtPicName->setText(picName);
    edtPicName->selectAll();
    edtPicName->setFocus();
}

void TfrmModiPicName::tell(const QString& text)
{
    m_services.messages.inform(QString::fromUtf16(QuestionCaption), text, platform::ui::MessageIcon::Warning, this);
}

void TfrmModiPicName::btnOKClick()
{
    const QString text = edtPicName->text().trimmed();
    edtPicName->setText(text);
    // The name keeps the operator's spelling (an identity number's "X" is
    // the key the photo store and the roster know); the extension is ".jpg".
    const QString jpg = u".jpg"_qs;
    const bool hasJpg = text.size() >= 5 && text.endsWith(jpg, Qt::CaseInsensitive);
    const QString name = (hasJpg ? text.chopped(jpg.size()) : text) + jpg;

    if (const platform::Status valid = CheckPhotoFileName(name); !valid) {
        tell(valid.error().message);
        return;
    }
    picName = name;

    // Photo names are matched without regard to letter case: a photo there as
    // "ABC.JPG" is the one "abc.jpg" would overwrite, and the name returned
    // is its spelling, so that the new photo replaces it rather than
    // standing beside it.
    const QString existing = platform::paths::findEntry(picFolder, picName);
    if (!existing.isEmpty()) {
        const platform::ui::MessageRequest question(QString::fromUtf16(QuestionCaption),
                                                    picFolder + QFileInfo(existing).fileName() + u"已存在,确定覆盖?"_qs,
                                                    platform::ui::MessageIcon::Warning,
                                                    platform::ui::MessageButtons::OkCancel,
                                                    {u"确定"_qs, u"取消"_qs});
        if (m_services.messages.show(question, this) != platform::ui::Answer::Ok)
            return;
        picName = QFileInfo(existing).fileName();
    }
    accepted = true;
    accept();
}

void TfrmModiPicName::btnCancelClick()
{
    accepted = false;
    reject();
}

} // namespace snapdesk
