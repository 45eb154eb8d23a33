#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace StitchCommand {

class Console;

// What the arguments ask for.
struct Request
{
    QString surface;
    int quality = 0;
    bool autoCrop = false;
    std::optional<qint64> memoryLimit; // bytes the job may take; none for what the system gives
    bool all = false;                  // every panorama, output a pattern with %d
    QString output;
    QStringList photos;
};

// The request the arguments make (arguments as QCoreApplication::arguments() gives them); or the
// exit code, when they end the run: help and the version (told on the console's standard
// output), an option that is not understood or a value it does not take. The output and the
// photos are checked by the outputs' checks (outputcheck.h).
std::optional<int> parseArguments(const QStringList &arguments, Console &console, Request &request);

} // namespace StitchCommand
