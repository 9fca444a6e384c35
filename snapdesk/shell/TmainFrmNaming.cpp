// The main window's road from a fitted shot to a stored photo: the three
// naming roads, the closing steps (last-photo record, image column, the move
// to the next person), the take log, the uploads and their re-sends, and the
// modify and delete commands on the shown photo. All on the user-interface
// thread; the card poll is held while a road, a dialog or a save runs, so
// that no card moves the current record under them.

#include "TloginFrm.h"
#include "TmainFrm.h"
#include "snapdesk/capture/TForm5.h"
#include "snapdesk/core/PhotoNaming.h"
#include "snapdesk/imaging/TfrmModifyPic.h"
#include "snapdesk/settings/TaboutFrm.h"
#include "snapdesk/settings/TfrmModiPicName.h"

#include "platform/db/Query.h"
#include "platform/paths/Paths.h"
#include "platform/profile/Profile.h"
#include "platform/textfile/TextFile.h"
#include "platform/ui/DialogRunner.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace snapdesk {

namespace {

using common::transfer::TransferStatus;
using platform::ui::MessageIcon;

const QString MessageCaption = mainMessageCaption();
const QString ImageColumnFailed = QStringLiteral("像片存入数据字段时出错,请确认字段为IMAGE类型!");
const QString ImageColumnClearFailed = QStringLiteral("清除像片存储字段数据时出错,请确认字段正确性!");
const QString PhotoMissing = QStringLiteral("原始照片不存在!");
const QString NoRecordForPhoto = QStringLiteral("数据源中没有命名字段为%1的记录,像片存储字段未改动!");
constexpr auto OriginalsFolder = u"XWOriginal/";

} // namespace

// ---- shared steps

QString TmainFrm::cardTypeText() const
{
    return m_forms.Form5 ? m_forms.Form5->cardTypeText : QString();
}

std::optional<QByteArray> TmainFrm::loadShot()
{
    auto bytes = platform::textfile::readBytes(shotFilePath);
    if (bytes)
        return *bytes;
    qWarning("snapdesk: the shot cannot be read: %s", qUtf8Printable(bytes.error().message));
    refuseShot(QStringLiteral("像片%1读取失败,本次拍摄未保存,请重新拍摄!\n原因: %2")
                   .arg(shotFilePath, FailureReason(bytes.error())));
    return std::nullopt;
}

bool TmainFrm::overwriteDeclined(const QString& path)
{
    if (!QFileInfo::exists(path))
        return false;
    const auto answer = m_services.messages.show({MessageCaption,
                                                  path + QStringLiteral("已存在,确定覆盖?"),
                                                  MessageIcon::Warning,
                                                  platform::ui::MessageButtons::OkCancel,
                                                  {QStringLiteral("确定"), QStringLiteral("取消")}},
                                                 this);
    // The older photo stays until the new one has been written over it.
    return answer != platform::ui::Answer::Ok;
}

bool TmainFrm::loginDeclined()
{
    if (!loggedIn)
        return false;
    TloginFrm* login = m_forms.loginFrm;
    if (!login)
        return true;
    if (login->currentUser.isEmpty() && login->loginDone == 0)
        login->showModalDialog();
    return login->currentUser.isEmpty();
}

void TmainFrm::cancelShot()
{
    m_namingOutcome = NamingOutcome::Cancelled;
    QFile::remove(shotFilePath);
    ShowPhoto(targetFolder().trimmed() + lbPicName->text());
}

void TmainFrm::refuseShot(const QString& text)
{
    m_namingOutcome = NamingOutcome::Refused;
    // A camera that transfers into the photo folder left its file there: it
    // is no photo of anyone and must not join the photo list.
    const QFileInfo shot(shotFilePath);
    if (!shotFilePath.isEmpty() && QDir(shot.absolutePath()) == QDir(targetFolder().trimmed()))
        QFile::remove(shotFilePath);
    showRosterMessage(text);
}

