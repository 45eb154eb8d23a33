// Every photo file, for its pixels, its size and its metadata, is opened one way: regular files
// only, without waiting on a pipe, and then read as any file is.
#include "engine/input/regularfile.h"

#include "common/photofixtures.h"
#include "common/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>

using namespace Engine;

Q_DECLARE_METATYPE(Engine::FileOpening)

class TestRegularFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void opensRegularFilesOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<FileOpening>("expected");
        QTest::newRow("regular file") << "file" << FileOpening::Opened;
        QTest::newRow("folder") << "folder" << FileOpening::NotAFile;
        // A plain open would wait for a writer.
        QTest::newRow("pipe") << "pipe" << FileOpening::NotAFile;
        QTest::newRow("missing") << "missing" << FileOpening::Unreadable;
    }

    void opensRegularFilesOnly()
    {
        QFETCH(QString, kind);
        QFETCH(FileOpening, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString name = dir.filePath(kind);
        if (kind == QLatin1String("file"))
            QVERIFY(PhotoFixtures::writeFile(name, "bytes"));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(kind));
        else if (kind == QLatin1String("pipe"))
            QVERIFY(PhotoFixtures::makeFifo(name));

        QFile file;
        QString reason;
        QCOMPARE(openRegularFile(name, file, &reason), expected);
        QCOMPARE(file.isOpen(), expected == FileOpening::Opened);
        QCOMPARE(reason.isEmpty(), expected != FileOpening::Unreadable);
        if (file.isOpen()) {
            // Opened without waiting, read waiting for the data as any file is.
            QCOMPARE(::fcntl(file.handle(), F_GETFL) & O_NONBLOCK, 0);
            QCOMPARE(file.readAll(), QByteArray("bytes"));
        }
    }
};

QTEST_GUILESS_MAIN(TestRegularFile)
#include "tst_regularfile.moc"
