// Sizes of memory as users write them (--memory-limit).
#include "engine/job/memorysize.h"

#include "common/testsupport.h"

#include <QtTest>

using namespace Engine;

class TestMemorySize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // -1: no size

        QTest::newRow("gibibytes") << "2G" << (qint64(2) << 30);
        QTest::newRow("mebibytes, lower case") << "512m" << (qint64(512) << 20);
        QTest::newRow("a fraction") << "1.5G" << (qint64(3) << 29);
        QTest::newRow("kibibytes with a unit") << "64KiB" << (qint64(64) << 10);
        QTest::newRow("tebibytes with B") << "1TB" << (qint64(1) << 40);
        QTest::newRow("plain bytes") << "3000000000" << qint64(3000000000);
        QTest::newRow("bytes with B") << "4096 B" << qint64(4096);

        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("no number") << "G" << qint64(-1);
        QTest::newRow("unknown unit") << "2X" << qint64(-1);
        QTest::newRow("negative") << "-1G" << qint64(-1);
        QTest::newRow("zero") << "0" << qint64(-1);
        QTest::newRow("a fraction of a byte") << "0.5" << qint64(-1);
        QTest::newRow("two numbers") << "1 2G" << qint64(-1);
        QTest::newRow("beyond 64 bits") << "9000000T" << qint64(-1);
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        QCOMPARE(MemorySize::parse(text).value_or(-1), bytes);
    }
};

QTEST_GUILESS_MAIN(TestMemorySize)
#include "tst_memorysize.moc"
