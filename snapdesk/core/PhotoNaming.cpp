/*
 * Turns typed names and settings texts into photo file names, stores photos, and maps a stored
 * photo's path back to its possible keys. The numbering keeps no state here: a caller takes a name
 * from AutoPhotoNumber and, after the save, the following start text from NextStartNumber.
 * Failures return with a message for the operator.
 */
#include "PhotoNaming.h"

#include "CFileEnum.h"

#include "platform/paths/Paths.h"
#include "platform/textfile/TextFile.h"

#include <QRegularExpression>

namespace snapdesk {

namespace {

constexpr char16_t Jpg[] = u".jpg";

// Empty text, negative numbers and values beyond 64 bits all come back as nullopt, so callers
// handle a single failure case.
std::optional<qlonglong> wholeNumber(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

QString ManualPhotoFileName(const QString& typed)
{
    const QString jpg = QString::fromUtf16(Jpg);
    // The length test stops a bare ".jpg" from counting as a name: it becomes ".jpg.jpg", and
    // "A.JPG" becomes "A.JPG.jpg".
    if (typed.size() >= 5 && typed.endsWith(jpg, Qt::CaseSensitive))
        return typed;
    return typed + jpg;
}

QString NumberedPhotoProposal(const QString& folder, const QString& key)
{
    const QString jpg = QString::fromUtf16(Jpg);
    QString proposal = key + jpg;
    // Nothing is created here, so the name is known to be free only at the moment of the lookup.
    for (int n = 1; !platform::paths::findEntry(folder, proposal).isEmpty(); ++n)
        proposal = key + QLatin1Char('_') + QString::number(n) + jpg;
    return proposal;
}

platform::Result<QString> AutoPhotoNumber(const QString& startText, const QString& digitsText)
{
    const auto digits = wholeNumber(digitsText);
    if (!digits)
        return platform::makeError(
            QStringLiteral("自动命名的编号位数\"%1\"不是整数,请在系统工具中修改!").arg(digitsText));
    const QString start = startText.trimmed();
    if (!wholeNumber(start))
        return platform::makeError(
            QStringLiteral("自动命名的起始编号\"%1\"不是整数,请在系统工具中修改!").arg(startText));
    // Pads the text, not its value: "007" with 5 digits gives "00007", while "12345" with 3 digits
    // stays uncut.
    return start.size() < *digits ? QString(*digits - start.size(), QLatin1Char('0')) + start : start;
}

platform::Result<QString> NextStartNumber(const QString& startText)
{
    const auto start = wholeNumber(startText);
    if (!start)
        return platform::makeError(
            QStringLiteral("自动命名的起始编号\"%1\"不是整数,请在系统工具中修改!").arg(startText));
    // Leading zeros are lost, "0099" giving "100"; AutoPhotoNumber pads again.
    return QString::number(*start + 1);
}

platform::Status SavePhotoFile(const QByteArray& bytes, const QString& folder, const QString& name)
{
    if (const platform::Status valid = CheckPhotoFileName(name); !valid)
        return valid;
    // Joined without a separator, so folder must end in "/".
    const QString path = folder + name;
    if (const platform::Status written = platform::textfile::replaceFile(path, bytes); !written)
        return platform::makeError(
            QStringLiteral("像片%1保存失败,本次拍摄未保存(原有的同名像片未改动),请检查像片文件夹后重新拍摄!\n原因: %2")
                .arg(path, FailureReason(written.error())),
            written.error().code);
    return platform::success();
}

QString FailureReason(const platform::Error& error)
{
    return error.code != 0 ? qt_error_string(error.code) : error.message;
}

QString PhotoKeyOf(const QString& path)
{
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QStringList PhotoOwnerKeys(const QString& path)
{
    const QString key = PhotoKeyOf(path);
    static const QRegularExpression numbered(QStringLiteral("^(.+)_[0-9]+$"));
    // The greedy group drops only the last number: "A_1_2" yields "A_1_2", then "A_1".
    if (const QRegularExpressionMatch match = numbered.match(key); match.hasMatch())
        return {key, match.captured(1)};
    return {key};
}

} // namespace snapdesk
