#include "tests/support/TestHost.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <ostream>

int TestHost::ShowNotice(const QString& text, int style, const QString& title)
{
    notices.append({text, style, title});
    if (whileNoticeShows)
        whileNoticeShows(notices.constLast());
    return 1;
}

int TestHost::ask(const Question& question)
{
    questions.append(question);
    if (questionAnswers.empty()) {
        ADD_FAILURE() << "a question was asked that the test did not expect: "
                      << question.text.toStdString();
        return static_cast<int>(question.buttons.size()) - 1;
    }
    const QString answer = questionAnswers.front();
    questionAnswers.pop_front();
    const qsizetype index = question.buttons.indexOf(answer);
    if (index < 0)
        ADD_FAILURE() << "no button " << answer.toStdString() << " to answer "
                      << question.text.toStdString();
    return static_cast<int>(index);
}

FileDialogResult TestHost::showFileDialog(const FileDialogRequest& request)
{
    fileDialogRequests.append(request);
    if (m_answers.empty()) {
        ADD_FAILURE() << "a file dialog was shown that the test did not expect";
        return {};
    }
    const QString path = m_answers.front();
    m_answers.pop_front();
    if (path.isEmpty())
        return {};
    const QString native = QDir::toNativeSeparators(path);
    return {native, QFileInfo(native).fileName()};
}

QList<Volume> TestHost::volumes() const
{
    return volumeList ? *volumeList : SystemHost::volumes();
}

FolderAccess TestHost::folderAccess(const QString& folder) const
{
    if (folderAccessAnswers.empty())
        return SystemHost::folderAccess(folder);
    const FolderAccess answer = folderAccessAnswers.front();
    folderAccessAnswers.pop_front();
    return answer;
}

namespace {

class WaveAudioRecorder : public WaveAudio
{
public:
    explicit WaveAudioRecorder(QStringList& log) : m_log(log) {}
    void open(const QString& path) override { m_log.append(QStringLiteral("open ") + path); }
    void play() override { m_log.append(QStringLiteral("play")); }
    void close() override { m_log.append(QStringLiteral("close")); }

private:
    QStringList& m_log;
};

} // namespace

std::unique_ptr<WaveAudio> TestHost::createWaveAudio()
{
    return std::make_unique<WaveAudioRecorder>(soundLog);
}

QString TestHost::programFolder() const
{
    return programFolderPath ? *programFolderPath : SystemHost::programFolder();
}

ProgramVersion TestHost::programVersion() const
{
    return version ? *version : SystemHost::programVersion();
}

void TestHost::answerFileDialog(const QString& path)
{
    m_answers.push_back(path);
}

void PrintTo(const TestHost::Notice& notice, std::ostream* os)
{
    *os << "{\"" << notice.title.toStdString() << "\", " << notice.style << ", \""
        << notice.text.toStdString() << "\"}";
}
