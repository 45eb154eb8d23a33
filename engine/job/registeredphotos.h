#pragma once

#include "engine/job/convertedphotos.h"
#include "engine/job/memorybudget.h"
#include "engine/metadata/colourplan.h"
#include "engine/registration/photoregistration.h"

#include <QSize>
#include <QVector>

#include <opencv2/core.hpp>

#include <vector>

namespace Engine {

// The photos of a job converted and registered: what every group's composing starts from.
struct RegisteredPhotos
{
    ColourPlan colours;
    MemoryBudget budget;       // as the job was given it
    qint64 heldPictures = 0;   // the pictures the job was given in memory that count against it
    MemoryBudget room;         // what the stages may take: the budget less those pictures
    std::vector<cv::Size> sizes;
    ConvertedPhotos converted;
    bool deep = false;         // some photo has more than 8 bits a channel: all are held at 16
    PhotoRegistration::Result registration;
    QVector<int> drawStatuses; // each draw's status, in order

    // The full sizes of the given photos, in their order.
    std::vector<QSize> sizesOf(const std::vector<int> &photos) const
    {
        std::vector<QSize> result;
        for (const int photo : photos)
            result.push_back(QSize(sizes.at(size_t(photo)).width, sizes.at(size_t(photo)).height));
        return result;
    }

    std::vector<QSize> allSizes() const
    {
        std::vector<QSize> result;
        for (const cv::Size &size : sizes)
            result.push_back(QSize(size.width, size.height));
        return result;
    }

    // The largest of sizes by area, the first of equals; 0 x 0 for none.
    static QSize largest(const std::vector<QSize> &sizes)
    {
        QSize largest(0, 0);
        for (const QSize &size : sizes) {
            if (qint64(size.width()) * size.height() > qint64(largest.width()) * largest.height())
                largest = size;
        }
        return largest;
    }
};

} // namespace Engine