bool TmainFrm::storeShot(const QByteArray& bytes, const QString& name)
{
    const QString folder = targetFolder().trimmed();
    if (const platform::Status saved = SavePhotoFile(bytes, folder, name); !saved) {
        qWarning("snapdesk: %s", qUtf8Printable(saved.error().message));
        refuseShot(saved.error().message);
        return false;
    }
    // The take log names the photo once it is safe, as it was saved.
    if (loggedIn && m_forms.loginFrm)
        WriteTakeLog(name, m_forms.loginFrm->currentUser);
    // The original follows the photo: an older original goes only once its
    // new photo is safe.
    if (m_forms.aboutFrm->isSaveOriginPic->isChecked()) {
        if (const auto kept = KeepOriginal(folder + QString::fromUtf16(OriginalsFolder), name); !kept)
            qWarning("snapdesk: the original of %s is not kept: %s",
                     qUtf8Printable(name),
                     qUtf8Printable(kept.error().message));
    }
    photoList.SelectOrAdd(folder + name);
    return true;
}

void TmainFrm::finishStoredShot(const QString& name)
{
    const QString path = targetFolder().trimmed() + name;
    (void)MakeTransparentCopy(path);
    lbPicName->setText(name);
    QFile::remove(shotFilePath);
    m_namingOutcome = NamingOutcome::Saved;
}

void TmainFrm::WriteTakeLog(const QString& photoName, const QString& loginName)
{
    if (photoName.isEmpty() || loginName.isEmpty() || !m_forms.loginFrm)
        return;
    if (const auto written = m_forms.loginFrm->writeTakeLog(photoName, loginName); !written)
        qWarning("snapdesk: take log of %s: %s", qUtf8Printable(photoName), qUtf8Printable(written.error().message));
}

// ---- transfer

void TmainFrm::showTransferOutcome(QStringView action, TransferStatus status, const QString& name)
{
    LblCSSinfo->setText(TransferOutcomeText(action, status, name));
    LblCSSinfo->show();
}

void TmainFrm::uploadPhoto(const QString& path)
{
    if (!m_forms.aboutFrm->cbOpenCss->isChecked())
        return;
    lastTransferPhoto = path;
    QString name;
    const TransferStatus status =
        SendTransferCommand(path, cardTypeText(), PhotoKeyOf(path), common::transfer::CommandAdd, name);
    showTransferOutcome(u"上传", status, name);
    if (status != TransferStatus::tsOk)
        sbtnReCss->show();
}

void TmainFrm::resend(QPushButton* button, const QString& command, QStringView action)
{
    button->hide();
    LblCSSinfo->clear();
    if (!m_forms.aboutFrm->cbOpenCss->isChecked())
        return;
    // A delete is sent again after the photo itself has gone: without it.
    const bool photoGone = command == common::transfer::CommandDel && !QFileInfo::exists(lastTransferPhoto);
    QString name;
    const TransferStatus status = SendTransferCommand(
        photoGone ? QString() : lastTransferPhoto, cardTypeText(), PhotoKeyOf(lastTransferPhoto), command, name);
    showTransferOutcome(action, status, name);
    if (status != TransferStatus::tsOk)
        button->show();
}

void TmainFrm::sbtnReCssClick()
{
    resend(sbtnReCss, common::transfer::CommandAdd, u"上传");
}

void TmainFrm::sbtnReCssDelClick()
{
    resend(sbtnReCssDel, common::transfer::CommandDel, u"删除");
}

void TmainFrm::sbtnReCssModClick()
{
    resend(sbtnReCssMod, common::transfer::CommandMod, u"修改");
}

// ---- the naming roads

void TmainFrm::suiButton3Click()
{
    const IdPollPause pause = pauseIdPoll();
    m_namedKey.reset();
    if (m_forms.aboutFrm->cbMultiPic->isChecked())
        byFieldManyRoad();
    else
        byFieldRoad();
}

