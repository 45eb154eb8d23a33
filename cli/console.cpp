#include "cli/console.h"

#include "cli/stitchcommand.h"

namespace StitchCommand {

Console::Console(const QString &program, QTextStream &out, QTextStream &err)
    : program_(program), out_(out), err_(err)
{
}

int Console::usageError(const QString &message)
{
    report(program_, ": ", message, "\n\n", usage(program_));
    return UsageError;
}

} // namespace StitchCommand
