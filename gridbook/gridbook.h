/*
 * libgridbook.so: reading, editing and writing .xls workbooks (Excel 97-2003,
 * BIFF8) through a flat C interface. Plain C; compiles as C and C++.
 *
 * State: one per loaded library. CreateObject makes the library's window
 * with a new book (one empty sheet, "Sheet1"); every other function needs
 * it and fails without it. In a process with a QApplication, called on its
 * thread, the window is a hidden Qt window that showObject shows; elsewhere
 * the book lives without a window: everything works but showObject and
 * MyOpenDialog, which fail.
 *
 * Threads: one. Call every function on the thread that called CreateObject;
 * while the window is shown that thread must run the Qt event loop.
 *
 * Texts: UTF-8, zero-terminated, paths included. A text result belongs to
 * the library and stays valid until the next function that returns text
 * (or until the library is unloaded); failure gives the empty text "".
 *
 * Addresses: sheets count from 0 in tab order; cells are (column, row) from
 * (0, 0) on the active sheet, columns 0-255, rows 0-65535. Each cell
 * function first lets go of the cell the previous one held and then holds
 * its own.
 *
 * Units and values: column widths in 1/256 of the width of a "0" of the
 * default font (0-65535), row heights in twips, 1/20 point (0-32767), font
 * sizes in whole points (1-409). Colours are palette indices of the .xls
 * palette (0-7 black, white, red, green, blue, yellow, magenta, cyan; 8-63
 * the workbook palette; 64 window text, 65 window background): getters give
 * the number, setters take it as decimal text; fonts take 0-32767 (32767
 * automatic), borders and fills 0-127. Flags count as set when their low
 * byte is not 0; Boolean results are 1 or 0.
 *
 * Failures: no function lets an error out. Each returns its failure value
 * (below) or, without a result, changes nothing; a setter given a value out
 * of its range or a text that is not a whole number changes nothing.
 */
#ifndef XW_GRIDBOOK_H
#define XW_GRIDBOOK_H

#include "platform/winmsg/wintypes.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Horizontal alignment. */
#define GRIDBOOK_HA_GENERAL 0
#define GRIDBOOK_HA_LEFT 1
#define GRIDBOOK_HA_CENTER 2
#define GRIDBOOK_HA_RIGHT 3
#define GRIDBOOK_HA_FILL 4
#define GRIDBOOK_HA_JUSTIFY 5
/* Vertical alignment. */
#define GRIDBOOK_VA_TOP 0
#define GRIDBOOK_VA_CENTER 1
#define GRIDBOOK_VA_BOTTOM 2
#define GRIDBOOK_VA_JUSTIFY 3
/* Border line styles: 0 default (no line), 1 thin, 2 medium, 3 dashed,
 * 4 dotted, 5 thick, 6 double, 7 hair, 8 medium dashed, 9 dash-dot,
 * 10 medium dash-dot, 11 dash-dot-dot, 12 medium dash-dot-dot, 13 slanted
 * dash-dot, 14 none (read back as 0). */
#define GRIDBOOK_LS_DEFAULT 0
#define GRIDBOOK_LS_NONE 14
/* Fill styles: 0 solid, 1-5 grey 75/50/25/12/6 %, 6 horizontal, 7 vertical,
 * 8 reverse diagonal, 9 diagonal stripes, 10 diagonal cross hatch, 11 thick
 * cross hatch, 12-15 the thin stripes, 16 thin diagonal cross hatch, 17 thin
 * thick cross hatch. A solid fill in colour 65 is no fill. */
#define GRIDBOOK_FS_SOLID 0

/* Window and book. */
XW_EXPORT int32_t WINAPI CreateObject(void);              /* 1, or 0 on failure; replaces an earlier window */
XW_EXPORT int32_t WINAPI showObject(void);                /* 1 shown (not modal), 0 no window or none can be shown */
XW_EXPORT int32_t WINAPI FreeObject(void);                /* 1 window and book gone, 0 there was none */
XW_EXPORT int32_t WINAPI LoadFromExcel(const char* path); /* 1 loaded; 0 and the book unchanged */
/* Writes the book, replacing the file in one piece; a failure leaves any old
 * file as it was and reports nothing (a book without sheets is not written). */
XW_EXPORT void WINAPI SaveToExcel(const char* path);

/* Sheets. Captions: 1 to 31 characters, none of : \ / ? * [ ], not the
 * caption of another sheet (in any letter case). */
XW_EXPORT int32_t WINAPI GetSheetCount(void);       /* 0 on failure */
XW_EXPORT int32_t WINAPI GetActiveSheetIndex(void); /* -1 on failure or without sheets */
XW_EXPORT void WINAPI SetActiveSheetIndex(int32_t index);
XW_EXPORT const char* WINAPI GetSheetCaption(int32_t index);
XW_EXPORT void WINAPI SetSheetCaption(int32_t index, const char* caption);
XW_EXPORT int32_t WINAPI InsertSheet(const char* caption); /* appends and activates it; 1, or 0 */
XW_EXPORT void WINAPI DeleteSheet(int32_t index);
XW_EXPORT void WINAPI DeleteAllSheet(void);

/* Extent and sizes of the active sheet. The counts are one past the last
 * column and row that hold a cell (text or format); -1 on failure. */
XW_EXPORT int32_t WINAPI GetColCount(int32_t unused);
XW_EXPORT int32_t WINAPI GetRowCount(int32_t unused);
XW_EXPORT int32_t WINAPI GetColWidth(int32_t column); /* -1 on failure */
XW_EXPORT int32_t WINAPI GetRowHeight(int32_t row);   /* -1 on failure */
/* Sets first..last in ascending order, stopping at the first failure; nothing
 * when last < first. */
