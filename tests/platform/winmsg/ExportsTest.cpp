/*
 * Compares the function names that a regular expression finds in the winmsg header with the text
 * symbols that nm lists for the built library, as two sorted strings so that a mismatch prints
 * both lists.
 */
#include "tests/support/TestData.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

// The C exports of libwinmsg.so are exactly the functions its header
// declares: nothing internal leaks, nothing declared is missing.
TEST(WinMsgExports, MatchTheHeader)
{
    QFile header(testsupport::sourceDir() + QStringLiteral("/platform/winmsg/winmsg.h"));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(header.readAll());
    QSet<QString> declared;
    // Captures the last word before the opening parenthesis: XW_EXPORT int Foo( gives Foo.
    const QRegularExpression exportLine(QStringLiteral(R"(XW_EXPORT\s+[\w\s\*]+?\b(\w+)\s*\()"));
    for (auto it = exportLine.globalMatch(text); it.hasNext();)
        declared.insert(it.next().captured(1));
    // Two empty sets would compare equal, so a pattern that finds nothing must fail here.
    ASSERT_FALSE(declared.isEmpty());

    QProcess nm;
    nm.start(QStringLiteral("nm"),
             {QStringLiteral("-D"),
              QStringLiteral("--defined-only"),
              testsupport::appTemplateDir() + QStringLiteral("/libwinmsg.so")});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().toStdString();
    QSet<QString> exported;
    for (const QString& line : QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A defined symbol prints as address, type and name; T marks a global symbol in the text
        // section.
        if (parts.size() != 3 || parts[1] != QStringLiteral("T"))
            continue;
        // Cuts off a symbol version: name@@V1 becomes name.
        const QString name = parts[2].section(QLatin1Char('@'), 0, 0);
        if (!name.startsWith(QStringLiteral("_Z"))) // C++ symbols are the thin C++ layer
            exported.insert(name);
    }
    const auto sorted = [](const QSet<QString>& names) {
        QStringList list(names.begin(), names.end());
        list.sort();
        return list.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(sorted(exported), sorted(declared));
}
