#include "app/cue/PrepareCommand.h"

#include "app/cue/SheetCommands.h"
#include "core/DiscPreparation.h"
#include "core/DiscSource.h"
#include "host/console/ConsoleHost.h"
#include "host/process/Interrupt.h"

#include <QDir>
#include <algorithm>

namespace {

// One line a step where a log collects it; a bar redrawn in place where a
// person watches.
class ProgressShown
{
public:
    explicit ProgressShown(bool bar) : m_bar(bar) {}

    bool show(const Progress& progress)
    {
        if (interrupted())
            return false;
        const QString step =
            QStringLiteral("[%1/%2] %3").arg(progress.step).arg(progress.steps).arg(progress.name);
        if (!m_bar) {
            if (progress.step != m_step)
                ConsoleHost::writeStandardError(step);
            m_step = progress.step;
            return true;
        }
        constexpr int Width = 30;
        // A step that cannot tell how far it is (an archive that hides its
        // sizes) shows as just begun.
        const int percent = static_cast<int>(std::max(progress.fraction, 0.0) * 100);
        if (progress.step == m_step && percent == m_percent)
            return true;
        m_step = progress.step;
        m_percent = percent;
        const int filled = percent * Width / 100;
        const QString line =
            QStringLiteral("\r%1%2 %3% %4")
                .arg(QString(filled, QLatin1Char('#')), QString(Width - filled, QLatin1Char('-')))
                .arg(percent, 3)
                .arg(step);
        ConsoleHost::writeStandardErrorText(line.leftJustified(qMax(m_width, line.size())));
        m_width = line.size();
        return true;
    }

    void end()
    {
        if (m_bar && m_width > 0)
            ConsoleHost::writeStandardErrorText(QStringLiteral("\n"));
    }

private:
    bool m_bar;
    int m_step = 0;
    int m_percent = -1;
    qsizetype m_width = 0;
};

// The new folder, what the disc check finds wrong with it in the words
// --check lists its problems in, and how full a blank it makes: a disc too
// long for any blank is prepared, but is no success. 3 when the check found
// errors or warnings.
int reportPrepared(const PreparedDisc& result)
{
    ConsoleHost::writeStandardError(QStringLiteral("Prepared %1").arg(result.sheetPath));
    if (!result.chdPath.isEmpty())
        ConsoleHost::writeStandardError(QStringLiteral("Prepared %1").arg(result.chdPath));
    const DiscReport& report = result.report;
    if (!report.problems.isEmpty()) {
        ConsoleHost::writeStandardError(QStringLiteral("Problems, worst first:"));
        for (const DiscReport::Problem& problem : report.problems) {
            ConsoleHost::writeStandardError(
                DiscReport::severityName(problem.severity).leftJustified(13) + problem.text);
        }
        ConsoleHost::writeStandardError(QString());
    }
    // How full a blank it makes, as --check ends.
    ConsoleHost::writeStandardError(report.capacityText());
    return report.nothingWrong() ? 0 : 3;
}

} // namespace

int runPrepareCommand(const QString& destination, const QString& folder,
                      const PrepareOptions& options)
{
    catchInterrupts();
    ConsoleHost host;
    const QString source = QDir::toNativeSeparators(QDir(folder).absolutePath());
    const QString target = QDir::toNativeSeparators(QDir(destination).absolutePath());
    ProgressShown shown(standardErrorIsTerminal());
    const auto show = [&](const Progress& progress) { return shown.show(progress); };
    const PrepareResult result = prepareSource(source, target, options, host, show);
    shown.end();
    host.showNotices(result.notices);

    const int status = [&] {
        switch (result.outcome()) {
        case PrepareResult::Done:
            return reportPrepared(*result.disc);
        case PrepareResult::Cancelled:
            ConsoleHost::writeStandardError(
                QStringLiteral("pellidor-cue: interrupted; %1 was not made").arg(target));
            return 1;
        case PrepareResult::Failed:
            break;
        }
        QString why = result.disc.reason();
        if (result.disc.why().kind == Failure::Exists)
            why += QStringLiteral(" (give --force to replace it)");
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: cannot prepare %1: %2").arg(target, why));
        return 1;
    }();
    for (const QString& note : result.notes)
        ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + note);
    return status;
}
