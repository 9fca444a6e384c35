/*
 * Checks loading a shared library at run time: lookup in the program folder or by absolute path,
 * binding a table of entry points, unloading, and refusals that carry a reason. The fixture copies
 * a small real library into an otherwise empty program folder, and the tests load that copy.
 * Whether it is really gone afterwards is read from the process's own memory map, which ties the
 * suite to Linux.
 */
#include "platform/dynlib/Library.h"

#include "tests/support/ProgramFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using testsupport::ProgramFolder;

namespace {

// The entry-point table a caller keeps next to its Library.
struct TestApi
{
    int (*add)(int, int) = nullptr;
    const char* (*name)() = nullptr;
    void (*absent)() = nullptr;
};

// Looks for the path's bytes in the kernel's list of this process's mappings. An unreadable list
// also gives false, so the unload test first sees true for the same path.
bool isMapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

class LibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The mixed-case name matters: the first test asks for the file in different letter case.
        ASSERT_TRUE(QFile::copy(QStringLiteral(XW_TEST_LIBRARY_PATH), folder.filePath(u"libXwTest.so")));
    }

    ProgramFolder folder{ProgramFolder::Contents::Empty};
};

} // namespace

TEST_F(LibraryTest, BindsEntriesByNameAndReportsTheMissingOnes)
{
    Result<dynlib::Library> library = dynlib::Library::loadFromProgramDir(u"libxwtest.SO");
    ASSERT_TRUE(library.ok()) << library.error().message.toStdString();
    EXPECT_EQ(library->path(), folder.filePath(u"libXwTest.so"));

    TestApi api;
    // Any non-null function will do. With the slot left null, the last check would pass even if
    // resolve() never touched it.
    api.absent = reinterpret_cast<void (*)()>(&isMapped); // must be cleared
    const QStringList missing = library->resolve({
        {"xwtest_add", &api.add},
        {"xwtest_name", &api.name},
        {"xwtest_absent", &api.absent},
    });
    EXPECT_EQ(missing, QStringList{QStringLiteral("xwtest_absent")});
    ASSERT_NE(api.add, nullptr);
    EXPECT_EQ(api.add(2, 3), 5);
    EXPECT_STREQ(api.name(), "xwtest");
    EXPECT_EQ(api.absent, nullptr);
}

TEST_F(LibraryTest, UnloadsWhenTheLastOwnerGoes)
{
    const QString path = folder.filePath(u"libXwTest.so");
    {
        Result<dynlib::Library> loaded = dynlib::Library::load(path);
        ASSERT_TRUE(loaded.ok());
        // After the move only owner holds the library, so the closing brace has a single handle to
        // let go.
        dynlib::Library owner = std::move(*loaded);
        EXPECT_FALSE(loaded->isLoaded());
        EXPECT_TRUE(owner.isLoaded());
        EXPECT_TRUE(isMapped(path));
    }
    EXPECT_FALSE(isMapped(path));
}

TEST_F(LibraryTest, RefusesWhatCannotBeLoadedWithItsReason)
{
    // This file exists under a plain name, so the lookup succeeds and the refusal has to come from
    // loading it.
    folder.writeFile(u"libbroken.so", "not an ELF file");
    struct Case
    {
        const char* label;
        Result<dynlib::Library> result;
        const char* reason;
    };
    Case cases[] = {
        {"missing", dynlib::Library::loadFromProgramDir(u"libjpgvsbmp.so"), "does not exist"},
        {"relative", dynlib::Library::load(QStringLiteral("libXwTest.so")), "not absolute"},
        {"not a library", dynlib::Library::loadFromProgramDir(u"libbroken.so"), "libbroken.so"},
        {"not a plain name", dynlib::Library::loadFromProgramDir(u"../libXwTest.so"), "无效"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_FALSE(c.result.ok());
        EXPECT_TRUE(c.result.error().message.contains(QString::fromUtf8(c.reason)))
            << c.result.error().message.toStdString();
    }
}

TEST(Library, AnEmptyLibraryResolvesNothing)
{
    const dynlib::Library none;
    TestApi api;
    const std::vector<dynlib::Entry> table{{"xwtest_add", &api.add}, {"xwtest_name", &api.name}};
    // With nothing loaded, every entry is reported missing, in table order.
    EXPECT_EQ(none.resolve(table), (QStringList{QStringLiteral("xwtest_add"), QStringLiteral("xwtest_name")}));
    EXPECT_EQ(api.add, nullptr);
    EXPECT_EQ(none.symbol("xwtest_add"), nullptr);
}