QString TmainFrm::rosterKey() const
{
    const platform::db::Query* query = roster.query();
    return query ? query->fieldByName(ComboBox5->currentText().trimmed()).toString().trimmed() : QString();
}

bool TmainFrm::saveNamedShot(const QByteArray& bytes, const QString& name, bool askOverwrite)
{
    if (const platform::Status valid = CheckPhotoFileName(name); !valid) {
        refuseShot(valid.error().message);
        return false;
    }
    const QString path = targetFolder().trimmed() + name;
    if ((askOverwrite && overwriteDeclined(path)) || loginDeclined()) {
        cancelShot();
        return false;
    }
    if (!storeShot(bytes, name))
        return false;
    uploadPhoto(path);
    finishStoredShot(name);
    return true;
}

void TmainFrm::byFieldRoad()
{
    const auto bytes = loadShot();
    if (!bytes)
        return;
    const QString key = rosterKey();
    if (saveNamedShot(*bytes, key + QStringLiteral(".jpg"), true))
        m_namedKey = key;
}

void TmainFrm::byFieldManyRoad()
{
    const auto bytes = loadShot();
    if (!bytes)
        return;
    const QString key = rosterKey();
    if (const platform::Status valid = CheckPhotoFileName(key + QStringLiteral(".jpg")); !valid)
        return refuseShot(valid.error().message);

    TfrmModiPicName& rename = *m_forms.frmModiPicName;
    rename.picFolder = targetFolder().trimmed();
    rename.picName = NumberedPhotoProposal(rename.picFolder, key);
    m_services.dialogs.showModal(rename);
    if (!rename.accepted)
        return cancelShot();
    // The rename dialog has asked about an existing photo of the name.
    if (saveNamedShot(*bytes, rename.picName, false))
        m_namedKey = key;
}

void TmainFrm::suiButton4Click()
{
    const IdPollPause pause = pauseIdPoll();
    m_namedKey.reset();
    TaboutFrm& about = *m_forms.aboutFrm;
    about.autoNamePrefix = about.suiEdit1->text();
    // The number is checked before anything is saved: a road that fails
    // says why and leaves the number where it was.
    const auto number = AutoPhotoNumber(about.suiEdit3->text(), about.suiEdit2->text());
    if (!number)
        return refuseShot(number.error().message);
    about.autoNameNumber = *number;
    const auto bytes = loadShot();
    if (!bytes)
        return;
    if (!saveNamedShot(
            *bytes, about.autoNamePrefix + QLatin1Char('_') + about.autoNameNumber + QStringLiteral(".jpg"), true))
        return;

    const auto next = NextStartNumber(about.suiEdit3->text());
    about.suiEdit3->setText(*next);
    about.autoNameNumber = *AutoPhotoNumber(*next, about.suiEdit2->text());
}

bool TmainFrm::ManualNamingRoad()
{
    const IdPollPause pause = pauseIdPoll();
    m_namedKey.reset();
    const QString folder = targetFolder().trimmed();
    TForm5& dialog = *m_forms.Form5;
    dialog.targetFolder = folder;
    manualNameDefault = suiEdit1->text();
    dialog.showModalDialog();
    const QString name = dialog.chosenFileName;
    if (name.isEmpty() || loginDeclined()) {
        cancelShot();
        return false;
    }
    const auto bytes = loadShot();
    if (!bytes)
        return false;
    // Every camera kind keeps its original here.
    if (!storeShot(*bytes, name))
        return false;
    finishStoredShot(name);
    return true;
}

// ---- closing steps

void TmainFrm::writeLastPhotoRecord()
{
    const QString shown = targetFolder().trimmed() + lbPicName->text();
    if (lbPicName->text().isEmpty() || !QFileInfo(shown).isFile())
        return;
    if (const auto written =
            platform::profile::writeString(exeDir + QStringLiteral("xwpicdrv.ini"), u"lastpic", u"pic", shown);
        !written)
        qWarning("snapdesk: the last-photo record: %s", qUtf8Printable(written.error().message));
}

