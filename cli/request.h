#pragma once

#include "engine/stitcher/surfaces.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace StitchCommand {

class Console;

// What the arguments ask for.
struct Request
{
    const Engine::Surface *surface = &Engine::Surfaces::defaultSurface(); // of the surface table
    int quality = 0;
    bool qualityGiven = false; // on the command line, not the stored one
    bool autoCrop = false;
    std::optional<qint64> memoryLimit; // bytes the job may take; none for what the system gives
    bool all = false;                  // every panorama, output a pattern with %d
    QString output;
    QStringList photos;
};

// The request the arguments make (arguments as QCoreApplication::arguments() gives them); or the
// exit code, when they end the run: help and the version (told on the console's standard
// output), an option that is not understood, given more than once, or a value it does not take.
// Arguments after -- are photos, whatever their names. The output and the
// photos are checked by the outputs' checks (outputcheck.h).
std::optional<int> parseArguments(const QStringList &arguments, Console &console, Request &request);

} // namespace StitchCommand
