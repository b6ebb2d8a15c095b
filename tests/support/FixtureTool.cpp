/*
 * Runs the fixture tools through QProcess and builds a streamed zip with python3. makeStreamedZip
 * goes through runFixtureTool, so under Wine the python3 it runs is the build host's.
 */
#include "tests/support/FixtureTool.h"

#include <QProcess>

ToolRun runProcess(const QString& program, const QStringList& arguments,
                   const QString& workingFolder)
{
    ToolRun run;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    // Two minutes at most. A timeout, a failure to start or a crash leaves ran false, with Qt's
    // error text and no output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        run.error = process.errorString();
        return run;
    }
    run.ran = true;
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

bool makeStreamedZip(const QString& zip, const QString& from)
{
    if (!fixtureToolInstalled(QStringLiteral("python3")))
        return false;
    // The Stream wrapper has no seek or tell, so zipfile has to write each entry's sizes in a
    // descriptor after its data; the last end-of-central-directory signature in the file is then
    // zeroed, so no reader finds the directory.
    const ToolRun made = runFixtureTool(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import os, sys, zipfile\n"
                        "class Stream:\n"
                        "    def __init__(s, f): s.f = f\n"
                        "    def write(s, d): return s.f.write(d)\n"
                        "    def flush(s): pass\n"
                        "path, src = sys.argv[1], sys.argv[2]\n"
                        "with open(path, 'wb') as f:\n"
                        "    z = zipfile.ZipFile(Stream(f), 'w', zipfile.ZIP_DEFLATED)\n"
                        "    for n in sorted(os.listdir(src)):\n"
                        "        z.write(os.path.join(src, n), n)\n"
                        "    z.close()\n"
                        "b = bytearray(open(path, 'rb').read())\n"
                        "e = b.rfind(b'PK\\x05\\x06')\n"
                        "b[e:e + 4] = b'\\0' * 4\n"
                        "open(path, 'wb').write(b)\n"),
         zip, from});
    return made.ran && made.exitCode == 0;
}
