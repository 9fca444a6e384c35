/*
 * Loads the built libmakedm.so and calls its exported functions through pointers, as a foreign
 * program would. Pictures it writes are read back with the separate dmtxread program, so an error
 * shared by writer and reader cannot hide. One parameterised set checks texts that must survive
 * the round trip, another checks calls that must fail with -1 and leave the folder untouched.
 * Tests work in a temporary folder of their own, and those with a relative output name switch the
 * current directory for the length of the call.
 */
#include "platform/makedm/MakeDM.h"

#include "tests/support/LibraryExports.h"

#include "platform/gbk/Gbk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using MakeFn = int(const char*, int, int, const char*, int);
using ErrorFn = const char*();

// Holds the loaded library, its two entry points and a fresh folder for one test. The
// parameterised fixtures below derive from it, so they share the same calls.
class MakeDM : public ::testing::Test
{
protected:
    int make(const QByteArray& text, const QString& output, int shape = MAKEDM_SHAPE_SQUARE)
    {
        // The length is passed apart from the text, so the bytes may be of any encoding. The
        // encoded file name is a temporary that lives until the call returns. The last argument is
        // the format, and 1 is the value the accepted calls use.
        return m_make(text.constData(), int(text.size()), shape, QFile::encodeName(output).constData(), 1);
    }

    std::string error() const { return m_error(); }

    // The bytes an independent reader finds in the picture.
    static QByteArray decode(const QString& path)
    {
        // Needs dmtxread on the search path; if it cannot start, the wait returns false and the
        // test fails. The reader gives up after 20 seconds by itself, well within the 60 seconds
        // waited here. Its output is returned untrimmed, so a stray byte shows up in the
        // comparison.
        QProcess reader;
        reader.start(u"dmtxread"_qs, {u"--stop-after=1"_qs, u"--milliseconds=20000"_qs, path});
        EXPECT_TRUE(reader.waitForFinished(60000));
        return reader.readAllStandardOutput();
    }

    // Must stay declared before the two pointers: members are initialised in this order, and both
    // pointers are looked up in the library.
    testsupport::LoadedLibrary m_library{"libmakedm.so"};
    MakeFn* m_make = m_library.entry<MakeFn>("Make");
    ErrorFn* m_error = m_library.entry<ErrorFn>("MakeDM_GetErrorStr");
    QTemporaryDir m_dir;
};

TEST_F(MakeDM, ExportsWhatTheHeaderDeclares)
{
    // The sets must be equal, so a helper that becomes visible by accident fails the test just as
    // a missing function does.
    EXPECT_EQ(testsupport::exportedFunctions("libmakedm.so"), (std::set<std::string>{"Make", "MakeDM_GetErrorStr"}));
}

struct Text
{
    // Becomes part of the test's name, so it must be unique in the list and hold nothing but
    // letters, digits and underscores.
    const char* what;
    QByteArray bytes;
    int shape;
};

class MakeDMText : public MakeDM, public ::testing::WithParamInterface<Text>
{
};

// SANITIZE: each text is written as a BMP picture that decodes to the same bytes.
TEST_P(MakeDMText, DecodesBackToTheSameBytes)
{
    const QString path = m_dir.filePath(u"barcode.bmp"_qs);
    ASSERT_EQ(make(GetParam().bytes, path, GetParam().shape), 0) << error();
    // Naming the format makes Qt use its BMP reader, so a picture of another kind under this file
    // name would not load.
    const QImage picture(path, "BMP");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white)) << "a quiet zone around the symbol";
    EXPECT_EQ(decode(path), GetParam().bytes);
}

