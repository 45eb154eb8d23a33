// Runs command-line stitchers on a corpus of bad and unusual inputs and prints, for each case and
// each program, the exit code, the last message, the time and the peak memory (from
// /usr/bin/time -v), as a Markdown table.
//
//   robustnesscorpus [--timeout SECONDS] [--keep FOLDER] [--only TEXT] NAME=PROGRAM...
//
// for example, the program before and after a change:
//
//   robustnesscorpus before=/tmp/before/vistamosaicer-stitch after=build/bin/vistamosaicer-stitch
//
// The corpus is built from the test photographs into a temporary folder (or FOLDER) with the
// tests' own fixtures. A run that outlasts the timeout (default 300 s) is killed and shown so;
// --only runs the cases whose name contains TEXT.
#include "common/photofixtures.h"
#include "common/stitchtestdata.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <vector>

#include <signal.h>

namespace {

struct Case
{
    QString name;
    QStringList arguments; // %D: the corpus folder, %W: the weir photographs
    QString watched;       // a file whose bytes must survive the run (empty: none)
    QStringList prefix;    // a command the program runs under (it must exec the program)
};

struct Outcome
{
    QString exitCode;
    QString message;
    double seconds = 0;
    double peakMegabytes = 0;
};

QByteArray digest(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// The corpus: every bad file the cases name.
bool buildCorpus(const QString &dir, const QString &weir)
{
    using namespace PhotoFixtures;
    const QImage weir1(weir + QStringLiteral("/weir_1.jpg"));
    const QImage weir2(weir + QStringLiteral("/weir_2.jpg"));
    QFile original(weir + QStringLiteral("/weir_1.jpg"));
    if (weir1.isNull() || weir2.isNull() || !original.open(QIODevice::ReadOnly))
        return false;
    const QByteArray jpeg = original.readAll();
    const auto at = [&](const char *name) { return dir + QLatin1Char('/') + QLatin1String(name); };
    for (const char *made : {"fifo.jpg", "link-to-input.jpg"})
        QFile::remove(at(made));

    bool ok = writeFile(at("weir_2_turned_tag6.jpg"), turnedWithTag(weir2))
              && writeFile(at("weir_2_on_its_side.jpg"), turnedWithoutTag(weir2))
              && writeFile(at("cut10.jpg"), cut(jpeg, 0.10)) && writeFile(at("cut50.jpg"), cut(jpeg, 0.50))
              && writeFile(at("cut99.jpg"), cut(jpeg, 0.99))
              && writeFile(at("trailing.jpg"), jpeg + QByteArray(64 * 1024, '\0'))
              && writeFile(at("bomb20000.jpg"), jpegClaiming(jpeg, 20000, 20000))
              && writeFile(at("bomb65000grey.jpg"),
                           jpegClaiming(encoded(weir1.convertToFormat(QImage::Format_Grayscale8), "jpeg"), 65000, 65000))
              && writeFile(at("input.jpg"), jpeg) && makeFifo(at("fifo.jpg"))
              && QFile::link(at("input.jpg"), at("link-to-input.jpg"));
    // Four times the sides of two weir photos: composing them needs about 1.2 GB.
    for (int i = 1; i <= 2; ++i) {
        const QImage photo(weir + QStringLiteral("/weir_%1.jpg").arg(i));
        ok = ok && photo.scaled(photo.size() * 4).save(dir + QStringLiteral("/large_%1.jpg").arg(i), nullptr, 95);
    }
    // A real 30000 x 30000 grey PNG: under a megabyte on disk.
    QImage plain(30000, 30000, QImage::Format_Grayscale8);
    plain.fill(128);
    ok = ok && plain.save(at("plain30000.png"));
    return ok;
}

// The process /usr/bin/time started for us (its only child).
qint64 childOf(qint64 pid)
{
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    return children.open(QIODevice::ReadOnly) ? children.readAll().trimmed().split(' ').value(0).toLongLong() : 0;
}

Outcome runOnce(const QStringList &prefix, const QString &program, const QStringList &arguments, int timeoutSeconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    // The program runs under time directly, so that time reports its peak even when it is
    // killed for taking too long.
    process.start(QStringLiteral("/usr/bin/time"), QStringList{QStringLiteral("-v")} + prefix + QStringList{program} + arguments);
    bool timedOut = false;
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        timedOut = true;
        if (const qint64 child = childOf(process.processId()))
            ::kill(pid_t(child), SIGKILL);
        process.waitForFinished(-1);
    }
    Outcome outcome;
    outcome.seconds = timer.elapsed() / 1000.0;
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());

