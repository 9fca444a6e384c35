/*
 * Exercises the ID card reader library with the help of its simulator calls, through the same C
 * entries a program would load at run time. One shared table holds the function pointers, and the
 * fixture resets the simulator before and after a test because that state lives in the library and
 * outlasts the fixture. A test puts a reader and a card, a raw chip image or a set-up file in
 * place, runs a full read with readCard, then checks the returned code, the record and the count
 * of open ports. Record texts are decoded as GBK and bounded by the width of their field.
 */
#include "platform/idcardapi/idcardapi.h"

#include "tests/support/LibraryExports.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TestData.h"

#include "platform/dynlib/Library.h"
#include "platform/gbk/Gbk.h"
#include "platform/idcardapi/idcardapi_sim.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using testsupport::ProgramFolder;

namespace {

// libidcardapi.so loaded from the build's program folder, with its entries by
// name. Loaded once per process and kept.
struct Api
{
    // The first fixture to be built triggers the load, so a load problem is reported under
    // whichever test happens to run first.
    static Api& get()
    {
        static Api api;
        return api;
    }

    // The pointers below lead into this library, so it has to stay loaded for as long as they are
    // used.
    platform::dynlib::Library library;
    // decltype takes only the type from the header's declaration and does not call or link the
    // function. A changed signature therefore reaches the pointer without an edit here.
    decltype(&::Syn_FindReader) FindReader = nullptr;
    decltype(&::Syn_GetCOMBaud) GetCOMBaud = nullptr;
    decltype(&::Syn_SetSexType) SetSexType = nullptr;
    decltype(&::Syn_SetNationType) SetNationType = nullptr;
    decltype(&::Syn_SetBornType) SetBornType = nullptr;
    decltype(&::Syn_SetUserLifeBType) SetUserLifeBType = nullptr;
    decltype(&::Syn_SetUserLifeEType) SetUserLifeEType = nullptr;
    decltype(&::Syn_OpenPort) OpenPort = nullptr;
    decltype(&::Syn_ClosePort) ClosePort = nullptr;
    decltype(&::Syn_SetMaxRFByte) SetMaxRFByte = nullptr;
    decltype(&::Syn_StartFindIDCard) StartFindIDCard = nullptr;
    decltype(&::Syn_SelectIDCard) SelectIDCard = nullptr;
    decltype(&::Syn_ReadMsg) ReadMsg = nullptr;
    decltype(&::SynSim_Reset) Reset = nullptr;
    decltype(&::SynSim_LoadConfig) LoadConfig = nullptr;
    decltype(&::SynSim_SetReader) SetReader = nullptr;
    decltype(&::SynSim_PutCard) PutCard = nullptr;
    decltype(&::SynSim_PutChip) PutChip = nullptr;
    decltype(&::SynSim_RemoveCard) RemoveCard = nullptr;
    decltype(&::SynSim_FailCall) FailCall = nullptr;
    decltype(&::SynSim_SetUnterminated) SetUnterminated = nullptr;
    decltype(&::SynSim_CallCount) CallCount = nullptr;
    decltype(&::SynSim_OpenPortCount) OpenPortCount = nullptr;

private:
    Api()
    {
        library = testsupport::libraryFromBuild(u"libidcardapi.so"_qs);
        using platform::dynlib::Entry;
        // Each entry pairs an exported name with the pointer it fills. A new call needs a pointer
        // above, an entry here and a higher count in the export test.
        const QStringList missing = library.resolve({Entry("Syn_FindReader", &FindReader),
                                                     Entry("Syn_GetCOMBaud", &GetCOMBaud),
                                                     Entry("Syn_SetSexType", &SetSexType),
                                                     Entry("Syn_SetNationType", &SetNationType),
                                                     Entry("Syn_SetBornType", &SetBornType),
                                                     Entry("Syn_SetUserLifeBType", &SetUserLifeBType),
                                                     Entry("Syn_SetUserLifeEType", &SetUserLifeEType),
                                                     Entry("Syn_OpenPort", &OpenPort),
                                                     Entry("Syn_ClosePort", &ClosePort),
                                                     Entry("Syn_SetMaxRFByte", &SetMaxRFByte),
                                                     Entry("Syn_StartFindIDCard", &StartFindIDCard),
                                                     Entry("Syn_SelectIDCard", &SelectIDCard),
                                                     Entry("Syn_ReadMsg", &ReadMsg),
                                                     Entry("SynSim_Reset", &Reset),
                                                     Entry("SynSim_LoadConfig", &LoadConfig),
                                                     Entry("SynSim_SetReader", &SetReader),
                                                     Entry("SynSim_PutCard", &PutCard),
                                                     Entry("SynSim_PutChip", &PutChip),
                                                     Entry("SynSim_RemoveCard", &RemoveCard),
                                                     Entry("SynSim_FailCall", &FailCall),
                                                     Entry("SynSim_SetUnterminated", &SetUnterminated),
                                                     Entry("SynSim_CallCount", &CallCount),
                                                     Entry("SynSim_OpenPortCount", &OpenPortCount)});
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // failure is only recorded here. SetUp then stops a test if ReadMsg was not found.
        if (!missing.isEmpty())
            ADD_FAILURE() << "missing entries: " << missing.join(u", "_qs).toStdString();
    }
};

// A field of the record as far as its own width goes.
template <size_t N> QString text(const char (&field)[N])
{
    // strnlen ends at the first zero byte or at N, whichever comes first, so a field filled to its
    // last byte is never read into its neighbour.
    return platform::gbk::fromGbkLossy(QByteArrayView(field, static_cast<qsizetype>(strnlen(field, N))));
}

bool allZero(const SynCardRecord& record)
{
    // Compares the raw bytes, so leftovers behind a terminator or in padding count as well, which
    // a check of each field's text would overlook.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    return std::all_of(bytes, bytes + sizeof record, [](unsigned char b) { return b == 0; });
}

// A card of the shared test person; the photo, when given, is a few bytes.
SynSimCard card(const QByteArray& photo = {})
{
    // Fields not set below stay zero. The struct only borrows its strings and the photo, so a
    // photo passed in has to outlive the PutCard call that uses it.
    SynSimCard c{};
    c.name = "周八";
    c.sexCode = "1";
    c.nationCode = "01";
    c.born = "19990101";
    c.address = "浙江省杭州市西湖区文三路1号";
    c.idNumber = "330102199901010018";
    c.grantDept = "杭州市公安局西湖分局";
    c.userLifeBegin = "20200101";
    c.userLifeEnd = "长期";
    c.photo = reinterpret_cast<const uint8_t*>(photo.constData());
    // Without a photo the size is 0, and the tests expect such a card to name no photo file.
    c.photoSize = static_cast<size_t>(photo.size());
    return c;
}

// A reader on a USB port in an empty program folder; the simulator is reset
// around each test.
class IdCardApi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to read
        // through a null pointer.
        ASSERT_NE(api.ReadMsg, nullptr);
        api.Reset();
    }
    void TearDown() override { api.Reset(); }

    // One read as the main window reads: formats, open, frame size, find,
    // select, read, close. Returns ReadMsg's result (or OpenPort's).
    int32_t readCard(int32_t port, SynCardRecord& record)
    {
        // The formats differ on purpose: birth date 2 gives 1999-01-01 and start of validity 3
        // gives 2020.01.01, so a mix-up between the setters shows in the record.
        api.SetSexType(1);
        api.SetNationType(1);
        api.SetBornType(2);
        api.SetUserLifeBType(3);
        api.SetUserLifeEType(4, 1);
        // On a failed open nothing was opened, so the function returns without closing, and the
        // record stays as the caller left it.
        if (const int32_t open = api.OpenPort(port); open != 0)
            return open;
        uint8_t manage[4] = {};
        uint8_t serial[8] = {};
        EXPECT_EQ(api.SetMaxRFByte(port, 80, 0), 0);
        // The results of find and select are ignored so that ReadMsg is reached even with no card
        // on the reader; its code is the one the tests judge.
        api.StartFindIDCard(port, manage, 0);
        api.SelectIDCard(port, serial, 0);
        const int32_t read = api.ReadMsg(port, 0, &record);
        // The port is closed after a failed read too. Tests rely on this when they expect an open
        // count of 0, or a closed port after readCard.
        EXPECT_EQ(api.ClosePort(port), 0);
        return read;
    }

    Api& api = Api::get();
    // Built anew with each fixture and before SetUp, so the reset there already finds an empty
    // folder, and files written by one test do not carry over to the next.
    ProgramFolder m_folder{ProgramFolder::Contents::Empty};
};

