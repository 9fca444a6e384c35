#include "TestData.h"

#include "LibraryExports.h"
#include "ProgramFolder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

struct BadFixture
{
    const char* name;
    const char* file;
    const char* says;
};

class FixtureImageRefuses : public ::testing::TestWithParam<BadFixture>
{
};

// A missing or unreadable fixture is a failure naming the file, never a null
// picture that a test goes on to read pixels from.
TEST_P(FixtureImageRefuses, NamingTheFile)
{
    const BadFixture& c = GetParam();
    try {
        testsupport::fixtureImage(QString::fromUtf8(c.file));
        FAIL() << "no error for " << c.file;
    } catch (const std::runtime_error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(testsupport::fixturePath(QString::fromUtf8(c.file)).toStdString()), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(TestData,
                         FixtureImageRefuses,
                         ::testing::Values(BadFixture{"Missing", "portraits/nobody.png", "is missing"},
                                           BadFixture{"NotAPicture", "imaging/not-a-picture.jpg", "not a readable"}),
                         [](const ::testing::TestParamInfo<BadFixture>& p) { return std::string(p.param.name); });

// The data lie inside the checkout and are found without any environment, so
// a test program started by hand or from another folder finds them too.
TEST(TestData, FindsTheSamplePortraitAndTheProgramFolderInTheCheckout)
{
    const QByteArray saved = qgetenv("XW_APP_TEMPLATE_DIR");
    qunsetenv("XW_APP_TEMPLATE_DIR");
    EXPECT_EQ(testsupport::fixtureImage(QStringLiteral("portraits/astronaut.png")).size(), QSize(512, 512));
    EXPECT_TRUE(testsupport::fixturePath(QStringLiteral("portraits/astronaut.png"))
                    .startsWith(testsupport::sourceDir() + QStringLiteral("/")));
    EXPECT_TRUE(QFileInfo(testsupport::appTemplateDir()).isDir()) << testsupport::appTemplateDir().toStdString();
    if (!saved.isEmpty())
        qputenv("XW_APP_TEMPLATE_DIR", saved);
}

// Without the build's program folder a test stops at once with a failure
// naming what is missing, never runs on into a crash.
TEST(TestData, AMissingProgramFolderOrLibraryStopsTheTestNamingIt)
{
    const QByteArray saved = qgetenv("XW_APP_TEMPLATE_DIR");
    qputenv("XW_APP_TEMPLATE_DIR", "/nonexistent/xw-app");
    const struct
    {
        const char* name;
        std::function<void()> use;
        const char* names;
    } cases[] = {
        {"program folder", [] { testsupport::ProgramFolder folder; }, "/nonexistent/xw-app"},
        {"library",
         [] { testsupport::libraryFromBuild(QStringLiteral("libnone.so")); },
         "/nonexistent/xw-app/libnone.so"},
        {"loaded library", [] { testsupport::LoadedLibrary library("libnone.so"); }, "/nonexistent/xw-app/libnone.so"},
        {"exports", [] { testsupport::exportedFunctions("libnone.so"); }, "/nonexistent/xw-app/libnone.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.use();
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
        }
    }
    qputenv("XW_APP_TEMPLATE_DIR", saved);
}

} // namespace