platform::db::Query* TmainFrm::recordNamedBy(const QString& key)
{
    platform::db::Query* query = roster.query();
    const QString keyColumn = ComboBox5->currentText().trimmed();
    if (!roster.rosterOpen() || keyColumn.isEmpty())
        return nullptr;
    if (query->fieldByName(keyColumn).toString().trimmed() == key)
        return query;
    if (!query->locate(keyColumn, key))
        return nullptr;
    rosterMoved();
    return query;
}

bool TmainFrm::storeImageColumn(const QStringList& keys, const QString& photoPath, const QString& failure)
{
    const QString field = cbImageStoreField->currentText().trimmed();
    platform::db::Query* query = nullptr;
    QString key;
    for (qsizetype i = 0; !query && i < keys.size(); ++i) {
        key = keys[i];
        query = recordNamedBy(key);
    }
    if (!query) {
        // No record carries the photo's name: none of them gets it.
        if (roster.rosterOpen())
            showRosterMessage(NoRecordForPhoto.arg(keys.value(0)));
        else
            qWarning("snapdesk: no roster is open; the image column of %s stays", qUtf8Printable(keys.value(0)));
        return false;
    }
    platform::Status stored = query->edit();
    if (stored)
        stored = photoPath.isEmpty() ? query->setFieldValue(field, QVariant(QMetaType(QMetaType::QByteArray)))
                                     : query->loadBlobFromFile(field, photoPath);
    if (stored)
        stored = query->post();
    if (!stored) {
        qWarning("snapdesk: image column %s of %s: %s",
                 qUtf8Printable(field),
                 qUtf8Printable(key),
                 qUtf8Printable(stored.error().message));
        query->cancel();
        showRosterMessage(failure);
        return false;
    }
    return true;
}

void TmainFrm::ShotClosingSteps()
{
    // A refused name or a failed save was reported; the shot stays on show
    // and nothing follows from it.
    if (m_namingOutcome == NamingOutcome::Refused)
        return;
    const IdPollPause pause = pauseIdPoll();
    const TaboutFrm& about = *m_forms.aboutFrm;
    UpdatePhotoNavButtons();
    Image1->update();
    Panel5->update();
    writeLastPhotoRecord();

    // A declined save wrote nothing: no record gets the photo shown before,
    // and the roster stays on the person until a photo is saved.
    if (about.rbDb->isChecked() && m_namingOutcome == NamingOutcome::Saved) {
        const QString shown = targetFolder().trimmed() + lbPicName->text();
        // The photo goes only to the record whose naming value named it.
        const QStringList keys = m_namedKey ? QStringList{*m_namedKey} : PhotoOwnerKeys(lbPicName->text());
        if (!cbImageStoreField->currentText().trimmed().isEmpty() && !lbPicName->text().isEmpty() &&
            QFileInfo(shown).isFile() && !storeImageColumn(keys, shown, ImageColumnFailed))
            return;
        if (about.cbAutoMove->isChecked()) {
            const int seconds = std::max(about.edtDelayTime->text().trimmed().toInt(), 0);
            m_autoMovePause.emplace(pauseIdPoll());
            autoMoveTimer->start(seconds * 1000);
        }
    } else if (about.rbHandName->isChecked()) {
        uploadPhoto(targetFolder().trimmed() + lbPicName->text());
    }
}

void TmainFrm::autoMoveTimerTimer()
{
    autoMoveTimer->stop();
    btnNextRec->click();
    m_autoMovePause.reset();
}

void TmainFrm::cancelPendingMove()
{
    autoMoveTimer->stop();
    m_autoMovePause.reset();
}

// ---- modify and delete