TEST_F(IdCardApi, ExportsAreExactlyTheDeclaredCalls)
{
    // Collects the names a header declares, so the expected list follows the headers and is not
    // kept by hand.
    auto namesIn = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        std::set<QString> names;
        // Between the export macro and the name anything but an opening bracket may stand, which
        // lets return types and line breaks through. The group captures the bare name, with or
        // without the Sim part.
        static const QRegularExpression declared(u"IDCARDAPI_API [^\\(]*\\b(Syn(?:Sim)?_\\w+)\\("_qs);
        for (auto it = declared.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();)
            names.insert(it.next().captured(1));
        return names;
    };
    std::set<QString> expected = namesIn(testsupport::sourceDir() + u"/platform/idcardapi/idcardapi.h"_qs);
    const std::set<QString> sim = namesIn(testsupport::sourceDir() + u"/platform/idcardapi/idcardapi_sim.h"_qs);
    expected.insert(sim.begin(), sim.end());
    // 13 reader calls and 10 simulator calls, as many as Api resolves. The count catches a
    // declaration written in a form the pattern does not match.
    EXPECT_EQ(expected.size(), 23u);

    std::set<std::string> inHeaders;
    for (const QString& name : expected)
        inHeaders.insert(name.toStdString());
    // Comparing whole sets fails both ways: for a declared call that is not exported and for an
    // exported function that no header declares.
    EXPECT_EQ(testsupport::exportedFunctions("libidcardapi.so"), inHeaders);
}

