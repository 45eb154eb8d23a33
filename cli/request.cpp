#include "cli/request.h"

#include "cli/console.h"
#include "cli/stitchcommand.h"
#include "engine/imagefile/qualitysetting.h"
#include "engine/job/memorysize.h"
#include "engine/stitcher/surfaces.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSettings>

#include <algorithm>

using namespace Engine;

namespace StitchCommand {

namespace {

using QualitySetting::maxQuality;
using QualitySetting::minQuality;

// The options the command takes.
struct Options
{
    const QCommandLineOption surface{QStringLiteral("surface"), QString(), QStringLiteral("KEY")};
    const QCommandLineOption quality{QStringLiteral("quality"), QString(), QStringLiteral("PERCENT")};
    const QCommandLineOption crop{QStringLiteral("crop"), QString(), QStringLiteral("MODE")};
    const QCommandLineOption memory{QStringLiteral("memory-limit"), QString(), QStringLiteral("SIZE")};
    const QCommandLineOption all{QStringLiteral("all")};
    const QCommandLineOption output{{QStringLiteral("o"), QStringLiteral("output")}, QString(), QStringLiteral("OUTPUT")};
    const QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
    const QCommandLineOption version{QStringLiteral("version")};

    QList<QCommandLineOption> list() const { return {surface, quality, crop, memory, all, output, help, version}; }
    void addTo(QCommandLineParser &parser) const { parser.addOptions(list()); }
};

// The first option the arguments give more than once, as they name it ("-o", "--all"); empty
// when there is none. A second -o would silently replace the first: a file named -o among
// globbed photos would make the photo after it the output.
QString repeatedOption(const QCommandLineParser &parser, const Options &options)
{
    const QStringList given = parser.optionNames();
    for (const QCommandLineOption &option : options.list()) {
        int times = 0;
        for (const QString &name : given) {
            if (option.names().contains(name) && ++times == 2)
                return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        }
    }
    return QString();
}

// The stored quality as the app's quality dialog would show it: its slider keeps to the limits.
int storedQuality()
{
    QSettings settings;
    return std::clamp(QualitySetting::read(settings), minQuality, maxQuality);
}

// The values of the options into request; the exit code of a value the option does not take.
std::optional<int> readValues(const QCommandLineParser &parser, const Options &options, Console &console,
                              Request &request)
{
    if (parser.isSet(options.surface)) {
        request.surface = Surfaces::find(parser.value(options.surface));
        if (!request.surface)
            return console.usageError(QStringLiteral("unknown surface \"%1\"").arg(parser.value(options.surface)));
    }

    request.qualityGiven = parser.isSet(options.quality);
    if (request.qualityGiven) {
        bool isNumber = false;
        request.quality = parser.value(options.quality).toInt(&isNumber);
        if (!isNumber || request.quality < minQuality || request.quality > maxQuality)
            return console.usageError(QStringLiteral("the quality must be a whole number from %1 to %2, not \"%3\"")
                                          .arg(QString::number(minQuality), QString::number(maxQuality),
                                               parser.value(options.quality)));
    } else {
        request.quality = storedQuality();
    }

    // "auto" is the one way to crop there is; the option leaves room for others.
    request.autoCrop = parser.isSet(options.crop);
    if (request.autoCrop && parser.value(options.crop) != QLatin1String("auto"))
        return console.usageError(
            QStringLiteral("the only crop is \"auto\", not \"%1\"").arg(parser.value(options.crop)));

    if (parser.isSet(options.memory)) {
        request.memoryLimit = MemorySize::parse(parser.value(options.memory));
        if (!request.memoryLimit)
            return console.usageError(
                QStringLiteral("the memory limit must be a size such as 2G, 512M or 1.5G, not \"%1\"")
                    .arg(parser.value(options.memory)));
    }
    return std::nullopt;
}

} // namespace

std::optional<int> parseArguments(const QStringList &arguments, Console &console, Request &request)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const Options options;
    options.addTo(parser);
    if (!parser.parse(arguments))
        return console.usageError(parser.errorText());
    const QString repeated = repeatedOption(parser, options);
    if (!repeated.isEmpty())
        return console.usageError(QStringLiteral("%1 is given more than once (a photo whose name begins with a dash "
                                                 "goes after --)")
                                      .arg(repeated));

    if (parser.isSet(options.help)) {
        console.out() << usage(console.program());
        return Written;
    }
    if (parser.isSet(options.version)) {
        console.out() << console.program() << ' ' << QCoreApplication::applicationVersion() << '\n';
        return Written;
    }
    if (const std::optional<int> ended = readValues(parser, options, console, request))
        return ended;
    request.all = parser.isSet(options.all);
    request.output = parser.value(options.output);
    request.photos = parser.positionalArguments();
    return std::nullopt;
}

} // namespace StitchCommand
