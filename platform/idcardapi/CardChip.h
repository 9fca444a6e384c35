#pragma once

#include "idcardapi.h"

#include "platform/base/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The card's chip image as the simulated reader receives it, and the card
// record the API fills from it (layouts in idcardapi_sim.h and idcardapi.h).
// Plain functions; any thread.
namespace platform::idcardapi {

// The texts of a card as its chip holds them (codes, dates as YYYYMMDD).
struct CardTexts
{
    QString name;
    QString sexCode;
    QString nationCode;
    QString born;
    QString address;
    QString idNumber;
    QString grantDept;
    QString lifeBegin;
    QString lifeEnd;
};

struct Chip
{
    CardTexts texts;
    QByteArray photo;
};

// The text formats the Syn_Set...Type calls choose.
struct Formats
{
    int sex = 0;
    int nation = 0;
    int born = 0;
    int lifeBegin = 0;
    int lifeEnd = 0;
};

// Reads a chip image; an error when its lengths claim more than it holds, or
// its text length is odd or above the 256 bytes of the text block.
Result<Chip> decodeChip(QByteArrayView bytes);

// The chip image of a card; an error when a text does not fit its field or
// the photo is above 65535 bytes.
Result<QByteArray> encodeChip(const CardTexts& texts, QByteArrayView photo);

// Fills the record from the card's texts in the chosen formats. With
// unterminated set every text field is filled to its full width, leaving no
// terminating zero, as a faulty reader does.
void fillRecord(
    const CardTexts& texts, const Formats& formats, const QString& photoFile, bool unterminated, SynCardRecord& record);

} // namespace platform::idcardapi
