/*
 * Turns one modal showing into a photo file name and a certificate type that the caller reads from
 * the members. FormShow prepares the fields and the timer, btnOKClick or btnCancelClick ends the
 * run, and FormClose then settles what the caller sees. The two sides meet in closedByOk: without
 * it, FormClose empties chosenFileName, so a closing by any other way counts as a cancel. A
 * one-second timer competes with the keyboard for edtName while card reading is switched on.
 */
#include "TForm5.h"

#include "snapdesk/core/CFileEnum.h"
#include "snapdesk/core/PhotoNaming.h"
#include "snapdesk/settings/TaboutFrm.h"

#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace snapdesk {

namespace {

using platform::ui::named;
using platform::ui::namedText;

constexpr auto QuestionCaption = u"信息提示";
// Must stay equal to the first item given to cmbCardType, as btnOKClick compares the selected text
// with it to decide whether the identity number check runs.
constexpr auto IdentityCard = u"身份证";

} // namespace

TForm5::TForm5(Services& services, Forms& forms)
    : TForm(services, forms, u"Form5"_qs, u"手工命名"_qs)
    , programFolder(platform::paths::programDir())
{
    setFixedSize(330, 170);
    Label1 = namedText<QLabel>(this, "Label1", u"照片名称"_qs, {20, 22, 70, 24});
    edtName = named<QLineEdit>(this, "edtName", {96, 20, 210, 26});
    LblShowID = namedText<QLabel>(this, "LblShowID", u"(可刷二代证)"_qs, {96, 48, 120, 20});
    LblShowID->hide();
    lblShowMsg = namedText<QLabel>(this, "lblShowMsg", u"身份证号码有误，请仔细核对！"_qs, {96, 48, 220, 20});
    lblShowMsg->setStyleSheet(u"color: red"_qs);
    lblShowMsg->hide();
    Label2 = namedText<QLabel>(this, "Label2", u"证件类型"_qs, {20, 76, 70, 24});
    cmbCardType = named<QComboBox>(this, "cmbCardType", {96, 74, 210, 26});
    cmbCardType->addItems({u"身份证"_qs,
                           u"军官证"_qs,
                           u"警官证"_qs,
                           u"香港护照"_qs,
                           u"澳门护照"_qs,
                           u"台湾通行证"_qs,
                           u"外国护照"_qs,
                           u"其他证件"_qs});
    // Looked up by text, so the default survives a reordering of the list; with the eight items
    // above it is index 7.
    cmbCardType->setCurrentIndex(cmbCardType->findText(u"其他证件"_qs));
    btnOK = namedText<QPushButton>(this, "btnOK", u"确定"_qs, {96, 120, 96, 30});
    btnOK->setDefault(true);
    btnCancel = namedText<QPushButton>(this, "btnCancel", u"取消"_qs, {210, 120, 96, 30});
    TmrID1 = new QTimer(this);
    TmrID1->setObjectName(u"TmrID1"_qs);
    TmrID1->setInterval(1000);

    connect(btnOK, &QPushButton::clicked, this, &TForm5::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TForm5::btnCancelClick);
    connect(TmrID1, &QTimer::timeout, this, &TForm5::TmrID1Timer);
    // Only the operator's pick is remembered, not the selection made here.
    connect(cmbCardType, &QComboBox::activated, this, &TForm5::cmbCardTypeChange);
    closedByOk = 0;
}

TForm5::~TForm5() = default;

QString TForm5::certificateTypeFile() const
{
    return programFolder + u"/xwCertificatesType.ini"_qs;
}

// Callers should come through here: showing the dialog directly would skip FormClose, leaving the
// timer running and the main window's poll paused.
int TForm5::showModalDialog()
{
    FormShow();
    const int result = m_services.dialogs.showModal(*this);
    FormClose();
    return result;
}

void TForm5::FormShow()
{
    rememberedCardType = platform::profile::getString(certificateTypeFile(), u"setting", u"cname", u"", 100);
    // findText gives -1 for a text that is not in the list; the selection then stays as the
    // constructor or the last showing left it. Selecting by code does not emit activated, so
    // nothing is written back to the file.
    if (const int index = cmbCardType->findText(rememberedCardType, Qt::MatchExactly);
        index >= 0 && !rememberedCardType.isEmpty())
        cmbCardType->setCurrentIndex(index);
    TmainFrm* main = m_forms.mainFrm;
    edtName->setText(main ? main->manualNameDefault : QString());
    // The main window's card poll would move the current record under the
    // dialog; the dialog reads the card itself while it is open.
    if (main)
        m_pollPause.emplace(main->pauseIdPoll());
    TmrID1->start();
    // The hint is decided once per showing, whereas the timer looks at the same check box on every
    // tick.
    LblShowID->setVisible(m_forms.aboutFrm && m_forms.aboutFrm->cbSynIDCard->isChecked());
    edtName->setFocus();
    lblShowMsg->hide();
}