XW_EXPORT void WINAPI SetColWidth(int32_t first, int32_t last, int32_t width);
XW_EXPORT void WINAPI SetRowHeight(int32_t first, int32_t last, int32_t height);

/* Cell contents. A text that reads back unchanged as a number ("18", "-2.5")
 * is stored as a number; others ("0123", 18-digit numbers) as text. At most
 * 32767 characters. */
XW_EXPORT const char* WINAPI GetCellText(int32_t column, int32_t row);
XW_EXPORT const char* WINAPI GetCellDisplayText(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetCellText(int32_t column, int32_t row, const char* text);

/* Merged areas. GetCellEnd*: the last column (row) of the merged area whose
 * top-left cell this is, else the column (row) given; -1 on failure. They
 * leave the window's selection on the cell or its merged area. */
XW_EXPORT int32_t WINAPI GetCellEndCol(int32_t column, int32_t row);
XW_EXPORT int32_t WINAPI GetCellEndRow(int32_t column, int32_t row);
/* Merges the rectangle into one cell; merged areas it overlaps are undone
 * first, and a rectangle of one cell only undoes them. */
XW_EXPORT void WINAPI SetCellEndColRow(int32_t column, int32_t row, int32_t endColumn, int32_t endRow);

/* Font. Names 1 to 31 characters; charset: the low byte of the argument. */
XW_EXPORT const char* WINAPI GetFontName(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetFontName(int32_t column, int32_t row, const char* name);
XW_EXPORT int32_t WINAPI GetFontSize(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetFontSize(int32_t column, int32_t row, int32_t size);
XW_EXPORT int32_t WINAPI GetFontColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetFontColor(int32_t column, int32_t row, const char* colour);
XW_EXPORT int32_t WINAPI GetCharset(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetCharset(int32_t column, int32_t row, int32_t charset);
/* Style bits: each getter 1 or 0 (0 on failure); each setter sets or clears
 * its own bit and keeps the others. */
XW_EXPORT uint8_t WINAPI GetBold(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetBold(int32_t column, int32_t row, int32_t flag);
XW_EXPORT uint8_t WINAPI GetItalic(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetItalic(int32_t column, int32_t row, int32_t flag);
XW_EXPORT uint8_t WINAPI GetUnderline(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetUnderline(int32_t column, int32_t row, int32_t flag);
XW_EXPORT uint8_t WINAPI GetStrikeOut(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetStrikeOut(int32_t column, int32_t row, int32_t flag);

/* Text layout. Alignments as the GRIDBOOK_HA_ and GRIDBOOK_VA_ numbers; -1 on failure. */
XW_EXPORT uint8_t WINAPI GetWordBreak(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetWordBreak(int32_t column, int32_t row, int32_t flag);
XW_EXPORT int32_t WINAPI GetHorzTextAlign(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetHorzTextAlign(int32_t column, int32_t row, int32_t alignment);
XW_EXPORT int32_t WINAPI GetVertTextAlign(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetVertTextAlign(int32_t column, int32_t row, int32_t alignment);

/* Borders: line styles (low byte of the argument) and colours; -1 on failure. */
XW_EXPORT int32_t WINAPI GetLeftBorder(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetLeftBorder(int32_t column, int32_t row, int32_t lineStyle);
XW_EXPORT int32_t WINAPI GetTopBorder(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetTopBorder(int32_t column, int32_t row, int32_t lineStyle);
XW_EXPORT int32_t WINAPI GetRightBorder(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetRightBorder(int32_t column, int32_t row, int32_t lineStyle);
XW_EXPORT int32_t WINAPI GetBottomBorder(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetBottomBorder(int32_t column, int32_t row, int32_t lineStyle);
XW_EXPORT int32_t WINAPI GetLeftColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetLeftColor(int32_t column, int32_t row, const char* colour);
XW_EXPORT int32_t WINAPI GetTopColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetTopColor(int32_t column, int32_t row, const char* colour);
XW_EXPORT int32_t WINAPI GetRightColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetRightColor(int32_t column, int32_t row, const char* colour);
XW_EXPORT int32_t WINAPI GetBottomColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetBottomColor(int32_t column, int32_t row, const char* colour);

/* Fill: style (low byte of the argument), background and foreground
 * (pattern) colours; -1 on failure. */
XW_EXPORT int32_t WINAPI GetFillStyle(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetFillStyle(int32_t column, int32_t row, int32_t fillStyle);
XW_EXPORT int32_t WINAPI GetBackgroundColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetBackgroundColor(int32_t column, int32_t row, const char* colour);
XW_EXPORT int32_t WINAPI GetForegroundColor(int32_t column, int32_t row);
XW_EXPORT void WINAPI SetForegroundColor(int32_t column, int32_t row, const char* colour);

/* A file dialog, modal to the calling thread: an open dialog when the low
 * byte of `open` is not 0, else a save dialog that asks before an existing
 * file is replaced. `filter` pairs descriptions and patterns with "|"
 * ("Excel (*.xls)|*.xls|All files|*.*"); `defaultExtension` (no dot) is added
 * to a chosen name without one. Returns the chosen path; "" when cancelled,
 * without a window, or when no dialog can be shown. */
XW_EXPORT const char* WINAPI MyOpenDialog(
    const char* initialFolder, const char* title, const char* filter, const char* defaultExtension, int32_t open);

#ifdef __cplusplus
}
#endif

#endif /* XW_GRIDBOOK_H */
