#pragma once

#include "engine/crop/coveragemask.h"

#include <QImage>
#include <QRect>

// Whether every pixel of rect (inclusive corners, inside the mask) is covered.
inline bool allCovered(const QImage &mask, const QRect &rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (!Engine::CoverageMask::isCovered(mask, x, y))
                return false;
        }
    }
    return true;
}
