#include "engine/input/decodermessages.h"

#include <QMutex>
#include <QString>

#include <cstdio>
#include <cstring>

namespace Engine {

namespace {

QMutex lock;
int users = 0;
QtMessageHandler previous = nullptr;
thread_local DecoderMessages *current = nullptr;

// The JPEG decoder reports corrupt or missing data as warnings (through qWarning in Qt's
// plugin) and fills the gap with grey. Its wording is libjpeg's; "extraneous bytes before a
// marker" is common in camera files and harmless.
bool reportsDamage(QtMsgType type, const QString &text)
{
    return type == QtWarningMsg
           && ((text.startsWith(QLatin1String("Corrupt JPEG data")) && !text.contains(QLatin1String("extraneous")))
               || text.startsWith(QLatin1String("Premature end of JPEG file")));
}

// Qt's profile parser speaks in its category; libpng's iCCP complaints come through Qt's PNG
// plugin.
bool complainsOfProfile(const QMessageLogContext &where, const QString &text)
{
    return (where.category && std::strcmp(where.category, "qt.gui.icc") == 0)
           || text.startsWith(QLatin1String("libpng warning: iCCP:")) || text.startsWith(QLatin1String("libpng error: iCCP:"));
}

void handle(QtMsgType type, const QMessageLogContext &where, const QString &text)
{
    if (current && reportsDamage(type, text)) {
        ++current->damage;
        return;
    }
    if (current && complainsOfProfile(where, text)) {
        ++current->profile;
        return;
    }
    QtMessageHandler next = nullptr;
    {
        QMutexLocker locker(&lock);
        next = previous;
    }
    if (next)
        next(type, where, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, where, text)));
}

} // namespace

DecoderMessages::DecoderMessages()
{
    QMutexLocker locker(&lock);
    if (users++ == 0)
        previous = qInstallMessageHandler(&handle);
    current = this;
}

DecoderMessages::~DecoderMessages()
{
    current = nullptr;
    QMutexLocker locker(&lock);
    if (--users == 0)
        qInstallMessageHandler(previous);
}

} // namespace Engine
