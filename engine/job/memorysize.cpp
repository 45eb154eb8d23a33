#include "engine/job/memorysize.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace Engine {

namespace MemorySize {

std::optional<qint64> parse(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*(\\d+(?:\\.\\d+)?|\\.\\d+)\\s*(?:([kmgt])(?:i?b)?|b)?\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(2).toLower();
    const int shift = unit.isEmpty() ? 0 : 10 * (1 + int(QStringLiteral("kmgt").indexOf(unit)));
    bool isNumber = false;
    const QString number = match.captured(1);
    if (shift == 0 && number.contains(QLatin1Char('.')))
        return std::nullopt; // a fraction of a byte
    const double bytes = number.toDouble(&isNumber) * std::ldexp(1.0, shift);
    if (!isNumber || !(bytes >= 1) || bytes >= double(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(std::floor(bytes));
}

} // namespace MemorySize

} // namespace Engine
