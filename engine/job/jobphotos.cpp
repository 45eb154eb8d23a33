#include "engine/job/jobphotos.h"

#include "engine/input/imageconvert.h"
#include "engine/input/photoreader.h"

namespace Engine {

JobPhotos JobPhotos::fromImages(const QVector<QImage> &images)
{
    JobPhotos photos;
    photos.images_ = images;
    for (const QImage &image : images) {
        photos.sizes_.append(image.size());
        photos.deep_.append(hasDeepChannels(image));
    }
    return photos;
}

JobPhotos JobPhotos::fromFiles(const QStringList &files, const QVector<QSize> &sizes, const QVector<QImage> &decoded,
                               const QVector<bool> &deep)
{
    JobPhotos photos;
    photos.files_ = files;
    photos.sizes_ = sizes;
    photos.images_ = decoded;
    photos.images_.resize(sizes.size());
    photos.deep_ = deep;
    photos.deep_.resize(sizes.size());
    for (int i = 0; i < photos.images_.size(); ++i)
        photos.deep_[i] = photos.deep_[i] || hasDeepChannels(photos.images_[i]);
    return photos;
}

bool JobPhotos::anyDeep() const
{
    return deep_.contains(true);
}

bool JobPhotos::decodes(int photo) const
{
    return images_.at(photo).isNull() && photo < files_.size();
}

qint64 JobPhotos::heldBytes() const
{
    qint64 bytes = 0;
    for (const QImage &image : images_)
        bytes += image.sizeInBytes();
    return bytes;
}

bool JobPhotos::releaseDecoded()
{
    bool released = false;
    for (int i = 0; i < images_.size() && i < files_.size(); ++i) {
        released = released || !images_[i].isNull();
        images_[i] = QImage();
    }
    return released;
}

QImage JobPhotos::photo(int photo, QString *error) const
{
    if (!decodes(photo))
        return images_.at(photo);
    const PhotoReader::Result read = PhotoReader::read(files_.at(photo));
    if (!read.succeeded() && error)
        *error = PhotoReader::message(read, files_.at(photo));
    return read.image;
}

} // namespace Engine
