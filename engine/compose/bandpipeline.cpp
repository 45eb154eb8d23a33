#include "engine/compose/bandpipeline.h"

#include "engine/imagefile/rowsink.h"
#include "engine/job/jobprogress.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace Engine {

BandPipeline::BandPipeline(int bands, int tiles, int atOnce, RowSink &sink,
                           const std::function<bool(const cv::Mat &)> &coverageRows, JobProgress *progress)
    : finished_(size_t(bands) * size_t(tiles)), count_(bands * tiles), tiles_(tiles), atOnce_(atOnce), sink_(sink),
      coverageRows_(coverageRows), progress_(progress)
{
}

bool BandPipeline::run(const ComposePiece &compose)
{
    std::vector<std::thread> threads;
    threads.emplace_back([this] { write(); });
    for (int worker = 1; worker < atOnce_; ++worker)
        threads.emplace_back([this, &compose] { work(compose); });
    work(compose);
    for (std::thread &thread : threads)
        thread.join();
    if (thrown_)
        std::rethrow_exception(thrown_);
    return !failed_;
}

void BandPipeline::fail(const QString &error, std::exception_ptr thrown)
{
    if (!failed_) {
        error_ = error;
        thrown_ = thrown;
    }
    failed_ = true;
    changed_.notify_all();
}

void BandPipeline::work(const ComposePiece &compose)
{
    for (;;) {
        int band = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A piece is begun only when the band being written, the next band's pieces and
            // those composing leave room.
            changed_.wait(lock, [&] {
                return failed_ || next_ >= count_ || next_ - taken_ * tiles_ < atOnce_ + tiles_;
            });
            if (failed_ || next_ >= count_)
                return;
            band = next_++;
        }
        Finished done;
        QString error;
        bool ok = false;
        try {
            ok = compose(band, done.pixels, done.coverage, error);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            fail(QString(), std::current_exception());
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (!ok) {
            fail(error);
            return;
        }
        done.ready = true;
        finished_[size_t(band)] = std::move(done);
        changed_.notify_all();
    }
}

void BandPipeline::write()
{
    for (;;) {
        std::vector<Finished> pieces(static_cast<size_t>(tiles_));
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return failed_ || written_ * tiles_ >= count_ || bandReady(); });
            if (failed_ || written_ * tiles_ >= count_)
                return;
            for (int tile = 0; tile < tiles_; ++tile)
                pieces[size_t(tile)] = std::move(finished_[size_t(written_ * tiles_ + tile)]);
            // The next band's pieces may be begun while this one is written.
            ++taken_;
            changed_.notify_all();
        }
        Finished rows = joined(pieces);
        QString error;
        try {
            if (!sink_.write(rows.pixels))
                error = sink_.errorString();
            else if (coverageRows_ && !coverageRows_(rows.coverage))
                error = QStringLiteral("composing was stopped");
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            fail(QString(), std::current_exception());
            return;
        }
        rows = Finished();
        int written = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!error.isEmpty()) {
                fail(error);
                return;
            }
            written = ++written_;
            changed_.notify_all();
        }
        const int bands = count_ / tiles_;
        if (progress_)
            progress_->setBand(std::min(written + 1, bands), bands);
    }
}

bool BandPipeline::bandReady() const
{
    for (int tile = 0; tile < tiles_; ++tile) {
        if (!finished_[size_t(written_ * tiles_ + tile)].ready)
            return false;
    }
    return true;
}

// A band's rows from its tiles, left to right.
BandPipeline::Finished BandPipeline::joined(std::vector<Finished> &pieces)
{
    if (pieces.size() == 1)
        return std::move(pieces.front());
    std::vector<cv::Mat> pixels, coverage;
    for (Finished &piece : pieces) {
        pixels.push_back(piece.pixels);
        coverage.push_back(piece.coverage);
        piece = Finished();
    }
    Finished band;
    cv::hconcat(pixels, band.pixels);
    cv::hconcat(coverage, band.coverage);
    return band;
}

} // namespace Engine
