#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery lists the tests at build time, where there may be no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    // No test touches the user's own data, such as the conversion journal.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
#ifdef Q_OS_WIN
    QStandardPaths::setTestModeEnabled(true);
#endif
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