void TForm5::TmrID1Timer()
{
    if (!m_forms.aboutFrm || !m_forms.aboutFrm->cbSynIDCard->isChecked()) {
        edtName->setText(edtName->text().trimmed());
        return;
    }
    // Emptied first because ReadIdCard leaves the array untouched on failure; otherwise the
    // previous card's number would be written into the name again.
    cardFields = {};
    ReadIdCard(cardFields);
    // Index 1 is the card's number. With no card read, the text typed by the operator stays.
    if (!cardFields[1].isEmpty())
        edtName->setText(cardFields[1]);
}

void TForm5::ReadIdCard(std::array<QString, 6>& fields)
{
    if (!m_forms.mainFrm)
        return;
    std::array<QString, 9> card;
    if (m_forms.mainFrm->ReadIdCard(card) != 0)
        return;
    // Takes the first six of the nine texts; the target's size sets the count, so it must not grow
    // beyond nine.
    std::copy_n(card.begin(), fields.size(), fields.begin());
}

bool TForm5::ask(const QString& text)
{
    const auto answer = m_services.messages.show({QString::fromUtf16(QuestionCaption),
                                                  text,
                                                  platform::ui::MessageIcon::Warning,
                                                  platform::ui::MessageButtons::OkCancel,
                                                  {u"确定"_qs, u"取消"_qs}},
                                                 this);
    // Any answer but Ok counts as no, and both callers then return with the dialog still open.
    return answer == platform::ui::Answer::Ok;
}

void TForm5::btnOKClick()
{
    // The number is checked as typed: a blank around it is an error too.
    if (cmbCardType->currentText() == QStringView(IdentityCard) &&
        !idCheck.CheckIdNumber(edtName->text().toStdString())) {
        lblShowMsg->show();
        return;
    }
    edtName->setText(edtName->text().trimmed());
    const QString fileName = ManualPhotoFileName(edtName->text());
    // The name becomes a file of the photo folder and travels in GBK.
    if (const platform::Status valid = CheckPhotoFileName(fileName); !valid) {
        m_services.messages.show({QString::fromUtf16(QuestionCaption),
                                  valid.error().message,
                                  platform::ui::MessageIcon::Warning,
                                  platform::ui::MessageButtons::Ok,
                                  {u"确定"_qs}},
                                 this);
        return;
    }
    // Set before the overwrite question, yet a refusal does no harm: closedByOk is still 0, so
    // FormClose clears the name unless a later confirmation succeeds.
    chosenFileName = fileName;
    cardTypeText = cmbCardType->currentText();
    // Plain joining, which relies on the folder's trailing "/": "D:/photos/" and "a.jpg" give
    // "D:/photos/a.jpg". The name has passed CheckPhotoFileName by now.
    if (QFileInfo::exists(targetFolder + chosenFileName) &&
        !ask(targetFolder + chosenFileName + u"已存在,确定覆盖?"_qs))
        return;
    closedByOk = 1;
    accept();
}

void TForm5::btnCancelClick()
{
    if (!ask(u"确定放弃保存该照片?"_qs))
        return;
    chosenFileName.clear();
    closedByOk = 0;
    reject();
}

void TForm5::FormClose()
{
    // Stopped before the pause is released, so the dialog and the main window do not both poll the
    // reader.
    TmrID1->stop();
    // Resumes the main window's poll when a reader is there.
    m_pollPause.reset();
    if (!closedByOk)
        chosenFileName.clear();
    // Reset after its use above, so that the next showing starts as not confirmed.
    closedByOk = 0;
}

void TForm5::cmbCardTypeChange()
{
    // Uses the same file, section and key as FormShow reads. A failed write is only logged, and
    // the selection still counts for this showing, because btnOKClick takes it from the box.
    if (const auto written =
            platform::profile::writeString(certificateTypeFile(), u"setting", u"cname", cmbCardType->currentText());
        !written)
        qWarning("snapdesk: the certificate type is not remembered: %s", qUtf8Printable(written.error().message));
}

} // namespace snapdesk
