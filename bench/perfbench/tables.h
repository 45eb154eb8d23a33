#pragma once

#include <QStringList>

// The tables perfbench prints, one file each.
namespace PerfBench {

struct Options;
class Pictures;
class ProgramDriver;

void benchOverhead(const Options &options, Pictures &pictures);                       // overhead.cpp
void benchConvert(const Options &options);                                            // convert.cpp
void benchAdd(const Options &options, Pictures &pictures, ProgramDriver &driver);     // add.cpp
void benchView(const Options &options, Pictures &pictures, ProgramDriver &driver);    // view.cpp
void benchMemory(const Options &options, Pictures &pictures);                         // memory.cpp
void benchScale(const Options &options, Pictures &pictures);                          // scale.cpp
void benchExposure(const Options &options, Pictures &pictures);                       // exposure.cpp
void benchEngine(const Options &options, Pictures &pictures);                         // engine.cpp
void benchAutoCrop(const Options &options);                                           // autocrop.cpp

// The child processes of the overhead and memory tables, one side of a comparison each; their
// result is the process's exit status.
int overheadChild(const QString &mode, int runs, const QStringList &files, int argc, char **argv);
int memoryChild(const QString &mode, const QStringList &files, int argc, char **argv);
int engineChild(const QString &side, const QStringList &files, int argc, char **argv);
int scaleChild(const QString &side, const QStringList &files, int argc, char **argv);
int exposureChild(const QString &side, const QString &dir, int argc, char **argv);

// perfbench --job: the stitching job once on the files given after it (job.cpp); its result is
// the process's exit status.
int jobRun(QStringList args, int argc, char **argv);
// perfbench --longwork: progress, Cancel, the preview and the surface switch in the window
// (longwork.cpp).
int longWorkRun(QStringList args, int argc, char **argv);

} // namespace PerfBench
