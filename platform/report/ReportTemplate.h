#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace platform::report {

// One drawn object of a band. Positions and sizes are millimetres from the
// band's top left corner. A text's "[name]" pieces are replaced by the row's
// value of that field when the band is drawn.
struct ReportObject
{
    enum class Kind
    {
        Text,
        Picture,
        Line,
        CheckBox
    };

    Kind kind = Kind::Text;
    QString name; // may be empty: only named objects can be found
    QRectF rect;  // a line runs from the top left to the bottom right corner
    QString text;
    QString fontFamily;
    double fontSize = 10; // points
    bool bold = false;
    int alignment = 0; // Qt::Alignment flags
    bool frame = false;
    bool wrap = false;
    double lineWidth = 0.2; // millimetres
    bool visible = true;
    bool checked = false;
    QImage picture;
};

// A horizontal strip of a page. The title prints once at the start, the page
// header at the top of every page, the detail once per data row, the page
// band as a whole page once per data row (form-like reports).
struct ReportBand
{
    enum class Kind
    {
        Title,
        PageHeader,
        Detail,
        Page
    };

    Kind kind = Kind::Detail;
    double height = 0; // millimetres; a page band takes the printable area
    std::vector<ReportObject> objects;
};

// A report as its template file describes it: page size, margins and bands.
// The file is our own XML:
//
//   <report width="210" height="297" margin="10" font="WenQuanYi Micro Hei" size="12">
//     <band kind="title" height="30">
//       <text name="lblTitle" x="0" y="0" w="190" h="8" size="14" bold="1" align="center">...</text>
//     </band>
//     <band kind="detail" height="7">
//       <text x="0" y="0" w="42" h="7" frame="1">[fld0]</text>
//       <line x="0" y="7" w="190" h="0"/>
//       <picture name="Picture1" x="150" y="0" w="30" h="40"/>
//       <checkbox name="CB1" x="10" y="0" w="4" h="4" checked="0"/>
//     </band>
//   </report>
//
// A template is outside data: every number is checked against the page, and
// a file that is cut, not well formed or out of bounds is refused whole.
struct ReportTemplate
{
    double pageWidth = 210;
    double pageHeight = 297;
    double margin = 10;
    std::vector<ReportBand> bands;

    // The band of a kind, or null.
    const ReportBand* band(ReportBand::Kind kind) const;

    // The printable size of a page, in millimetres.
    double printableWidth() const { return pageWidth - 2 * margin; }
    double printableHeight() const { return pageHeight - 2 * margin; }

    static Result<ReportTemplate> parse(const QByteArray& xml);
    static Result<ReportTemplate> load(const QString& path);
};

} // namespace platform::report
