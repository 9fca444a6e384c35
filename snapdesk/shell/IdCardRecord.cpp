/*
 * Turns the fixed-width GBK fields of a card reader's record into Qt strings, and checks an
 * identity number by handing it to the shared checker as plain bytes.
 */
#include "IdCardRecord.h"

#include "common/idcheck/cCheckIdCard.h"
#include "platform/gbk/Gbk.h"

#include <cstring>

namespace snapdesk {

namespace {

template <size_t N> QString fieldText(const char (&field)[N])
{
    // A value that fills its field has no terminating zero; strnlen then stops at N, so a full
    // char[4] gives length 4.
    const size_t length = strnlen(field, N);
    return platform::gbk::fromGbkCut(QByteArrayView(field, static_cast<qsizetype>(length)));
}

} // namespace

std::array<QString, 9> cardFields(const SynCardRecord& record)
{
    return {fieldText(record.name),
            fieldText(record.idNumber),
            fieldText(record.sex),
            fieldText(record.nation),
            fieldText(record.born),
            fieldText(record.address),
            fieldText(record.grantDept),
            fieldText(record.userLifeBegin),
            fieldText(record.userLifeEnd)};
}

bool cardNumberValid(const QString& number)
{
    for (QChar c : number) {
        if (c.unicode() > 0x7F)
            return false;
    }
    // The loop above let only ASCII through, so each character becomes exactly one byte and none
    // is replaced.
    const QByteArray bytes = number.toLatin1();
    return common::idcheck::cCheckIdCard().CheckIdNumber(std::string_view(bytes.constData(), bytes.size()));
}

} // namespace snapdesk
