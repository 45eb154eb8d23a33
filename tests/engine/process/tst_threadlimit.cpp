// OPENCV_FOR_THREADS_NUM limits the stitch's threads, although the library built on TBB
// leaves it unapplied.
#include "engine/process/threadlimit.h"

#include "common/testsupport.h"

#include <QtTest>

#include <opencv2/core.hpp>

using namespace Engine;

class TestThreadLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }
    void cleanup()
    {
        qunsetenv("OPENCV_FOR_THREADS_NUM");
        cv::setNumThreads(-1);
    }

    void limit_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("threads"); // 0: the library's own number stays

        QTest::newRow("one") << QByteArray("1") << 1;
        QTest::newRow("three") << QByteArray("3") << 3;
        QTest::newRow("zero") << QByteArray("0") << 0;
        QTest::newRow("not a number") << QByteArray("many") << 0;
        QTest::newRow("unset") << QByteArray() << 0;
    }

    void limit()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, threads);

        cv::setNumThreads(-1);
        const int own = cv::getNumThreads();
        if (!value.isNull())
            qputenv("OPENCV_FOR_THREADS_NUM", value);
        applyThreadLimit();
        QCOMPARE(cv::getNumThreads(), threads > 0 ? threads : own);
    }
};

QTEST_GUILESS_MAIN(TestThreadLimit)
#include "tst_threadlimit.moc"