TEST_F(IdCardApi, CardIsReadInTheChosenFormatsWithItsPhoto)
{
    // The length is given as 16: two bytes, twelve characters of text with its spaces, two bytes.
    // The space after \xD8 also ends the escape, which would otherwise take in the c and a of card
    // as hex digits.
    const QByteArray photo("\xFF\xD8 card photo \xFF\xD9", 16);
    api.SetReader(1001);
    const SynSimCard c = card(photo);
    ASSERT_EQ(api.PutCard(&c), 1);

    SynCardRecord record{};
    ASSERT_EQ(readCard(1001, record), 0);
    EXPECT_EQ(text(record.name), u"周八"_qs);
    EXPECT_EQ(text(record.sex), u"男"_qs);
    EXPECT_EQ(text(record.nation), u"汉"_qs);
    EXPECT_EQ(text(record.born), u"1999-01-01"_qs);
    EXPECT_EQ(text(record.address), u"浙江省杭州市西湖区文三路1号"_qs);
    EXPECT_EQ(text(record.idNumber), u"330102199901010018"_qs);
    EXPECT_EQ(text(record.grantDept), u"杭州市公安局西湖分局"_qs);
    EXPECT_EQ(text(record.userLifeBegin), u"2020.01.01"_qs);
    // The end of validity is a word here and not a date, so it has to come through unchanged
    // although a date format was chosen for it.
    EXPECT_EQ(text(record.userLifeEnd), u"长期"_qs);
    // The path is decoded as UTF-8, unlike the text fields, which are GBK.
    const QString photoFile = QString::fromUtf8(record.photoFile);
    ASSERT_FALSE(photoFile.isEmpty());
    QFile saved(photoFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), photo);
    EXPECT_EQ(api.OpenPortCount(), 0);
}

TEST_F(IdCardApi, FormatsOfDatesSexAndNation)
{
    api.SetReader(1001);
    SynSimCard c = card();
    c.sexCode = "2";
    c.nationCode = "03";
    c.userLifeEnd = "20400101";
    ASSERT_EQ(api.PutCard(&c), 1);
    // The port stays open for the whole test. Formats are changed between reads without putting
    // the card again, so they must take effect at the next ReadMsg.
    api.OpenPort(1001);
    // clang-format off
    const struct { int32_t type; const char16_t* born; } dates[] = {
        {0, u"19990101"}, {1, u"19990101"}, {2, u"1999-01-01"}, {3, u"1999.01.01"}, {4, u"1999年01月01日"}};
    // clang-format on
    for (const auto& d : dates) {
        api.SetBornType(d.type);
        api.SetUserLifeEType(d.type, 1);
        SynCardRecord record{};
        ASSERT_EQ(api.ReadMsg(1001, 0, &record), 0);
        EXPECT_EQ(text(record.born), QString::fromUtf16(d.born)) << d.type;
        // Both dates on the card fall on 1 January, so the expected end is the birth date with its
        // year exchanged: 1999-01-01 becomes 2040-01-01.
        EXPECT_EQ(text(record.userLifeEnd), QString::fromUtf16(d.born).replace(u"1999"_qs, u"2040"_qs)) << d.type;
    }
    SynCardRecord record{};
    api.SetSexType(0);
    api.SetNationType(0);
    ASSERT_EQ(api.ReadMsg(1001, 0, &record), 0);
    EXPECT_EQ(text(record.sex), u"2"_qs);
    EXPECT_EQ(text(record.nation), u"03"_qs);
    api.SetSexType(1);
    api.SetNationType(1);
    ASSERT_EQ(api.ReadMsg(1001, 0, &record), 0);
    EXPECT_EQ(text(record.sex), u"女"_qs);
    EXPECT_EQ(text(record.nation), u"回"_qs);
    EXPECT_EQ(record.photoFile[0], 0) << "a card without photo names no file";
    api.ClosePort(1001);
}

