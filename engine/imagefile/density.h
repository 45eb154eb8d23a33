#pragma once

namespace Engine {

// A resolution as the file formats with whole numbers record it: dots per inch or per
// centimetre, whichever unit gives the nearer whole numbers (Qt's JPEG writer's rule, so that
// 3937 dots per metre become 100 dots per inch).
struct Density
{
    enum class Unit { None, Inch, Centimetre };

    Unit unit = Unit::None;
    int x = 0;
    int y = 0;

    // None when neither resolution is known (0 or less).
    static Density of(int dotsPerMeterX, int dotsPerMeterY);
};

} // namespace Engine
