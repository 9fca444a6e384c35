/*
 * Checks reading and writing of UDL files, which hold an OLE DB connection string as UTF-16 text
 * under an [oledb] header. Files are written by udl::write or built byte by byte with utf16(),
 * then read back through udl::read. The tests also cover file permissions and error messages,
 * since the string may contain a password.
 */
#include "platform/db/UdlFile.h"

#include "TempFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace platform::db;

namespace {

using UdlFileTest = dbtest::TempFolder;

// Puts the byte-order mark FF FE first and then each code unit with its low byte first; "A"
// becomes 41 00. A character outside the basic plane is two QChars and so gives four bytes.
QByteArray utf16(const QString& text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

} // namespace

TEST_F(UdlFileTest, RoundTripsTheInitString)
{
    const QString init = QStringLiteral("Provider=MSDASQL.1;Persist Security Info=False;Data Source=社保库");
    ASSERT_TRUE(udl::write(path("a.udl"), init).ok());
    const auto back = udl::read(path("a.udl"));
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), init);

    QFile f(path("a.udl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Compares the whole file, so the header, the comment line and the CR LF endings are fixed
    // byte for byte.
    EXPECT_EQ(bytes,
              utf16(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n") + init +
                    QStringLiteral("\r\n")));
}

TEST_F(UdlFileTest, CredentialsAreReadableByTheOwnerOnly)
{
    ASSERT_TRUE(udl::write(path("secret.udl"), QStringLiteral("Provider=MSDASQL.1;User ID=sa;Password=pw;DSN=x")).ok());
    // Nothing may remain once the owner's and the current user's bits are masked out.
    EXPECT_EQ(QFileInfo(path("secret.udl")).permissions() &
                  ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
              QFileDevice::Permissions());

    // Without a user name and password the file keeps ordinary permissions. The check for others'
    // read access also depends on the umask of the test run.
    ASSERT_TRUE(udl::write(path("plain.udl"), QStringLiteral("Provider=MSDASQL.1;DSN=x")).ok());
    EXPECT_TRUE(QFileInfo(path("plain.udl")).permissions().testFlag(QFile::ReadOther));
}

TEST_F(UdlFileTest, ReadsFilesOfOtherWriters)
{
    // Windows' own files: LF or CR LF, blank lines, header in any case.
    writeFile(path("w.udl"), utf16(QStringLiteral("[OLEDB]\n\n; comment\nProvider=VFPOLEDB;Data Source=C:\\x\n")));
    const auto back = udl::read(path("w.udl"));
    ASSERT_TRUE(back.ok()) << back.error().message.toStdString();
    EXPECT_EQ(back.value(), QStringLiteral("Provider=VFPOLEDB;Data Source=C:\\x"));
}

TEST_F(UdlFileTest, RefusesBrokenFilesWithoutShowingTheirSecrets)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray good = utf16(QStringLiteral("[oledb]\r\n; c\r\nProvider=MSDASQL;Password=topsecret\r\n"));
    // The odd-length case loses half of its last code unit. The lone surrogate is 0xD800 with no
    // second half after it. The last case exceeds MaxFileSize by the length of its header.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"no byte-order mark", QByteArray("[oledb]\r\nProvider=MSDASQL\r\n")},
        {"odd length", good.left(good.size() - 1)},
        {"no header", utf16(QStringLiteral("Provider=MSDASQL;Password=topsecret\r\n"))},
        {"header only", utf16(QStringLiteral("[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"))},
        {"lone surrogate", utf16(QStringLiteral("[oledb]\r\n")) + QByteArray("\x00\xD8", 2)},
        {"too large", utf16(QStringLiteral("[oledb]\r\n")) + QByteArray(udl::MaxFileSize, 'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening for writing truncates the file, so nothing of the previous case remains in it.
        writeFile(path("bad.udl"), c.bytes);
        const auto r = udl::read(path("bad.udl"));
        ASSERT_FALSE(r.ok());
        // The message has to name the file but must not quote its content, where the password
        // stands.
        EXPECT_TRUE(r.error().message.contains(path("bad.udl")));
        EXPECT_FALSE(r.error().message.contains(QStringLiteral("topsecret")));
    }
    EXPECT_FALSE(udl::read(path("missing.udl")).ok());
}