TEST_F(IdCardApi, ReaderAndCardFaults)
{
    SynCardRecord record{};
    EXPECT_EQ(api.FindReader(), 0) << "no reader without set-up";
    EXPECT_NE(api.OpenPort(0), 0);
    EXPECT_NE(api.OpenPort(1001), 0);

    api.SetReader(1001);
    EXPECT_EQ(api.FindReader(), 1001);
    uint32_t baud = 0;
    EXPECT_NE(api.GetCOMBaud(1001, &baud), 0) << "a USB reader has no baud rate";
    EXPECT_NE(readCard(1001, record), 0) << "no card on the reader";
    // The record started out zeroed, so this shows that the failed read wrote nothing into it.
    EXPECT_TRUE(allZero(record));
    // readCard has just closed the port, so this call meets a known reader whose port is not open.
    EXPECT_NE(api.ReadMsg(1001, 0, &record), 0) << "a port that is not open";
    EXPECT_NE(api.ReadMsg(1001, 0, nullptr), 0);

    const SynSimCard c = card();
    ASSERT_EQ(api.PutCard(&c), 1);
    // The second argument is the code the named call then returns; 0 lifts the fault again, as the
    // next steps do.
    ASSERT_EQ(api.FailCall("Syn_ReadMsg", 41), 1);
    EXPECT_EQ(readCard(1001, record), 41);
    EXPECT_TRUE(allZero(record));
    ASSERT_EQ(api.FailCall("Syn_ReadMsg", 0), 1);
    ASSERT_EQ(api.FailCall("Syn_OpenPort", 5), 1);
    // The read fault was lifted first, so the 5 can only come from OpenPort, where readCard
    // returns early.
    EXPECT_EQ(readCard(1001, record), 5);
    EXPECT_EQ(api.FailCall("Syn_NoSuchCall", 5), 0);
    ASSERT_EQ(api.FailCall("Syn_OpenPort", 0), 1);
    // A full read works again, which shows that both faults are gone and that the card stayed on
    // the reader throughout.
    EXPECT_EQ(readCard(1001, record), 0);
    api.RemoveCard();
    EXPECT_NE(readCard(1001, record), 0);
    EXPECT_EQ(api.OpenPortCount(), 0);

    // Port 1 stands for a serial reader, which does have a baud rate, in contrast to 1001 above.
    api.SetReader(1);
    EXPECT_EQ(api.GetCOMBaud(1, &baud), 0);
    EXPECT_EQ(baud, 115200u);
    EXPECT_NE(api.GetCOMBaud(1, nullptr), 0);
}

TEST_F(IdCardApi, CardsThatDoNotFitAreRefused)
{
    api.SetReader(1001);
    SynSimCard c = card();
    // 15 characters take 30 bytes at two bytes each; the name below has one more character and
    // needs 32.
    c.name = "一二三四五六七八九十一二三四五"; // 15 characters fill the name field
    EXPECT_EQ(api.PutCard(&c), 1);
    c.name = "一二三四五六七八九十一二三四五六";
    EXPECT_EQ(api.PutCard(&c), 0);
    // Starts again from the valid card, so that the address alone can be the reason for the
    // refusal.
    c = card();
    // E5 opens a three-byte UTF-8 sequence, of which only two bytes are given.
    c.address = "\xE5\x91"; // cut UTF-8
    EXPECT_EQ(api.PutCard(&c), 0);
    // 70000 bytes are more than 65535, the largest photo length the chip's 16-bit header field can
    // state.
    const QByteArray big(70000, 'p');
    const SynSimCard withBigPhoto = card(big);
    EXPECT_EQ(api.PutCard(&withBigPhoto), 0);

    SynCardRecord record{};
    ASSERT_EQ(readCard(1001, record), 0);
    EXPECT_EQ(text(record.name), u"一二三四五六七八九十一二三四五"_qs) << "the last card that fitted";
}

