#pragma once

#include <QString>

#include <opencv2/core.hpp>

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace Engine {

class JobProgress;
class RowSink;

// The band composer's pieces composed by several workers and written, in order, by a writer of
// their own, so that the file is encoded while the next bands are composed. A panorama is cut
// into bands of rows and each band into tiles (pieces), numbered band by band; the writer joins a
// band's tiles once all are done and hands the rows to the sink. At most atOnce pieces are
// composed, and beside them one band is being written and the pieces of the next one wait, at any
// time.
class BandPipeline
{
public:
    // Composes piece into pixels (CV_8UC3 or CV_16UC3) and coverage (CV_8U); false with error set
    // when it fails. May throw; the exception ends the pipeline and passes to run()'s caller.
    using ComposePiece = std::function<bool(int piece, cv::Mat &pixels, cv::Mat &coverage, QString &error)>;

    // progress, when given, hears of the band being finished as each band is written.
    BandPipeline(int bands, int tiles, int atOnce, RowSink &sink, const std::function<bool(const cv::Mat &)> &coverageRows,
                 JobProgress *progress);

    // Runs compose for every piece on atOnce threads (this one among them) and writes each band
    // once all its pieces are done; false when a piece or the sink failed (error()).
    bool run(const ComposePiece &compose);

    QString error() const { return error_; }

private:
    struct Finished
    {
        cv::Mat pixels;
        cv::Mat coverage;
        bool ready = false;
    };

    void fail(const QString &error, std::exception_ptr thrown = nullptr);
    void work(const ComposePiece &compose);
    void write();
    bool bandReady() const;
    static Finished joined(std::vector<Finished> &pieces);

    std::vector<Finished> finished_;
    const int count_; // pieces
    const int tiles_; // pieces a band
    const int atOnce_;
    RowSink &sink_;
    const std::function<bool(const cv::Mat &)> &coverageRows_;
    JobProgress *const progress_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int next_ = 0;
    int taken_ = 0; // bands the writer has taken
    int written_ = 0;
    bool failed_ = false;
    std::exception_ptr thrown_;
    QString error_;
};

} // namespace Engine
