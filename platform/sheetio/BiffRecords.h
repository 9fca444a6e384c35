#pragma once

#include <QtGlobal>

// The BIFF8 record numbers and limits that the workbook reader and writer share.
namespace platform::sheetio::biff {

enum RecordType : quint16
{
    Dimensions = 0x0200,
    Formula = 0x0006,
    Eof = 0x000A,
    CalcMode = 0x000D,
    Precision = 0x000E,
    RefMode = 0x000F,
    Iteration = 0x0011,
    Protect = 0x0012,
    Password = 0x0013,
    WindowProtect = 0x0019,
    DateMode = 0x0022,
    FilePass = 0x002F,
    Font = 0x0031,
    Continue = 0x003C,
    Window1 = 0x003D,
    Backup = 0x0040,
    DefColWidth = 0x0055,
    WriteAccess = 0x005C,
    ColInfo = 0x007D,
    Guts = 0x0080,
    WsBool = 0x0081,
    BoundSheet = 0x0085,
    Country = 0x008C,
    HideObj = 0x008D,
    Palette = 0x0092,
    MulRk = 0x00BD,
    MulBlank = 0x00BE,
    Xf = 0x00E0,
    MergedCells = 0x00E5,
    Sst = 0x00FC,
    LabelSst = 0x00FD,
    ExtSst = 0x00FF,
    CodePage = 0x0042,
    Blank = 0x0201,
    Number = 0x0203,
    Label = 0x0204,
    BoolErr = 0x0205,
    String = 0x0207,
    Row = 0x0208,
    Window2 = 0x023E,
    Rk = 0x027E,
    Style = 0x0293,
    DefaultRowHeight = 0x0225,
    Format = 0x041E,
    Bof = 0x0809,
};

constexpr quint16 Biff8Version = 0x0600;
constexpr quint16 BofGlobals = 0x0005;
constexpr quint16 BofWorksheet = 0x0010;

constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;

// The largest record body; longer data goes on in CONTINUE records.
constexpr int MaxRecordBody = 8224;

// The first XF that cells may use: 0-14 are the built-in cell styles'
// formats, 15 the default cell format.
constexpr int FirstCellXf = 15;

} // namespace platform::sheetio::biff