// The chip image of the test person, as the simulator's format lays it out.
QByteArray chipOf(quint16 textLength, quint16 photoLength, qsizetype present)
{
    // The header is four bytes: the text length, then the photo length, both little-endian. They
    // are written as given, whether or not they match the data that follows.
    QByteArray chip(4, '\0');
    qToLittleEndian<quint16>(textLength, chip.data());
    qToLittleEndian<quint16>(photoLength, chip.data() + 2);
    // The text block is 256 bytes whatever textLength claims, filled with 128 UTF-16 spaces; the
    // name then replaces the first two.
    QByteArray texts(256, '\0');
    for (qsizetype i = 0; i < 128; ++i)
        qToLittleEndian<quint16>(u' ', texts.data() + 2 * i);
    const QString name = u"周八"_qs;
    for (qsizetype i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name[i].unicode(), texts.data() + 2 * i);
    chip += texts + QByteArray(photoLength, 'j');
    // Cuts the chip to the bytes really present. With 256, 1024 and 700 the full image is 4 + 256
    // + 1024 = 1284 bytes, and the cut leaves 440 of the photo. A larger number than the image has
    // keeps it whole.
    return chip.left(present);
}

struct ChipCase
{
    // Also becomes the test's name once its spaces are removed, so it must stay unique among the
    // cases and hold only letters, digits and spaces.
    const char* what;
    QByteArray chip;
};

// Runs one test body over chip images whose header and contents disagree, or that are too short to
// hold a header.
class LyingChips : public IdCardApi, public ::testing::WithParamInterface<ChipCase>
{
};

TEST_P(LyingChips, CannotBeReadAndLeaveTheRecordEmpty)
{
    api.SetReader(1001);
    const QByteArray& chip = GetParam().chip;
    api.PutChip(reinterpret_cast<const uint8_t*>(chip.constData()), static_cast<size_t>(chip.size()));
    SynCardRecord record{};
    // Filled with a non-zero pattern first, so that the zero check below passes only if the
    // failing read itself cleared the record.
    std::memset(&record, 0x55, sizeof record);
    EXPECT_NE(readCard(1001, record), 0);
    EXPECT_TRUE(allZero(record));
    EXPECT_EQ(api.OpenPortCount(), 0);
}

// Some cases lack bytes the header promises, others state a text length that is odd or above 256.
// chipOf(255, 0, 300) keeps all its 260 bytes, so there the odd length alone is wrong. The last
// case keeps 260 bytes too, while its header claims 65535 for both parts.
INSTANTIATE_TEST_SUITE_P(IdCardApi,
                         LyingChips,
                         ::testing::Values(ChipCase{"empty", {}},
                                           ChipCase{"cut header", chipOf(256, 0, 3)},
                                           ChipCase{"texts cut short", chipOf(256, 0, 100)},
                                           ChipCase{"photo cut short", chipOf(256, 1024, 700)},
                                           ChipCase{"odd text length", chipOf(255, 0, 300)},
                                           ChipCase{"text length beyond its block", chipOf(300, 0, 400)},
                                           ChipCase{"lengths beyond everything", chipOf(0xFFFF, 0xFFFF, 260)}),
                         [](const auto& test) {
                             // GoogleTest does not accept spaces in parameter names, so "cut
                             // header" becomes "cutheader".
                             QString name = QString::fromUtf8(test.param.what);
                             name.remove(u' ');
                             return name.toStdString();
                         });

