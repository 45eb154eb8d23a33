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
#include "common/formatfixtures.h"
#include "common/metadatafixtures.h"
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

#include <algorithm>
#include <functional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Case
{
    QString name;
    QStringList arguments; // %D: the corpus folder, %W: the weir photographs
    QString watched;       // a file whose bytes must survive the run (empty: none)
    QStringList prefix;    // a command the program runs under (it must exec the program)
    // The output's name in bytes under %D, when it must be written under exactly those bytes:
    // the arguments then carry \0ooo octal escapes for bytes that are no text, which a shell
    // turns into the bytes (a QProcess argument is text). Empty: neither.
    QByteArray written{};
    bool magentaCheck = false; // count the masked colour (magenta) in %D/out.png
    bool showOut = false;      // show the standard output (the files --all wrote)
};

// Runs the program with each argument's \0ooo escapes turned into bytes.
const QStringList asBytes{"sh", "-c",
                          "n=$#; while [ $n -gt 0 ]; do a=$1; shift; set -- \"$@\" \"$(printf '%b' \"$a\")\"; "
                          "n=$((n-1)); done; exec \"$@\"",
                          "sh"};

// A file under exactly these bytes.
bool writeBytes(const QByteArray &path, const QByteArray &bytes)
{
    const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(descriptor) == 0 && written;
}

// The folder's entries as the system names them.
QList<QByteArray> entriesOf(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    return names;
}

// Pixels of the picture near magenta.
int magentaPixels(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const int r = qRed(line[x]) - 255, g = qGreen(line[x]), b = qBlue(line[x]) - 255;
            count += r * r + g * g + b * b < 160 * 160;
        }
    }
    return count;
}

struct Outcome
{
    QString exitCode;
    QString message;
    QString out; // the standard output
    double seconds = 0;
    double peakMegabytes = 0;
};