    // time's report follows the program's own lines.
    int report = err.lastIndexOf(QLatin1String("\tCommand being timed:"));
    const int signalLine = err.lastIndexOf(QLatin1String("Command terminated by signal"));
    if (signalLine >= 0 && (report < 0 || signalLine < report))
        report = signalLine;
    const QString own = report >= 0 ? err.left(report) : err;
    const QString times = report >= 0 ? err.mid(report) : QString();
    const QRegularExpressionMatch peak =
        QRegularExpression(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)")).match(times);
    outcome.peakMegabytes = peak.hasMatch() ? peak.captured(1).toDouble() / 1024 : -1;
    const QRegularExpressionMatch status = QRegularExpression(QStringLiteral("Exit status: (\\d+)")).match(times);
    const QRegularExpressionMatch killedBy =
        QRegularExpression(QStringLiteral("Command terminated by signal (\\d+)")).match(times);
    outcome.exitCode = killedBy.hasMatch()  ? QStringLiteral("signal %1").arg(killedBy.captured(1))
                       : status.hasMatch() ? status.captured(1)
                                           : QStringLiteral("?");

    QStringList lines;
    for (const QString &line : own.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    // The error line names the program; after a usage error the usage follows it.
    QString message = lines.value(lines.size() - 1);
    const QString named = QFileInfo(program).fileName() + QLatin1Char(':');
    for (const QString &line : lines) {
        if (line.startsWith(named))
            message = line;
    }
    if (timedOut)
        message = QStringLiteral("still running after %1 s, killed").arg(timeoutSeconds);
    else if (killedBy.hasMatch())
        message = QStringLiteral("killed by the system (out of memory)");
    outcome.message = message;
    return outcome;
}

QString cell(QString text)
{
    text.replace(QLatin1Char('|'), QLatin1String("\\|"));
    return text.size() > 300 ? text.left(297) + QStringLiteral("...") : text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);