TEST_F(IdCardApi, ShortTextBlockLeavesTheFieldsItDoesNotReachEmpty)
{
    api.SetReader(1001);
    // The stated 32 bytes are 30 for the name and 2 for the sex code; with the header that makes
    // 36. The 8 bytes after them are present but lie beyond the stated text length.
    const QByteArray chip = chipOf(32, 0, 36 + 8); // the name and the sex code's field
    api.PutChip(reinterpret_cast<const uint8_t*>(chip.constData()), static_cast<size_t>(chip.size()));
    SynCardRecord record{};
    ASSERT_EQ(readCard(1001, record), 0);
    EXPECT_EQ(text(record.name), u"周八"_qs);
    EXPECT_EQ(text(record.idNumber), QString());
    EXPECT_EQ(text(record.address), QString());
}

TEST_F(IdCardApi, UnterminatedRecordFillsEveryTextFieldToItsWidth)
{
    api.SetReader(1001);
    const SynSimCard c = card();
    ASSERT_EQ(api.PutCard(&c), 1);
    api.SetUnterminated(1);
    SynCardRecord record{};
    ASSERT_EQ(readCard(1001, record), 0);
    // In the pair an array decays to a pointer and loses its size, so the width is taken from the
    // field itself and carried along. strnlen equals the width only when no zero byte occurs in
    // the field.
    for (const auto& [field, width] : {std::pair{record.name, sizeof record.name},
                                       std::pair{record.sex, sizeof record.sex},
                                       std::pair{record.idNumber, sizeof record.idNumber},
                                       std::pair{record.userLifeEnd, sizeof record.userLifeEnd}})
        EXPECT_EQ(strnlen(field, width), width);
    // Only the beginning is compared, since the rest of the field is filled up as well and belongs
    // to the decoded text.
    EXPECT_TRUE(text(record.name).startsWith(u"周八"_qs));
}

TEST_F(IdCardApi, ReaderAndCardFromTheProgramFoldersSetUp)
{
    const QByteArray photo("jpeg bytes");
    m_folder.writeFile(u"sim/card.jpg", photo);
    // The photo is named relative to the set-up file: card.jpg lies beside it in the sim folder.
    m_folder.writeGbkLines(u"sim/idcard.ini",
                           {u"[reader]"_qs,
                            u"port=2"_qs,
                            u"[card]"_qs,
                            u"present=1"_qs,
                            u"name=张三"_qs,
                            u"sex=1"_qs,
                            u"nation=08"_qs,
                            u"born=19900101"_qs,
                            u"id=110101199001011234"_qs,
                            u"photo=card.jpg"_qs,
                            u"[faults]"_qs,
                            u"unterminated=0"_qs});
    // No simulator call has set a reader or a card here, so port 2 can only come from the file in
    // the program folder.
    EXPECT_EQ(api.FindReader(), 2);
    SynCardRecord record{};
    ASSERT_EQ(readCard(2, record), 0);
    EXPECT_EQ(text(record.name), u"张三"_qs);
    EXPECT_EQ(text(record.nation), u"壮"_qs);
    EXPECT_EQ(text(record.idNumber), u"110101199001011234"_qs);
    QFile saved(QString::fromUtf8(record.photoFile));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), photo);

    // A chip image in place of the texts, and the reader's faults.
    const QByteArray cut = chipOf(256, 0, 50);
    // The header promises 256 bytes of text, but only 50 - 4 = 46 follow it, so the read has to
    // fail.
    m_folder.writeFile(u"sim/cut.bin", cut);
    m_folder.writeGbkLines(u"sim/idcard.ini",
                           {u"[reader]"_qs, u"port=2"_qs, u"[card]"_qs, u"present=1"_qs, u"chip=cut.bin"_qs});
    // The set-up was already taken up by the calls above, so the rewritten file is loaded
    // explicitly; 1 means it was read.
    ASSERT_EQ(api.LoadConfig(m_folder.filePath(u"sim/idcard.ini").toUtf8().constData()), 1);
    EXPECT_NE(readCard(2, record), 0);
    m_folder.writeGbkLines(u"sim/idcard.ini", {u"[reader]"_qs, u"port=2"_qs, u"[faults]"_qs, u"openport=9"_qs});
    ASSERT_EQ(api.LoadConfig(m_folder.filePath(u"sim/idcard.ini").toUtf8().constData()), 1);
    // The 9 is the openport value from the file, handed back by readCard before it gets to a read.
    EXPECT_EQ(readCard(2, record), 9);
    // A file that does not exist is reported with 0.
    EXPECT_EQ(api.LoadConfig(m_folder.filePath(u"sim/none.ini").toUtf8().constData()), 0);
}

} // namespace
