// What the window's start does and leaves for later, in a process that links
// no more than the window program does.

#include "host/SystemHost.h"
#include "host/audio/WavHeader.h"
#include "ui/Form1.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

class QuietHost : public SystemHost
{
public:
    int ShowNotice(const QString&, int, const QString&) override { return 1; }
    FileDialogResult showFileDialog(const FileDialogRequest&) override { return {}; }
};

class WindowStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
    }
    void TearDown() override { QDir::setCurrent(m_previous); }

    // Until the lists stand, as a user sees the window.
    static void settle(Form1& form)
    {
        while (form.listing()) {
            QEventLoop loop;
            QObject::connect(&form, &Form1::folderListed, &loop, &QEventLoop::quit);
            loop.exec();
        }
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    QuietHost host;

private:
    QString m_previous;
};

bool drawn(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

#ifdef Q_OS_LINUX
// Which of the audio libraries' files the process has mapped, by name.
std::string mappedAudioLibraries()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return "(maps unreadable)";
    const QByteArray all = maps.readAll();
    std::string found;
    for (const char* name : {"libsndfile", "libmpg123", "libsoxr"})
        if (all.contains(QByteArray("/") + name))
            found += std::string(found.empty() ? "" : " ") + name;
    return found;
}
#endif

TEST_F(WindowStart, LoadsTheAudioLibrariesOnlyWhenAFileIsRead)
{
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "reads the process's mappings from /proc/self/maps";
#else
    const std::string header = wavHeader(44100, 2, 4);
    QFile wav(folder.filePath(QStringLiteral("Track02.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.write(header.data(), static_cast<qint64>(header.size()));
    wav.write(QByteArray(4, '\0'));
    wav.close();

    if (!mappedAudioLibraries().empty())
        GTEST_SKIP() << "an earlier test in this process has read audio";
    Form1 form(host);
    form.show();
    settle(form);
    form.grab(); // painted whole
    EXPECT_EQ(mappedAudioLibraries(), "");

    // The first file read as audio loads them, beside the program.
    const AudioFileInfo info = host.audioFileInfo(QDir::toNativeSeparators(wav.fileName()));
    EXPECT_EQ(info.container, AudioFileInfo::Wav) << info.reason.toStdString();
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(mappedAudioLibraries(), "libsndfile libmpg123 libsoxr");
#endif
}

TEST_F(WindowStart, SetsItsIconOnceShown)
{
    Form1 form(host);
    EXPECT_FALSE(form.testAttribute(Qt::WA_SetWindowIcon));
    form.show();
    EXPECT_FALSE(form.testAttribute(Qt::WA_SetWindowIcon)) << "the window shows first";
    QCoreApplication::processEvents();
    ASSERT_TRUE(form.testAttribute(Qt::WA_SetWindowIcon)) << "the next turn of the event loop";
    for (const int side : {16, 32, 48})
        EXPECT_TRUE(drawn(form.windowIcon().pixmap(side, side))) << side;
}

} // namespace
