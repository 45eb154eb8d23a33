// File names are bytes: every name the system gives comes back to it unchanged, and the user is
// shown the bytes that are no text.
#include "engine/input/filename.h"

#include "common/testsupport.h"

#include <QFile>
#include <QtTest>

using namespace Engine;

class TestFileName : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }
    void roundTrip_data();
    void roundTrip();
};

void TestFileName::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("ASCII") << QByteArray("pano.jpg") << QStringLiteral("pano.jpg");
    QTest::newRow("UTF-8") << QByteArray("\xc3\xa9t\xc3\xa9.jpg") << QString::fromUtf8("\xc3\xa9t\xc3\xa9.jpg");
    QTest::newRow("Latin-1 e acute") << QByteArray("a\xe9.jpg") << QStringLiteral("a\\xE9.jpg");
    QTest::newRow("Latin-1 folder") << QByteArray("/tmp/dossier\xe9/pano.jpg")
                                    << QStringLiteral("/tmp/dossier\\xE9/pano.jpg");
    QTest::newRow("UTF-8 cut short") << QByteArray("a\xc3.jpg") << QStringLiteral("a\\xC3.jpg");
    QTest::newRow("raw bytes beside characters")
        << QByteArray("\xff\xc3\xa9\xfe") << QStringLiteral("\\xFF") + QString::fromUtf8("\xc3\xa9") + QStringLiteral("\\xFE");
    // A surrogate encoded in UTF-8 is no character either; the text must not take it for one.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9") << QStringLiteral("\\xED\\xB3\\xA9");
    QTest::newRow("replacement character") << QByteArray("a\xef\xbf\xbd.jpg") << QString::fromUtf8("a\xef\xbf\xbd.jpg");
}

void TestFileName::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    const QString name = FileName::decode(bytes);
    QCOMPARE(FileName::encode(name), bytes);
    QCOMPARE(FileName::display(name), shown);
    // Names Qt carries unchanged are Qt's own text.
    if (QFile::encodeName(QFile::decodeName(bytes)) == bytes) {
        QCOMPARE(name, QFile::decodeName(bytes));
        QVERIFY(!FileName::hasRawBytes(name));
    }
}

QTEST_GUILESS_MAIN(TestFileName)
#include "tst_filename.moc"
