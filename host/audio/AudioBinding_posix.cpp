// POSIX: the audio libraries live in the module beside the program
// (pellidor-audio), loaded at the first use, so that a window that never
// checks or prepares a disc never loads them.

#include "host/audio/AudioLibrary.h"
#include "host/audio/AudioModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

// Where the module is missing: every file unreadable, saying why.
class MissingLibrary : public AudioLibrary
{
public:
    explicit MissingLibrary(QString reason) : m_reason(std::move(reason)) {}

    AudioFileInfo probe(const QString&) const override
    {
        AudioFileInfo info;
        info.reason = m_reason;
        return info;
    }

    Result<std::unique_ptr<CdAudioStream>> openCdAudio(const QString&) const override
    {
        return Failure{m_reason};
    }

private:
    QString m_reason;
};

const AudioLibrary& loadModule()
{
    // Loaded once and never unloaded: its streams may outlive any one use.
    QLibrary module(QDir(QCoreApplication::applicationDirPath())
                        .filePath(QStringLiteral(PELLIDOR_AUDIO_MODULE)));
    if (module.load()) {
        if (const auto entry = reinterpret_cast<AudioLibraryFunction>(
                module.resolve(PELLIDOR_AUDIO_MODULE_ENTRY))) {
            if (const AudioLibrary* library = entry()) {
                return *library;
            }
        }
    }
    static const MissingLibrary missing(
        QStringLiteral("the audio module %1 cannot be loaded: %2")
            .arg(QStringLiteral(PELLIDOR_AUDIO_MODULE), module.errorString()));
    return missing;
}

} // namespace

const AudioLibrary& hostAudioLibrary()
{
    static const AudioLibrary& library = loadModule();
    return library;
}
