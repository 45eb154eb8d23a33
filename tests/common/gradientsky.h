#pragma once

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace FormatFixtures {

// A 16-bit landscape made to be stitched: a smooth gradient sky over most of it (each channel
// rising towards the horizon over thousands of 16-bit levels, gently varying across), and a
// strip of ground below strewn with small shapes of every colour that registration finds and
// matches. The sky holds no feature: its levels are what an 8-bit panorama bands.
inline cv::Mat gradientSky(cv::Size size = cv::Size(2400, 1200), double skyShare = 0.75, int shapes = 1500)
{
    const int skyRows = int(size.height * skyShare);
    cv::Mat scene(size, CV_16UC3);
    for (int y = 0; y < size.height; ++y) {
        auto *pixel = scene.ptr<cv::Vec3w>(y);
        for (int x = 0; x < size.width; ++x) {
            const double across = double(x) / size.width;
            if (y < skyRows) {
                const double down = double(y) / skyRows;
                pixel[x] = cv::Vec3w(cv::saturate_cast<ushort>(42000 + 18000 * down + 2500 * std::sin(across * 3.1)),
                                     cv::saturate_cast<ushort>(14000 + 36000 * down + 1500 * across),
                                     cv::saturate_cast<ushort>(9000 + 40000 * down * down + 1000 * across));
            } else {
                const double down = double(y - skyRows) / (size.height - skyRows);
                pixel[x] = cv::Vec3w(ushort(9000 + 4000 * down), ushort(22000 - 8000 * down + 3000 * std::sin(x / 300.0)),
                                     ushort(14000 - 2000 * down));
            }
        }
    }
    cv::RNG rng(5);
    cv::Mat ground = scene.rowRange(skyRows, size.height);
    for (int k = 0; k < shapes; ++k) {
        const cv::Point centre(rng.uniform(0, size.width), rng.uniform(0, ground.rows));
        const int radius = rng.uniform(3, 13);
        const cv::Scalar colour(rng.uniform(0, 65535), rng.uniform(0, 65535), rng.uniform(0, 65535));
        if (rng.uniform(0, 2))
            cv::circle(ground, centre, radius, colour, -1, cv::LINE_AA);
        else
            cv::rectangle(ground, cv::Rect(centre.x, centre.y, radius, rng.uniform(3, 25)), colour, -1);
    }
    return scene;
}

} // namespace FormatFixtures
