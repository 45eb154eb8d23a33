#pragma once

#include "engine/job/panorama.h"

#include <QPoint>

// What the view shows, and how: the panorama with its crop rectangle, the zoom factor and where
// the view is scrolled to. Taken as a stitch begins, so that one that gives nothing brings it back.
struct ShownView
{
    Engine::Panorama panorama;
    float zoom = 1;
    QPoint scroll; // the scroll bars' values
};
