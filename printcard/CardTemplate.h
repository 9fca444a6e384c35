#pragma once

#include "platform/base/Result.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

namespace printcard {

// One thing drawn on a side of a card. Positions and sizes are millimetres
// from the card's top left corner; font sizes are points.
struct CardItem
{
    enum class Kind
    {
        Photo, // the person's photo, fitted into the box
        Text,  // fixed text
        Field, // the value of a roster column
        Frame  // a rectangle's outline
    };

    Kind kind = Kind::Text;
    QRectF box;
    double fontSize = 9;
    bool bold = false;
    QString text;   // Text: the text itself
    QString column; // Field: the column whose value is printed
    QString role;   // Field: a key of the job's "pic" section naming the column (namefield, ...), tried first
};

// A card template (".xcc", our own XML): the card's size and what is drawn on
// its front and back.
//
//   <card width="85.6" height="54">
//     <front>
//       <photo x="4" y="8" width="24" height="32"/>
//       <text x="32" y="8" size="9" bold="1">姓名</text>
//       <field x="44" y="8" width="38" size="9" role="namefield" column="xm"/>
//       <frame x="1" y="1" width="83.6" height="52"/>
//     </front>
//     <back>...</back>
//   </card>
//
// A side that is missing prints blank.
struct CardTemplate
{
    double width = 85.6;
    double height = 54;
    std::vector<CardItem> front;
    std::vector<CardItem> back;

    // Limits that keep a damaged or hostile template from asking for huge
    // pages, fonts or item lists.
    static constexpr qsizetype MaxFileBytes = 256 * 1024;
    static constexpr double MaxMillimetres = 300;
    static constexpr double MaxFontPoints = 72;
    static constexpr std::size_t MaxItemsPerSide = 200;
    static constexpr qsizetype MaxTextLength = 256;

    // Reads a template; any fault (no XML, a number out of its range, an
    // unknown element, too many items) is an error naming it.
    static platform::Result<CardTemplate> parse(const QByteArray& bytes);
    static platform::Result<CardTemplate> load(const QString& path);
};

} // namespace printcard
