// The allocator settings the program starts with: a worker thread that frees and allocates
// large buffers again, as the stitcher does, gets memory that is still mapped.
#include "stitch/allocatortuning.h"

#include "common/testsupport.h"

#include <QThread>
#include <QtTest>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace {

// Minor page faults of the calling thread so far.
long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates buffers of a few megabytes, writes every page, frees them; returns the faults that
// the last rounds took. The writes go through volatile so that the compiler keeps them.
long faultsOfRepeatedBuffers(int rounds, int countedRounds)
{
    constexpr size_t sizes[] = {3u << 20, 5u << 20, 8u << 20, 12u << 20};
    long counted = 0;
    for (int round = 0; round < rounds; ++round) {
        const long before = threadFaults();
        char *buffers[4] = {};
        for (int i = 0; i < 4; ++i) {
            buffers[i] = static_cast<char *>(std::malloc(sizes[i]));
            volatile char *bytes = buffers[i];
            for (size_t at = 0; at < sizes[i]; at += 4096)
                bytes[at] = char(round + 1);
        }
        for (char *buffer : buffers)
            std::free(buffer);
        if (round >= rounds - countedRounds)
            counted += threadFaults() - before;
    }
    return counted;
}

} // namespace

class TestAllocatorTuning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void workerReusesFreedBuffers();
};

void TestAllocatorTuning::initTestCase()
{
    initTestEnvironment();
}

void TestAllocatorTuning::workerReusesFreedBuffers()
{
#if !defined(__GLIBC__)
    QSKIP("the settings exist in the GNU C library only");
#else
    tuneAllocatorForStitching();

    // 28 MB are touched per round, 7168 pages; a round on memory kept from the round before
    // faults on none of them (a few for the thread's own bookkeeping).
    long faults = -1;
    std::unique_ptr<QThread> worker(QThread::create([&] { faults = faultsOfRepeatedBuffers(6, 4); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY2(faults >= 0 && faults < 200, qPrintable(QStringLiteral("%1 page faults in 4 rounds").arg(faults)));
#endif
}

QTEST_GUILESS_MAIN(TestAllocatorTuning)
#include "tst_allocatortuning.moc"
