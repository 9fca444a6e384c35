#include <QCoreApplication>
#ifdef XW_TEST_GUI
#include <QApplication>
#endif

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // Listing the tests (CTest's discovery) needs no application object, and
    // so no display. Looked for before InitGoogleTest, which takes the flag
    // out of argv.
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();

#ifdef XW_TEST_GUI
    auto app = std::make_unique<QApplication>(argc, argv);
#else
    auto app = std::make_unique<QCoreApplication>(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