    int timeoutSeconds = 300;
    QString keep;
    QString only; // cases whose name contains it
    QList<QPair<QString, QString>> programs;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--timeout") && i + 1 < args.size())
            timeoutSeconds = args[++i].toInt();
        else if (args[i] == QLatin1String("--keep") && i + 1 < args.size())
            keep = args[++i];
        else if (args[i] == QLatin1String("--only") && i + 1 < args.size())
            only = args[++i];
        else if (args[i].contains(QLatin1Char('=')))
            programs.append({args[i].section(QLatin1Char('='), 0, 0), args[i].section(QLatin1Char('='), 1)});
    }
    if (programs.isEmpty()) {
        err << "usage: robustnesscorpus [--timeout SECONDS] [--keep FOLDER] [--only TEXT] NAME=PROGRAM...\n";
        return 2;
    }

    const QString missing = StitchTestData::missingPhotoMessage();
    if (!missing.isEmpty()) {
        err << missing << "\n";
        return 2;
    }

    QTemporaryDir temporary;
    const QString dir = keep.isEmpty() ? temporary.path() : QDir(keep).absolutePath();
    QDir().mkpath(dir);
    const QString weir = StitchTestData::path(QStringLiteral("weir"));
    if (!buildCorpus(dir, weir)) {
        err << "cannot build the corpus in " << dir << "\n";
        return 2;
    }

    const QString w1 = QStringLiteral("%W/weir_1.jpg");
    const QString w2 = QStringLiteral("%W/weir_2.jpg");
    const QString w3 = QStringLiteral("%W/weir_3.jpg");
    const QString out1 = QStringLiteral("%D/out.jpg");
    const std::vector<Case> cases = {
        {"weir 1-3, good photos (reference)", {"-o", out1, w1, w2, w3}, {}, {}},
        {"orientation 6 among upright", {"-o", out1, w1, "%D/weir_2_turned_tag6.jpg", w3}, {}, {}},
        {"photo on its side (no tag) + upright one", {"-o", out1, w1, "%D/weir_2_on_its_side.jpg"}, {}, {}},
        {"weir 1-3 on the plane surface", {"--surface", "plane", "-o", out1, w1, w2, w3}, {}, {}},
        // An address-space limit that holds reading and registering (about 650 MB with one
        // library thread and one heap) but not composing (about 650 MB more).
        {"16 MP photos under a 1000 MB address-space limit",
         {"-o", out1, "%D/large_1.jpg", "%D/large_2.jpg"},
         {},
         {"env", "OPENCV_FOR_THREADS_NUM=1", "MALLOC_ARENA_MAX=1", "prlimit", "--as=1048576000"}},
        {"JPEG header claims 20000 x 20000 (300 KB)", {"-o", out1, "%D/bomb20000.jpg", w2}, {}, {}},
        {"grey JPEG header claims 65000 x 65000", {"-o", out1, "%D/bomb65000grey.jpg", w2}, {}, {}},
        {"valid 30000 x 30000 PNG (under 1 MB)", {"-o", out1, "%D/plain30000.png", w2}, {}, {}},
        {"FIFO as a photo", {"-o", out1, w1, "%D/fifo.jpg"}, {}, {}},
        {"JPEG cut at 10 %", {"-o", out1, "%D/cut10.jpg", w2}, {}, {}},
        {"JPEG cut at 50 %", {"-o", out1, "%D/cut50.jpg", w2}, {}, {}},
        {"JPEG cut at 99 %", {"-o", out1, "%D/cut99.jpg", w2}, {}, {}},
        {"64 KB after a whole JPEG's end", {"-o", out1, "%D/trailing.jpg", w2, w3}, {}, {}},
        {"-o names an input", {"-o", "%D/input.jpg", "%D/input.jpg", w2}, "%D/input.jpg", {}},
        {"-o names an input through a link", {"-o", "%D/link-to-input.jpg", "%D/input.jpg", w2}, "%D/input.jpg", {}},
        {"-o in a missing folder", {"-o", "%D/missing/out.jpg", w1, w2}, {}, {}},
        {"-o out.tiff", {"-o", "%D/out.tiff", w1, w2}, {}, {}},
        {"-o out.webp", {"-o", "%D/out.webp", w1, w2}, {}, {}},
        {"-o out.ppm", {"-o", "%D/out.ppm", w1, w2}, {}, {}},
        {"-o out.xbm", {"-o", "%D/out.xbm", w1, w2}, {}, {}},
        {"-o out.ico", {"-o", "%D/out.ico", w1, w2}, {}, {}},
        {"-o out.PNG", {"-o", "%D/out.PNG", w1, w2}, {}, {}},
    };

    out << "| case | program | exit | message | time, s | peak, MB |\n|---|---|---|---|---|---|\n";
    out.flush();
    for (const Case &c : cases) {
        if (!c.name.contains(only))
            continue;
        for (const auto &program : programs) {
            QStringList arguments;
            for (QString argument : c.arguments)
                arguments << argument.replace(QLatin1String("%D"), dir).replace(QLatin1String("%W"), weir);
            QString watched = c.watched;
            watched.replace(QLatin1String("%D"), dir);
            const QByteArray before = watched.isEmpty() ? QByteArray() : digest(watched);
            Outcome outcome = runOnce(c.prefix, program.second, arguments, timeoutSeconds);
            if (!watched.isEmpty() && digest(watched) != before) {
                outcome.message += QStringLiteral(" [the input was overwritten]");
                QFile::remove(watched);
                QFile::copy(weir + QStringLiteral("/weir_1.jpg"), watched);
            }
            outcome.message.replace(dir, QStringLiteral("DIR")).replace(weir, QStringLiteral("WEIR"));
            out << "| " << c.name << " | " << program.first << " | " << outcome.exitCode << " | " << cell(outcome.message)
                << " | " << QString::number(outcome.seconds, 'f', 2) << " | "
                << QString::number(outcome.peakMegabytes, 'f', 0) << " |\n";
            out.flush();
            for (const char *name : {"out.jpg", "out.tiff", "out.webp", "out.ppm", "out.xbm", "out.ico", "out.PNG"})
                QFile::remove(dir + QLatin1Char('/') + QLatin1String(name));
        }
    }
    return 0;
}