// The GBK text is 14 bytes, four characters of two bytes and six digits. The two long texts call
// for large symbols in different ways: digits can be packed two to a codeword, while bytes above
// 127 cannot.
INSTANTIATE_TEST_SUITE_P(Texts,
                         MakeDMText,
                         ::testing::Values(Text{"one_byte", "7", MAKEDM_SHAPE_SQUARE},
                                           Text{"record_number", "2026121800017", MAKEDM_SHAPE_SQUARE},
                                           Text{
                                               "gbk", *platform::gbk::toGbk(u"编号张三110101"_qs), MAKEDM_SHAPE_SQUARE},
                                           Text{"rectangle", "A12345", MAKEDM_SHAPE_RECTANGLE},
                                           Text{"long_digits", QByteArray(1000, '9'), MAKEDM_SHAPE_SQUARE},
                                           Text{"high_bytes", QByteArray(600, '\xb1'), MAKEDM_SHAPE_SQUARE}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST_F(MakeDM, APlainFileNameIsWrittenInTheCurrentDirectory)
{
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    // The result is kept and the directory put back before anything is asserted, because a failed
    // ASSERT leaves the test at once and later tests would run in a folder that is then deleted.
    const int result = m_make("42", 2, 0, "barcode.bmp", 1);
    QDir::setCurrent(previous);
    ASSERT_EQ(result, 0) << error();
    EXPECT_EQ(decode(m_dir.filePath(u"barcode.bmp"_qs)), QByteArray("42"));
}

TEST_F(MakeDM, ARewrittenPictureReplacesTheOld)
{
    const QString path = m_dir.filePath(u"barcode.bmp"_qs);
    ASSERT_EQ(make("first", path), 0);
    ASSERT_EQ(make("second", path), 0);
    EXPECT_EQ(decode(path), QByteArray("second"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{u"barcode.bmp"_qs}) << "no temporary left";
}

// One call that must be refused, with the raw arguments of Make. Plain pointers are used so that
// null can be passed for the text and for the output.
struct Refused
{
    const char* what;
    const char* text;
    int length;
    int shape;
    const char* output; // relative names count from the test folder
    int format;
};

class MakeDMRefused : public MakeDM, public ::testing::WithParamInterface<Refused>
{
};

// SANITIZE: refused calls write nothing and leave an earlier picture as it was.
TEST_P(MakeDMRefused, WritesNothing)
{
    const Refused& c = GetParam();
    const QString earlier = m_dir.filePath(u"barcode.bmp"_qs);
    ASSERT_EQ(make("earlier", earlier), 0);
    // With this folder present, "sub/barcode.bmp" cannot fail merely because its folder is
    // missing, and the output "sub" names something that exists but is a folder.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"sub"_qs));
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray picture = file.readAll();
    file.close();

    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
    const int result = m_make(c.text, c.length, c.shape, c.output, c.format);
    QDir::setCurrent(previous);

    EXPECT_EQ(result, -1);
    // Callers tell the failing function by this prefix, so each refusal has to set a message and
    // not just return -1.
    EXPECT_TRUE(error().starts_with("Make: ")) << error();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), picture);
    // Folders are listed as well as files, so the earlier picture and "sub" must be the whole
    // content.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{u"barcode.bmp"_qs, u"sub"_qs}))
        << "nothing else written";
}

// One digit more than the 3116 that the largest Data Matrix symbol holds. The cases keep bare
// pointers into these two strings, so they must live until the tests have run.
const std::string TooLong(3117, '1');
// Shorter than the text above, so a limit on length alone would let it pass. High bytes need at
// least one codeword each, and 2000 are more than the 1558 the largest symbol has.
const std::string NoSymbolHoldsIt(2000, '\xb1');

// clang-format off
INSTANTIATE_TEST_SUITE_P(Calls, MakeDMRefused, ::testing::Values(
    Refused{"empty_text", "", 0, 0, "barcode.bmp", 1},
    Refused{"null_text", nullptr, 3, 0, "barcode.bmp", 1},
    Refused{"negative_length", "abc", -1, 0, "barcode.bmp", 1},
    Refused{"length_past_the_text", "abc", 40, 0, "barcode.bmp", 1},
    Refused{"over_long_text", TooLong.c_str(), 3117, 0, "barcode.bmp", 1},
    Refused{"more_than_a_symbol_holds", NoSymbolHoldsIt.c_str(), 2000, 0, "barcode.bmp", 1},
    Refused{"unknown_shape", "abc", 3, 7, "barcode.bmp", 1},
    Refused{"unknown_format", "abc", 3, 0, "barcode.bmp", 2},
    Refused{"no_output", "abc", 3, 0, nullptr, 1},
    Refused{"empty_output", "abc", 3, 0, "", 1},
    Refused{"relative_folder", "abc", 3, 0, "sub/barcode.bmp", 1},
    Refused{"climbing_out", "abc", 3, 0, "../barcode.bmp", 1},
    Refused{"backslash", "abc", 3, 0, "sub\\barcode.bmp", 1},
    Refused{"drive", "abc", 3, 0, "c:barcode.bmp", 1},
    Refused{"control_character", "abc", 3, 0, "bar\ncode.bmp", 1},
    Refused{"a_folder", "abc", 3, 0, "sub", 1},
    Refused{"folder_not_there", "abc", 3, 0, "/nonexistent-folder/barcode.bmp", 1}),
    [](const auto& param) { return std::string(param.param.what); });
// clang-format on

} // namespace