void TmainFrm::btnModiPicClick()
{
    const QString folder = targetFolder().trimmed();
    const QString shown = folder + lbPicName->text();
    if (lbPicName->text().isEmpty() || !QFileInfo(shown).isFile()) {
        m_services.messages.inform(QStringLiteral("警告信息"), PhotoMissing, MessageIcon::Warning, this);
        return;
    }
    const IdPollPause pause = pauseIdPoll();
    const QString shot = exeDir + QString::fromUtf16(ShotOriginalTemp);
    // A photo not shot in this run is edited from itself.
    if (!QFileInfo::exists(shot)) {
        const auto bytes = platform::textfile::readBytes(shown);
        const platform::Status copied = bytes ? platform::textfile::replaceFile(shot, *bytes) : bytes.error();
        if (!copied) {
            showRosterMessage(QStringLiteral("像片%1无法交给像片编辑窗口,像片未改动!\n原因: %2")
                                  .arg(shown, FailureReason(copied.error())));
            return;
        }
    }

    TfrmModifyPic& editor = *m_forms.frmModifyPic;
    editor.photoName = lbPicName->text();
    editor.exeDir = exeDir;
    editor.fullShotPath = shot;
    editor.photoPath = shown;
    editor.photoWidth = static_cast<unsigned>(HeadCropSettings.photoWidth);
    editor.photoHeight = static_cast<unsigned>(HeadCropSettings.photoHeight);
    // The modify command reads the quality trimmed, the shot as it stands.
    bool whole = false;
    const int quality = m_forms.aboutFrm->edtJpgQuality->text().trimmed().toInt(&whole);
    editor.jpegQuality = whole ? quality : 100;
    editor.optimizeSettings = PhotoOptimizeSettings;
    editor.saved = 0;
    editor.showModalDialog();
    if (editor.saved == 0)
        return;

    PhotoOptimizeSettings = editor.optimizeSettings;
    // The column first: finding the photo's record may show that record's
    // own photo, and the edited one is what stays on show.
    if (m_forms.aboutFrm->rbDb->isChecked() && !cbImageStoreField->currentText().trimmed().isEmpty())
        storeImageColumn(PhotoOwnerKeys(editor.photoName), editor.photoPath, ImageColumnFailed);
    ShowPhoto(editor.photoPath);
    lbPicName->setText(editor.photoName);
}

void TmainFrm::btnDeletePicClick()
{
    const QString name = lbPicName->text();
    const QString shown = targetFolder().trimmed() + name;
    if (name.isEmpty() || !QFileInfo(shown).isFile()) {
        m_services.messages.inform(QStringLiteral("警告信息"), PhotoMissing, MessageIcon::Warning, this);
        return;
    }
    const IdPollPause pause = pauseIdPoll();
    const auto answer = m_services.messages.show({QStringLiteral("提示信息"),
                                                  QStringLiteral("确定删除照片") + name + QStringLiteral("?"),
                                                  MessageIcon::Question,
                                                  platform::ui::MessageButtons::YesNo,
                                                  {QStringLiteral("是"), QStringLiteral("否")}},
                                                 this);
    if (answer != platform::ui::Answer::Yes)
        return;

    // The store is asked first: the request carries the photo's bytes.
    if (m_forms.aboutFrm->cbOpenCss->isChecked()) {
        QString replyName;
        const TransferStatus status =
            SendTransferCommand(shown, cardTypeText(), PhotoKeyOf(shown), common::transfer::CommandDel, replyName);
        showTransferOutcome(u"删除", status, replyName);
        if (status != TransferStatus::tsOk) {
            lastTransferPhoto = shown;
            sbtnReCssDel->show();
        }
    }
    photoList.SelectOrAdd(shown);
    if (!photoList.DeleteCurrent())
        qWarning("snapdesk: the photo %s cannot be deleted", qUtf8Printable(shown));
    ShowPhoto(QString());
    if (m_forms.aboutFrm->rbDb->isChecked() && !cbImageStoreField->currentText().trimmed().isEmpty())
        storeImageColumn(PhotoOwnerKeys(name), QString(), ImageColumnClearFailed);
}

} // namespace snapdesk
