// The allocator settings the program starts with: a worker thread that frees and allocates
// large buffers again, as the stitcher does, gets memory that is still mapped.
#include "engine/process/allocatortuning.h"

#include "common/testsupport.h"

#include <QThread>
#include <QtTest>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace Engine;

namespace {

// Minor page faults of the calling thread so far.
long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates buffers of the given sizes in megabytes, writes every page, frees them; returns the
// faults that the last rounds took. The writes go through volatile so that the compiler keeps
// them.
long faultsOfRepeatedBuffers(const QVector<int> &megabytes, int rounds, int countedRounds)
{
    long counted = 0;
    for (int round = 0; round < rounds; ++round) {
        const long before = threadFaults();
        std::vector<char *> buffers;
        for (const int size : megabytes) {
            const size_t bytes = size_t(size) << 20;
            buffers.push_back(static_cast<char *>(std::malloc(bytes)));
            volatile char *page = buffers.back();
            for (size_t at = 0; at < bytes; at += 4096)
                page[at] = char(round + 1);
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
    void workerReusesFreedBuffers_data();
    void workerReusesFreedBuffers();
};

void TestAllocatorTuning::initTestCase()
{
    initTestEnvironment();
}

void TestAllocatorTuning::workerReusesFreedBuffers_data()
{
    QTest::addColumn<QVector<int>>("megabytes");
    // A thread's heap holds at most 64 MB; more takes further heaps, which the defaults unmap
    // as soon as they fall empty.
    QTest::newRow("one heap") << QVector<int>{3, 5, 8, 12};
    QTest::newRow("several heaps") << QVector<int>{20, 24, 28, 30};
}

void TestAllocatorTuning::workerReusesFreedBuffers()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer's own allocator serves every allocation and ignores the C library's settings");
#endif
#if !defined(__GLIBC__)
    QSKIP("the settings exist in the GNU C library only");
#else
    QFETCH(QVector<int>, megabytes);
    tuneAllocatorForStitching();

    // Every page of every buffer is touched in each round; a round on memory kept from the
    // round before faults on none of them (a few for the thread's own bookkeeping).
    long faults = -1;
    std::unique_ptr<QThread> worker(
        QThread::create([&] { faults = faultsOfRepeatedBuffers(megabytes, 6, 4); }));
    worker->start();
    QVERIFY(worker->wait(60000));
    QVERIFY2(faults >= 0 && faults < 200, qPrintable(QStringLiteral("%1 page faults in 4 rounds").arg(faults)));
#endif
}

QTEST_GUILESS_MAIN(TestAllocatorTuning)
#include "tst_allocatortuning.moc"