QByteArray digest(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// The phone's and camera's formats: the weir photos as HEIF (heif-enc), DNG and 16-bit TIFF
// (libtiff), and weir_1 of each cut short, garbled and claiming 20000 x 20000.
bool buildFormatCorpus(const QString &dir, const QString &weir)
{
    using namespace FormatFixtures;
    using PhotoFixtures::cut;
    using PhotoFixtures::writeFile;
    const auto at = [&](const QString &name) { return dir + QLatin1Char('/') + name; };
    const auto bytesOf = [](const QString &name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    TiffLayout sixteen;
    sixteen.bits = 16;
    sixteen.directoryFirst = true;
    bool ok = true;
    for (int i = 1; i <= 3; ++i) {
        const QImage photo(weir + QStringLiteral("/weir_%1.jpg").arg(i));
        ok = ok && writeFile(at(QStringLiteral("weir_%1.heic").arg(i)), heic(photo))
             && writeDng(at(QStringLiteral("weir_%1.dng").arg(i)), photo, i == 2 ? 6 : 1)
             && writeTiff(at(QStringLiteral("weir_%1.tif").arg(i)), deepened(photo), sixteen);
    }
    const QByteArray heif = bytesOf(at(QStringLiteral("weir_1.heic")));
    const QByteArray dng = bytesOf(at(QStringLiteral("weir_1.dng")));
    const QByteArray tiff = bytesOf(at(QStringLiteral("weir_1.tif")));
    const int coded = heif.indexOf("mdat") + 4;
    TiffLayout floating;
    floating.bits = 32;
    return ok && !heif.isEmpty() && !dng.isEmpty() && !tiff.isEmpty()
           && writeFile(at(QStringLiteral("cut10.heic")), cut(heif, 0.1))
           && writeFile(at(QStringLiteral("cut50.heic")), cut(heif, 0.5))
           && writeFile(at(QStringLiteral("cut99.heic")), cut(heif, 0.99))
           && writeFile(at(QStringLiteral("boxes.heic")), garbled(heif, 40, 200))
           && writeFile(at(QStringLiteral("slice.heic")), garbled(heif, coded + 4, 16))
           && writeFile(at(QStringLiteral("bomb.heic")), heifClaiming(heif, 20000, 20000))
           && writeFile(at(QStringLiteral("cut10.dng")), cut(dng, 0.1))
           && writeFile(at(QStringLiteral("cut50.dng")), cut(dng, 0.5))
           && writeFile(at(QStringLiteral("cut999.dng")), cut(dng, 0.999))
           && writeFile(at(QStringLiteral("garbled.dng")), garbled(dng, 10, 120))
           && writeFile(at(QStringLiteral("bomb.dng")), tiffClaiming(dng, 20000, 20000))
           && writeFile(at(QStringLiteral("cut50.tif")), cut(tiff, 0.5))
           && writeTiff(at(QStringLiteral("float.tif")), QImage(weir + QStringLiteral("/weir_1.jpg")), floating);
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
    for (const char *made : {"fifo.jpg", "link-to-input.jpg", "dangling.jpg"})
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
    // Names that are no UTF-8, a truncated GIF, photos too small to stitch, a transparent area.
    const QByteArray folder = QFile::encodeName(dir);
    ok = ok && writeBytes(folder + "/w\xe9_1.jpg", jpeg);
    QFile second(weir + QStringLiteral("/weir_2.jpg"));
    ok = ok && second.open(QIODevice::ReadOnly) && writeBytes(folder + "/w\xe9_2.jpg", second.readAll());
    ::mkdir((folder + "/dossier\xe9").constData(), 0755);
    ok = ok && writeFile(at("cut50.gif"), cut(greyGif(weir1), 0.5));
    QImage dot(1, 1, QImage::Format_RGB32);
    dot.fill(Qt::white);
    ok = ok && dot.save(at("dot.png"));
    ok = ok && writeFile(at("claims1x1.jpg"), jpegClaiming(jpeg, 1, 1));
    QImage strip(1, 60000, QImage::Format_Grayscale8);
    strip.fill(90);
    ok = ok && strip.save(at("strip.png"));
    QImage masked = weir1.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < masked.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(masked.scanLine(y));
        std::fill(line, line + masked.width() * 3 / 10, qRgba(255, 0, 255, 0));
    }
    ok = ok && masked.save(at("magenta_transparent.png"));
    QFile::remove(at("dangling.jpg"));
    ok = ok && QFile::link(at("nowhere/pano.jpg"), at("dangling.jpg"));

    // HEIF, DNG and TIFF photos of the weir, whole, cut short, garbled and claiming too much.
    ok = ok && buildFormatCorpus(dir, weir);

    // A globbed folder holding a file named -o, and one named --all.
    ::mkdir((folder + "/globbed").constData(), 0755);
    for (int i = 1; i <= 3; ++i)
        ok = ok && QFile::copy(weir + QStringLiteral("/weir_%1.jpg").arg(i), dir + QStringLiteral("/globbed/%1.jpg").arg(QChar(QLatin1Char('a' + i - 1))));
    ok = ok && writeFile(dir + QStringLiteral("/globbed/-o"), jpeg) && writeFile(dir + QStringLiteral("/globbed/--all"), jpeg);
    // Colour profiles: a grey photo's grey profile, profiles cut short.
    {
        using namespace MetadataFixtures;
        Engine::MetadataBlocks grey;
        grey.iccProfile = greyProfile();
        Engine::MetadataBlocks cutShort;
        cutShort.iccProfile = cutProfile();
        ok = ok && writeFile(at("grey_profile.jpg"), jpegWith(encoded(weir1.convertToFormat(QImage::Format_Grayscale8), "jpeg"), grey))
             && writeFile(at("cut_profile.jpg"), jpegWith(jpeg, cutShort))
             && writeFile(at("cut_profile.png"), pngWith(encoded(weir1, "png"), cutShort));
    }
    ok = ok && writeFile(at("afile"), "not a folder") && QDir().mkpath(at("pano-2.jpg")) && QDir().mkpath(at("out-1"));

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
    outcome.out = QString::fromLocal8Bit(process.readAllStandardOutput());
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
    // What the libraries print of a photo's colour profile, and a grey profile taken for the
    // panorama's colours.
    if (own.contains(QLatin1String("qt.gui.icc")) || own.contains(QLatin1String("libpng warning")))
        message += QStringLiteral(" [library warnings on stderr]");
    if (own.contains(QLatin1String("to a custom profile")))
        message += QStringLiteral(" [colours converted to a custom profile]");
    if (timedOut)
        message = QStringLiteral("still running after %1 s, killed").arg(timeoutSeconds);
    else if (killedBy.hasMatch())
        message = killedBy.captured(1) == QLatin1String("9") ? QStringLiteral("killed by the system (out of memory)")
                                                              : QStringLiteral("killed by signal %1").arg(killedBy.captured(1));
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
        {"-o a\\xE9.jpg (a Latin-1 byte)", {"-o", "%D/a\\0351.jpg", w1, w2}, {}, asBytes, "a\xe9.jpg"},
        {"-o a\\xE8.jpg (one byte apart)", {"-o", "%D/a\\0350.jpg", w1, w2}, {}, asBytes, "a\xe8.jpg"},
        {"photos named w\\xE9_1.jpg, w\\xE9_2.jpg",
         {"-o", "%D/out.jpg", "%D/w\\0351_1.jpg", "%D/w\\0351_2.jpg"}, {}, asBytes, "out.jpg"},
        {"-o in a Latin-1 folder dossier\\xE9", {"-o", "%D/dossier\\0351/out.jpg", w1, w2}, {}, asBytes,
         "dossier\xe9/out.jpg"},
        {"-o under a file (input.jpg/sub/out.jpg)", {"-o", "%D/input.jpg/sub/out.jpg", w1, w2}, {}, {}},
        {"-o a dangling symbolic link", {"-o", "%D/dangling.jpg", w1, w2}, {}, {}},
        {"-o a 256-byte name", {"-o", "%D/" + QString(252, QLatin1Char('n')) + ".jpg", w1, w2}, {}, {}},
        {"file size limit of 50 KB (ulimit -f), JPEG", {"-o", out1, w1, w2}, {}, {"prlimit", "--fsize=50000"}},
        {"GIF cut at 50 %", {"-o", out1, "%D/cut50.gif", w2}, {}, {}},
        {"1 x 1 photo", {"-o", out1, w1, "%D/dot.png"}, {}, {}},
        {"1 x 60000 strip", {"-o", out1, w1, "%D/strip.png"}, {}, {}},
        {"JPEG header claims 1 x 1", {"-o", out1, w1, "%D/claims1x1.jpg"}, {}, {}},
        {"weir 1-3 as HEIC (reference)", {"-o", out1, "%D/weir_1.heic", "%D/weir_2.heic", "%D/weir_3.heic"}, {}, {}},
        {"weir 1-3 as DNG, one turned (reference)", {"-o", out1, "%D/weir_1.dng", "%D/weir_2.dng", "%D/weir_3.dng"}, {}, {}},
        {"weir 1-3 as 16-bit TIFF (reference)", {"-o", out1, "%D/weir_1.tif", "%D/weir_2.tif", "%D/weir_3.tif"}, {}, {}},
        {"HEIC cut at 10 %", {"-o", out1, "%D/cut10.heic", w2}, {}, {}},
        {"HEIC cut at 50 %", {"-o", out1, "%D/cut50.heic", w2}, {}, {}},
        {"HEIC cut at 99 %", {"-o", out1, "%D/cut99.heic", w2}, {}, {}},
        {"HEIC with garbled boxes", {"-o", out1, "%D/boxes.heic", w2}, {}, {}},
        {"HEIC with a garbled slice header", {"-o", out1, "%D/slice.heic", w2}, {}, {}},
        {"HEIC claims 20000 x 20000", {"-o", out1, "%D/bomb.heic", w2}, {}, {}},
        {"DNG cut at 10 %", {"-o", out1, "%D/cut10.dng", w2}, {}, {}},
        {"DNG cut at 50 %", {"-o", out1, "%D/cut50.dng", w2}, {}, {}},
        {"DNG cut at 99.9 %", {"-o", out1, "%D/cut999.dng", w2}, {}, {}},
        {"DNG with a garbled directory", {"-o", out1, "%D/garbled.dng", w2}, {}, {}},
        {"DNG claims 20000 x 20000", {"-o", out1, "%D/bomb.dng", w2}, {}, {}},
        {"16-bit TIFF cut at 50 %", {"-o", out1, "%D/cut50.tif", w2}, {}, {}},
        {"TIFF of floating-point samples", {"-o", out1, "%D/float.tif", w2}, {}, {}},
        {"PNG whose transparent area holds magenta",
         {"-o", "%D/out.png", "%D/magenta_transparent.png", w2, w3}, {}, {}, {}, true},
        // Options and operands.
        {"-o pano.jpg * in a folder holding a file named -o", {"-o", "../out.jpg", "-o", "a.jpg", "b.jpg", "c.jpg"},
         "%D/globbed/a.jpg", {"env", "-C", "%D/globbed"}},
        {"a photo named --all", {"-o", "../out.jpg", "--all", "b.jpg", "c.jpg"}, {}, {"env", "-C", "%D/globbed"}},
        {"a photo named --all after --", {"-o", "../out.jpg", "--", "--all", "b.jpg", "c.jpg"}, {}, {"env", "-C", "%D/globbed"}},
        {"--quality 50 with PNG", {"--quality", "50", "-o", "%D/out.png", w1, w2}, {}, {}},
        // Interrupted writes: a panorama composed in bands into a TIFF over about 6 s.
        {"SIGTERM while composing in bands", {"--memory-limit", "700M", "-o", "%D/out.tiff", "%D/large_1.jpg", "%D/large_2.jpg"},
         {}, {"timeout", "-s", "TERM", "3.5"}},
        {"SIGINT while composing in bands", {"--memory-limit", "700M", "-o", "%D/out.tiff", "%D/large_1.jpg", "%D/large_2.jpg"},
         {}, {"timeout", "-s", "INT", "3.5"}},
        {"SIGKILL while composing in bands", {"--memory-limit", "700M", "-o", "%D/out.tiff", "%D/large_1.jpg", "%D/large_2.jpg"},
         {}, {"timeout", "-s", "KILL", "3.5"}},
        // Photos that must be kept out of memory, and a temporary folder that cannot take them.
        {"TMPDIR is a file, photos spill", {"--memory-limit", "520M", "-o", out1, "%D/large_1.jpg", "%D/large_2.jpg"}, {},
         {"env", "TMPDIR=%D/afile"}},
        {"TMPDIR does not exist, photos spill", {"--memory-limit", "520M", "-o", out1, "%D/large_1.jpg", "%D/large_2.jpg"}, {},
         {"env", "TMPDIR=%D/missing"}},
        {"TMPDIR full (ulimit -f 10 MB), photos spill", {"--memory-limit", "520M", "-o", out1, "%D/large_1.jpg", "%D/large_2.jpg"},
         {}, {"prlimit", "--fsize=10000000"}},
        // Memory limits: one above what the process can have, and the figure a refusal names.
        {"memory limit 8G under a 3 GiB address-space limit", {"--memory-limit", "8G", "-o", out1, w1, w2, w3}, {},
         {"prlimit", "--as=3221225472"}},
        {"memory limit 300M, weir 1-3", {"--memory-limit", "300M", "-o", out1, w1, w2, w3}, {}, {}},
        {"memory limit 330M, weir 1-3 (above the figure named at 300M)", {"--memory-limit", "330M", "-o", out1, w1, w2, w3},
         {}, {}},
        // Colour profiles.
        {"grey photo with a grey profile among colour photos", {"-o", out1, "%D/grey_profile.jpg", w2, w3}, {}, {}},
        {"JPEG whose profile is cut short", {"-o", out1, "%D/cut_profile.jpg", w2, w3}, {}, {}},
        {"PNG whose profile is cut short", {"-o", out1, "%D/cut_profile.png", w2, w3}, {}, {}},
        // --all names.
        {"--all -o 'p%%d-%d.jpg'", {"--all", "-o", "%D/p%%d-%d.jpg", w1, w2, w3}, {}, {}, {}, false, true},
        {"--all -o 'out-%d/pano.jpg', one panorama", {"--all", "-o", "%D/out-%d/pano.jpg", w1, w2, w3, "%W/weir_noise.jpg"},
         {}, {}, {}, false, true},
        {"--all, a folder pano-2.jpg beside, one panorama", {"--all", "-o", "%D/pano-%d.jpg", w1, w2, w3, "%W/weir_noise.jpg"},
         {}, {}, {}, false, true},
        {"--all -o 'e\\xE9-%d.jpg' (a Latin-1 byte)", {"--all", "-o", "%D/e\\0351-%d.jpg", w1, w2, w3}, {}, asBytes, {}, false, true},
        {"--all -o with a newline in the pattern", {"--all", "-o", "%D/two\nlines-%d.jpg", w1, w2, w3}, {}, {}, {}, false, true},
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
            const QList<QByteArray> present = entriesOf(QFile::encodeName(dir));
            QString watched = c.watched;
            watched.replace(QLatin1String("%D"), dir);
            const QByteArray before = watched.isEmpty() ? QByteArray() : digest(watched);
            QStringList prefix;
            for (QString part : c.prefix)
                prefix << part.replace(QLatin1String("%D"), dir).replace(QLatin1String("%W"), weir);
            Outcome outcome = runOnce(prefix, program.second, arguments, timeoutSeconds);
            if (!watched.isEmpty() && digest(watched) != before) {
                outcome.message += QStringLiteral(" [the input was overwritten]");
                QFile::remove(watched);
                QFile::copy(weir + QStringLiteral("/weir_1.jpg"), watched);
            }
            const QByteArray folder = QFile::encodeName(dir);
            struct stat info {};
            if (!c.written.isEmpty() && outcome.exitCode == QLatin1String("0")
                && ::stat((folder + '/' + c.written).constData(), &info) != 0)
                outcome.message += QStringLiteral(" [written under another name]");
            if (c.showOut)
                outcome.message += QStringLiteral(" [stdout: %1]").arg(outcome.out.trimmed().replace(QLatin1Char('\n'), QLatin1String(" / ")));
            if (c.magentaCheck && outcome.exitCode == QLatin1String("0"))
                outcome.message += QStringLiteral(" [%1 magenta pixels]").arg(magentaPixels(QImage(dir + QStringLiteral("/out.png"))));
            outcome.message.replace(dir, QStringLiteral("DIR")).replace(weir, QStringLiteral("WEIR"));
            if (outcome.message.size() > 200 && outcome.message.contains(QString(252, QLatin1Char('n'))))
                outcome.message.replace(QString(252, QLatin1Char('n')), QStringLiteral("n...n"));
            // Whatever the run left in the corpus folder goes, under the names the system gives.
            for (const QByteArray &name : entriesOf(folder)) {
                if (present.contains(name))
                    continue;
                if (name.startsWith('.'))
                    outcome.message += QStringLiteral(" [left behind: %1]").arg(QString::fromLocal8Bit(name));
                ::unlink((folder + '/' + name).constData());
            }
            ::unlink((folder + "/dossier\xe9/out.jpg").constData());
            out << "| " << c.name << " | " << program.first << " | " << outcome.exitCode << " | " << cell(outcome.message)
                << " | " << QString::number(outcome.seconds, 'f', 2) << " | "
                << QString::number(outcome.peakMegabytes, 'f', 0) << " |\n";
            out.flush();
            for (const char *name : {"out.jpg", "out.tiff", "out.webp", "out.ppm", "out.xbm", "out.ico", "out.PNG",
                                     "out-1/pano.jpg"})
                QFile::remove(dir + QLatin1Char('/') + QLatin1String(name));
        }
    }
    // The names QDir cannot give back unchanged, so that the folder can be removed.
    const QByteArray folder = QFile::encodeName(dir);
    for (const char *name : {"/w\xe9_1.jpg", "/w\xe9_2.jpg"})
        ::unlink((folder + name).constData());
    ::rmdir((folder + "/dossier\xe9").constData());
    return 0;
}
