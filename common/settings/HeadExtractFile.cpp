/*
 * Packs a head-crop record into bytes and unpacks it again, with file access wrapped around both.
 * The layout is a fixed crop block, a length word with that many name bytes, then a run of
 * integers, so all that follows the name shifts with its length. Encoder and decoder must
 * therefore keep the same field order. Decoding never fails: it stops where the data ends and
 * returns what it has by then.
 */
#include "HeadExtractFile.h"

#include "platform/gbk/Gbk.h"
#include "platform/textfile/TextFile.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

namespace common::settings {

namespace {

void appendInt(QByteArray& out, int32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads little-endian words from the front of the data; reports when the data
// ran out.
class Reader
{
public:
    explicit Reader(QByteArrayView data)
        : m_data(data)
    {}

    bool readInt(int32_t& value)
    {
        // Comparing the bytes left avoids adding to the position first. On failure neither value
        // nor position changes, which is how decodeHeadExtract keeps a field's default.
        if (m_data.size() - m_pos < 4)
            return false;
        value = qFromLittleEndian<int32_t>(m_data.data() + m_pos);
        m_pos += 4;
        return true;
    }

    bool readBytes(qsizetype n, QByteArray& out)
    {
        // The count comes straight from the file, so a negative one must be refused before sliced,
        // which requires a valid range.
        if (n < 0 || m_data.size() - m_pos < n)
            return false;
        out = m_data.sliced(m_pos, n).toByteArray();
        m_pos += n;
        return true;
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

} // namespace

platform::Result<QByteArray> encodeHeadExtract(const HeadExtractRecord& record, HeadExtractForm form)
{
    auto name = platform::gbk::toGbk(record.presetName);
    if (!name)
        return name.error();
    // Cut before the length word is written, so the length matches the bytes stored. Five two-byte
    // characters make 10 bytes; the limit of 9 falls inside the fifth, so 8 are kept.
    const QByteArray presetBytes = platform::gbk::cutBytes(*name, PresetNameMaxBytes);

    QByteArray out;
    char crop[sizeof(HeadCropSettings)];
    std::memcpy(crop, &record.crop, sizeof crop);
    out.append(crop, sizeof crop);
    appendInt(out, static_cast<int32_t>(presetBytes.size()));
    out.append(presetBytes);
    appendInt(out, record.autoMove);
    appendInt(out, record.delaySeconds);
    appendInt(out, record.multiPhoto);
    // With an empty name the short form is 40 + 4 + 12 = 56 bytes and the long form 76.
    if (form == HeadExtractForm::Long) {
        appendInt(out, record.simpleMode);
        appendInt(out, record.loadAllData);
        appendInt(out, record.transparentBackground);
        appendInt(out, record.idCardReading);
        appendInt(out, record.autoIntoDb);
    }
    return out;
}

HeadExtractRecord decodeHeadExtract(QByteArrayView data)
{
    HeadExtractRecord record;
    // The crop block is taken byte by byte as far as the data reaches; the
    // bytes a short file does not hold stay 0.
    HeadCropSettings crop{};
    // Ten bytes fill two words and half of the third. Even empty data replaces the crop defaults
    // with zeros, unlike the later fields, which keep theirs.
    const qsizetype cropBytes = std::min<qsizetype>(data.size(), sizeof crop);
    std::memcpy(&crop, data.data(), static_cast<size_t>(cropBytes));
    record.crop = crop;
    if (cropBytes < static_cast<qsizetype>(sizeof crop))
        return record;

    Reader reader(data.sliced(sizeof crop));
    int32_t nameLength = 0;
    QByteArray name;
    // The reader passes over the name by its stored length and the cut comes afterwards, so a
    // 12-byte name still leaves the next fields aligned.
    if (!reader.readInt(nameLength) || !reader.readBytes(nameLength, name))
        return record;
    record.presetName = platform::gbk::fromGbkLossy(platform::gbk::cutBytes(name, PresetNameMaxBytes));

    // This is the file order. Short-form data runs out after multiPhoto, so the loop stops at
    // simpleMode and loadAllData stays 1.
    for (int32_t* field : {&record.autoMove,
                           &record.delaySeconds,
                           &record.multiPhoto,
                           &record.simpleMode,
                           &record.loadAllData,
                           &record.transparentBackground,
                           &record.idCardReading,
                           &record.autoIntoDb}) {
        if (!reader.readInt(*field))
            break;
    }
    return record;
}

std::optional<HeadExtractRecord> readHeadExtract(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    // The line-end translation must be undone before decoding, because the offsets count data
    // bytes, not bytes on disk.
    const auto data = platform::textfile::readTextMode(path);
    if (!data)
        return std::nullopt;
    return decodeHeadExtract(*data);
}

platform::Status writeHeadExtract(const QString& path, const HeadExtractRecord& record, HeadExtractForm form)
{
    // Encoding comes first, so a name that GBK cannot hold fails before the file is touched.
    const auto data = encodeHeadExtract(record, form);
    if (!data)
        return data.error();
    return platform::textfile::writeTextMode(path, *data);
}

} // namespace common::settings
