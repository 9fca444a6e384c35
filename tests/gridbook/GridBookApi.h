/*
 * Keeps a single list of export names and expands it three times: into name strings, into typed
 * function pointers and into the entries the library loader fills. The first call of get() builds
 * the one GridBookApi, whose constructor loads the library and binds the pointers, so tests call
 * exports like member functions. A name added to the list must also be declared in gridbook.h,
 * from which its pointer takes its type.
 */
#pragma once

#include "gridbook/gridbook.h"
#include "tests/support/TestData.h"

#include "platform/dynlib/Library.h"

#include <gtest/gtest.h>

// clang-format off
#define XW_GRIDBOOK_EXPORTS(X) \
    X(CreateObject) X(showObject) X(FreeObject) X(LoadFromExcel) X(SaveToExcel) \
    X(GetSheetCount) X(GetActiveSheetIndex) X(SetActiveSheetIndex) X(GetSheetCaption) X(SetSheetCaption) \
    X(InsertSheet) X(DeleteSheet) X(DeleteAllSheet) \
    X(GetColCount) X(GetRowCount) X(GetColWidth) X(GetRowHeight) X(SetColWidth) X(SetRowHeight) \
    X(GetCellText) X(GetCellDisplayText) X(SetCellText) \
    X(GetCellEndCol) X(GetCellEndRow) X(SetCellEndColRow) \
    X(GetFontName) X(SetFontName) X(GetFontSize) X(SetFontSize) X(GetFontColor) X(SetFontColor) \
    X(GetCharset) X(SetCharset) X(GetBold) X(SetBold) X(GetItalic) X(SetItalic) \
    X(GetUnderline) X(SetUnderline) X(GetStrikeOut) X(SetStrikeOut) X(GetWordBreak) X(SetWordBreak) \
    X(GetHorzTextAlign) X(SetHorzTextAlign) X(GetVertTextAlign) X(SetVertTextAlign) \
    X(GetLeftBorder) X(SetLeftBorder) X(GetTopBorder) X(SetTopBorder) \
    X(GetRightBorder) X(SetRightBorder) X(GetBottomBorder) X(SetBottomBorder) \
    X(GetLeftColor) X(SetLeftColor) X(GetTopColor) X(SetTopColor) \
    X(GetRightColor) X(SetRightColor) X(GetBottomColor) X(SetBottomColor) \
    X(GetFillStyle) X(SetFillStyle) X(GetBackgroundColor) X(SetBackgroundColor) \
    X(GetForegroundColor) X(SetForegroundColor) \
    X(MyOpenDialog)
// clang-format on

namespace gridbooktest {

// The # turns a name into a string, so CreateObject becomes "CreateObject", with the comma parting
// it from the next.
#define XW_GRIDBOOK_NAME(name) #name,
inline constexpr const char* GridBookExports[] = {XW_GRIDBOOK_EXPORTS(XW_GRIDBOOK_NAME)};
#undef XW_GRIDBOOK_NAME

// libgridbook.so loaded from the program folder the build assembled, as a
// caller loads it, with every export bound by name. Loaded once per process.
struct GridBookApi
{
    static GridBookApi& get()
    {
        static GridBookApi api;
        return api;
    }

// The leading :: picks the declared function and not the member of the same name.
#define XW_GRIDBOOK_SLOT(name) decltype(&::name) name = nullptr;
    XW_GRIDBOOK_EXPORTS(XW_GRIDBOOK_SLOT)
#undef XW_GRIDBOOK_SLOT

    // The text a text export returned, copied before the next call can replace it.
    static QString text(const char* utf8)
    {
        return QString::fromUtf8(utf8);
    }

private:
    GridBookApi()
    {
        m_library = testsupport::libraryFromBuild(QStringLiteral("libgridbook.so"));
        // Each entry passes the address of its slot, and resolve returns the names it could not
        // bind.
        const QStringList missing = m_library.resolve({
#define XW_GRIDBOOK_ENTRY(name) platform::dynlib::Entry(#name, &name),
            XW_GRIDBOOK_EXPORTS(XW_GRIDBOOK_ENTRY)
#undef XW_GRIDBOOK_ENTRY
        });
        if (!missing.isEmpty())
            ADD_FAILURE() << "missing exports: " << missing.join(QStringLiteral(", ")).toStdString();
    }

    // Held as a member so that the library stays loaded as long as the pointers into it.
    platform::dynlib::Library m_library;
};

} // namespace gridbooktest
