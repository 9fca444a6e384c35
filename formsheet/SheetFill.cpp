/*
 * Turns one record of the report into the texts, pictures and check marks of its sheet. fill()
 * stores the report and the row, and the later steps read both from the members, so a step called
 * before the first fill() has nothing to work on. The photo and barcode steps answer 0 to end the
 * fill, which leaves the objects of the steps after them as the template has them. Tables pair the
 * object names of the template with column captions or labels, so plain texts and check boxes are
 * filled by loops over those tables.
 */
#include "SheetFill.h"

#include "common/roster/RosterDates.h"
#include "platform/dynlib/Library.h"
#include "platform/gbk/Gbk.h"
#include "platform/paths/Paths.h"
#include "platform/report/Report.h"

#include <QFileInfo>
#include <QImage>

namespace formsheet {

namespace {

using platform::report::ReportObject;

// The barcode library and its one entry.
constexpr char16_t BarcodeLibrary[] = u"libmakedm.so";
using MakeFn = int(const char* text, int length, int shape, const char* outputFile, int format);
constexpr int SquareSymbol = 0;
constexpr int BmpPicture = 1;

// The record number the barcode carries.
constexpr char16_t NumberCaption[] = u"编号";

// The text objects the program fills, each with its column's caption.
struct MemoField
{
    const char16_t* name;
    const char16_t* caption;
};
constexpr MemoField Memos[] = {
    {u"SHI", u"市"},
    {u"XQ", u"县区"},
    {u"XZ", u"乡镇"},
    {u"CZ", u"村庄"},
    {u"YZBM", u"邮政编码"},
    {u"XZDZ", u"现住地址"},
    {u"TXDZ", u"通讯地址"},
    {u"LXFS", u"联系方式"},
    {u"RYLB", u"人员类别"},
    {u"DZYJ", u"电子邮件"},
    {u"SBBH", u"社保编号"},
    {u"HKSZDXZQHM", u"户口所在地行政区划码"},
    {u"XZQHM", u"行政区划码"},
    {u"GRBH", u"个人编号"},
    {u"DWMC", u"单位名称"},
    {u"DWBM", u"单位编码"},
    {u"GRSF", u"个人身份"},
    {u"WHCD", u"文化程度"},
    {u"SXZY", u"所学专业"},
    {u"JHRXM", u"监护人姓名"},
    {u"JHGX", u"监护关系"},
    {u"JHRLXDH", u"监护人联系电话"},
    {u"JHRSFZH", u"监护人身份证号"},
    {u"DLRXM", u"代理人姓名"},
    {u"DLGX", u"代理关系"},
    {u"DLRLXDH", u"代理人联系电话"},
    {u"DLRSFZH", u"代理人身份证号"},
    {u"JBR", u"经办人"},
    {u"JBDW", u"经办单位"},
    {u"SLDW", u"受理单位"},
};

// The four check box groups: the column and the table entries of each.
struct CheckGroupRange
{
    const char16_t* caption;
    // Both ends are inclusive indexes into the check box table and depend on the order of Entries
    // in InitCheckBoxTable: 3 to 6 covers 已婚, 未婚, 离异 and 丧偶.
    int first;
    int last;
};
constexpr CheckGroupRange CheckGroups[] = {
    {u"证件类型", 0, 2},
    {u"婚姻状况", 3, 6},
    {u"人员状态", 7, 9},
    {u"户口性质", 10, 15},
};

QString str(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// The dotted date of the identity card, or nothing.
QString cardDate(const QString& text)
{
    QString out;
    return common::roster::FormatDate(text, QStringLiteral("."), out) ? out : QString();
}

} // namespace

// Keeps a reference to the field map, so the map must outlive this object. The key column is a
// copy taken at construction and does not follow later changes.
SheetFill::SheetFill(const common::roster::FieldMap& fieldMap,
                     const QString& keyColumn,
                     PhotoPath photoPath,
                     Message message)
    : m_fieldMap(fieldMap)
    , m_keyColumn(keyColumn)
    , m_photoPath(std::move(photoPath))
    , m_message(std::move(message))
{}

// Needs the caption of the key column first, because the photo is looked up by that column's
// value. An empty or unmapped key column therefore leaves the whole sheet as the template has it.
void SheetFill::fill(platform::report::Report& report, int row)
{
    m_report = &report;
    m_row = row;
    QString keyCaption;
    if (CaptionOfNameField(keyCaption) != 0)
        return;
    if (LoadPhoto(QStringLiteral("Picture1"), keyCaption) == 0)
        return;
    if (LoadBarcode() == 0)
        return;
    FillDateMemos();
    FillChecksAndMemos();
    if (m_idCardCopy)
        FillIdCardCopy(keyCaption);
}

// The caption is written in the 0 case alone; otherwise the caller's string keeps its value.
int SheetFill::CaptionOfNameField(QString& caption) const
{
    if (m_keyColumn.isEmpty())
        return -1;
    for (const common::roster::ANALYSEFIELD& entry : m_fieldMap) {
        if (entry.EF.compare(m_keyColumn, Qt::CaseInsensitive) == 0) {
            caption = entry.CF;
            return 0;
        }
    }
    return 1;
}

QString SheetFill::value(const QString& caption) const
{
    return m_report ? m_report->value(m_row, caption) : QString();
}

void SheetFill::setText(const QString& objectName, const QString& text)
{
    if (ReportObject* object = m_report ? m_report->find(objectName, ReportObject::Kind::Text) : nullptr)
        object->text = text;
}

// Sets visibility and image together: a path that is empty, names no file or does not load as an
// image hides the object and drops its picture, so no placeholder from the template is drawn.
void SheetFill::setPicture(const QString& pictureName, const QString& path)
{
    ReportObject* picture = m_report ? m_report->find(pictureName, ReportObject::Kind::Picture) : nullptr;
    if (!picture)
        return;
    QImage image;
    if (!path.isEmpty() && QFileInfo(path).isFile() && image.load(path)) {
        picture->visible = true;
        picture->picture = std::move(image);
    } else {
        picture->visible = false;
        picture->picture = QImage();
    }
}

// A record without a photo still counts as done: the picture is hidden and the answer is 1. The
// answer 0 is kept for a missing object name or caption.
int SheetFill::LoadPhoto(const QString& pictureName, const QString& caption)
{
    if (pictureName.isEmpty() || caption.isEmpty())
        return 0;
    const QString key = value(caption).trimmed();
    QString path;
    // A key that is no plain file name names no photo.
    if (!key.isEmpty() && platform::paths::checkPlainFileName(key).ok() && m_photoPath && m_photoPath(key, path))
        setPicture(pictureName, path);
    else
        setPicture(pictureName, QString());
    return 1;
}

// On 0 the object Picture2 is not touched, and fill() stops before the dates, check boxes and
// texts.
int SheetFill::LoadBarcode()
{
    QString file;
    if (MakeBarcode(value(str(NumberCaption)).trimmed(), file) == 0)
        return 0;
    setPicture(QStringLiteral("Picture2"), file);
    return 1;
}

int SheetFill::MakeBarcode(const QString& text, QString& file)
{
    if (text.isEmpty())
        return 0;
    const auto bytes = platform::gbk::toGbk(text);
    auto library = platform::dynlib::Library::loadFromProgramDir(BarcodeLibrary);
    MakeFn* make = nullptr;
    // The picture goes to this process's own work folder, never to a fixed
    // name another program could read or replace.
    const auto work = platform::paths::freshWorkFile(u"barcode.bmp");
    // The order of the conditions matters: make is null until resolve has filled it, and the bytes
    // and the work path are dereferenced in the call, so each is tested before it. Make reports
    // success with 0, the reverse of the methods here, which answer 1.
    if (bytes && library && library->resolve({{"Make", &make}}).isEmpty() && work &&
        make(bytes->constData(), int(bytes->size()), SquareSymbol, QFile::encodeName(*work).constData(), BmpPicture) ==
            0) {
        file = *work;
        return 1;
    }
    if (m_message)
        m_message(
            QString(), QStringLiteral("生成二维条码有误！"), QStringLiteral("information"), QStringLiteral("确定"));
    return 0;
}

// The two dates are kept out of Memos because FillMemos passes false for the date flag, which
// would print them unformatted.
void SheetFill::FillDateMemos()
{
    SetMemoFromField(QStringLiteral("出生日期"), QStringLiteral("CSRQ"), true);
    SetMemoFromField(QStringLiteral("终止有效期"), QStringLiteral("YXQ"), true);
}

void SheetFill::FillChecksAndMemos()
{
    FillCheckBoxes();
    FillMemos();
}

void SheetFill::FillMemos()
{
    for (const MemoField& memo : Memos)
        SetMemoFromField(str(memo.caption), str(memo.name), false);
}

// An empty value writes a single blank, a plain text goes in trimmed, and a date goes in with
// hyphens. A date that FormatDate rejects gives an empty text, not the raw value.
void SheetFill::SetMemoFromField(const QString& caption, const QString& objectName, bool date)
{
    const QString text = value(caption).trimmed();
    if (text.isEmpty()) {
        setText(objectName, QStringLiteral(" "));
        return;
    }
    if (!date) {
        setText(objectName, text);
        return;
    }
    QString formatted;
    setText(objectName, common::roster::FormatDate(text, QStringLiteral("-"), formatted) ? formatted : QString());
}

void SheetFill::InitCheckBoxTable()
{
    // The position of an entry is what CheckGroups refers to, so inserting or moving one means
    // adjusting the ranges there, and CheckBoxCount when the number of entries changes.
    static constexpr std::pair<const char16_t*, const char16_t*> Entries[CheckBoxCount] = {
        {u"身份证", u"CBaZJLXaSFZ"},
        {u"户口本", u"CBaZJLXaHKB"},
        {u"护照", u"CBaZJLXaHZ"},
        {u"已婚", u"CBaHYZKaYH"},
        {u"未婚", u"CBaHYZKaWH"},
        {u"离异", u"CBaHYZKaLY"},
        {u"丧偶", u"CBaHYZKaSO"},
        {u"在职", u"CBaRYZTaZZ"},
        {u"退休", u"CBaRYZTaTX"},
        {u"其他", u"CBaRYZTaQT"},
        {u"本省农业", u"CBaHKXZaBSNY"},
        {u"非本省农业", u"CBaHKXZaFBSNY"},
        {u"外省农业", u"CBaHKXZaWSNY"},
        {u"外省非农业", u"CBaHKXZaWSFNY"},
        {u"港澳台", u"CBaHKXZaGAT"},
        {u"外籍", u"CBaHKXZaWJ"},
    };
    for (int i = 0; i < CheckBoxCount; ++i)
        m_checkBoxTable[size_t(i)] = {str(Entries[i].first), str(Entries[i].second)};
}

void SheetFill::FillCheckBoxes()
{
    // The table has to be filled before the first CheckGroup call, which takes labels and object
    // names from it.
    InitCheckBoxTable();
    for (const CheckGroupRange& group : CheckGroups)
        CheckGroup(str(group.caption), group.first, group.last);
}

void SheetFill::CheckGroup(const QString& caption, int first, int last)
{
    if (caption.isEmpty() || !m_report)
        return;
    const QString text = value(caption).trimmed();
    // The range is clipped to the table, so a wrong first or last cannot index outside it. Each
    // box in the range is set either way: with the value 已婚, entry 3 is ticked and 4 to 6 are
    // cleared, and a value equal to no label clears the whole group.
    for (int i = std::max(first, 0); i <= std::min(last, CheckBoxCount - 1); ++i) {
        const CHECKBOXLABLE_CHECKBOXNAME& entry = m_checkBoxTable[size_t(i)];
        if (ReportObject* box = m_report->find(entry.name, ReportObject::Kind::CheckBox))
            box->checked = !text.isEmpty() && text == entry.label;
    }
}

void SheetFill::FillIdCardCopy(const QString& keyCaption)
{
    if (LoadPhoto(QStringLiteral("Picture5"), keyCaption) == 0)
        return;
    setText(QStringLiteral("MemoSFZaQFJG"), value(QStringLiteral("签发机关")));
    const QString start = value(QStringLiteral("起始有效期")).trimmed();
    const QString end = value(QStringLiteral("终止有效期")).trimmed();
    // Both dates must be present, or the period is a single blank. Given both, it reads like
    // 2010.11.15-2030.11.15; a date that cardDate cannot format leaves its side of the hyphen
    // empty.
    setText(QStringLiteral("MemoSFZaYXQ"),
            !start.isEmpty() && !end.isEmpty() ? cardDate(start) + u'-' + cardDate(end) : QStringLiteral(" "));
    // Cut by fixed positions and not parsed: 1990-05-12 gives 1990, 05 and 12, with the characters
    // at positions 4 and 7 skipped as separators.
    const QString birth = value(QStringLiteral("出生日期"));
    setText(QStringLiteral("MemoSFZaCSaNIAN"), birth.mid(0, 4).trimmed());
    setText(QStringLiteral("MemoSFZaCSaYUE"), birth.mid(5, 2).trimmed());
    setText(QStringLiteral("MemoSFZaCSaRI"), birth.mid(8, 2).trimmed());
}

} // namespace formsheet
