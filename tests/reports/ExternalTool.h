#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

// Runs a real reader of our files (python3, jq, pdftotext, pdfinfo) and returns
// what it printed; none when it is not installed or did not succeed.
struct ToolResult
{
    bool found = false;
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

inline ToolResult runTool(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    ToolResult result;
    if (QStandardPaths::findExecutable(program).isEmpty())
        return result;
    result.found = true;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10'000))
        return result;
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60'000);
    result.out = p.readAllStandardOutput();
    result.err = p.readAllStandardError();
    result.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return result;
}

#define SKIP_WITHOUT(program)                                                                                          \
    if (QStandardPaths::findExecutable(QStringLiteral(program)).isEmpty())                                             \
    GTEST_SKIP() << program " is not installed (scripts/setup installs it)"
