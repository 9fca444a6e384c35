#pragma once

#include "common/roster/FieldMap.h"

#include <QString>

#include <array>
#include <functional>

namespace platform::report {
class Report;
}

namespace formsheet {

// A check box of the sheet and the column value that ticks it.
struct CHECKBOXLABLE_CHECKBOXNAME
{
    QString label;
    QString name;
};

constexpr int CheckBoxCount = 16;
using CheckBoxTable = std::array<CHECKBOXLABLE_CHECKBOXNAME, CheckBoxCount>;

// Fills one collection sheet from its record: the photo, the barcode of the
// record number, the dates, the check box groups, the text objects and, on
// request, the identity-card copy block. Record values are read by column
// caption from the row of the report being drawn; objects are found by name,
// and an object the template lacks is passed over. The report starts each
// row from its template, so a sheet shows nothing of the sheet before it.
// User-interface thread.
class SheetFill
{
public:
    // The photo path of a key value; false when the camera settings cannot be read.
    using PhotoPath = std::function<bool(const QString& key, QString& path)>;
    // Sets up and shows the window's message box (caption, text, icon kind, button).
    using Message = std::function<void(const QString&, const QString&, const QString&, const QString&)>;

    SheetFill(const common::roster::FieldMap& fieldMap, const QString& keyColumn, PhotoPath photoPath, Message message);

    // Whether the identity-card copy block is filled.
    void setIdCardCopy(bool on) { m_idCardCopy = on; }

    // The whole fill of the sheet of a row, as the report asks before drawing it.
    void fill(platform::report::Report& report, int row);

    // -1 for an empty key column, 1 when no field map entry names it, 0 with
    // the caption of the first entry that does. Column names compare without
    // regard to case, as the databases compare them.
    int CaptionOfNameField(QString& caption) const;

    // The steps of a fill, on the row given to fill().
    int LoadPhoto(const QString& pictureName, const QString& caption);
    int LoadBarcode();
    // Writes the barcode picture of the text into `file`; 0 (with the message
    // shown, unless the text is empty) when it could not be made.
    int MakeBarcode(const QString& text, QString& file);
    void FillDateMemos();
    void FillChecksAndMemos();
    void FillCheckBoxes();
    void FillMemos();
    void CheckGroup(const QString& caption, int first, int last);
    void SetMemoFromField(const QString& caption, const QString& objectName, bool date);
    void FillIdCardCopy(const QString& keyCaption);

    void InitCheckBoxTable();
    const CheckBoxTable& checkBoxTable() const { return m_checkBoxTable; }

private:
    QString value(const QString& caption) const;
    void setText(const QString& objectName, const QString& text);
    void setPicture(const QString& pictureName, const QString& path);

    const common::roster::FieldMap& m_fieldMap;
    QString m_keyColumn;
    PhotoPath m_photoPath;
    Message m_message;
    bool m_idCardCopy = false;
    CheckBoxTable m_checkBoxTable;
    platform::report::Report* m_report = nullptr;
    int m_row = -1;
};

} // namespace formsheet
