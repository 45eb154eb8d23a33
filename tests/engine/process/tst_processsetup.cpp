// What every process of the program is set up with, seen from outside the process.
#include "engine/process/processsetup.h"

#include "common/testsupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Engine;

class TestProcessSetup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    // A write past the file size limit (ulimit -f) fails in a process set up as the program is,
    // which can then say why and remove its temporary; otherwise SIGXFSZ ends the process.
    void writePastTheFileSizeLimitFails_data()
    {
        QTest::addColumn<bool>("setUp");
        QTest::newRow("set up") << true;
        QTest::newRow("not set up") << false;
    }

    void writePastTheFileSizeLimitFails()
    {
        QFETCH(bool, setUp);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray file = QFile::encodeName(dir.filePath(QStringLiteral("big")));

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // As a process starts: the test's own set-up is not inherited.
            std::signal(SIGXFSZ, SIG_DFL);
            if (setUp)
                ProcessSetup::apply();
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 4096;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            static const char block[8192] = {};
            const bool refused = fd >= 0 && ::write(fd, block, sizeof block) < ssize_t(sizeof block)
                                 && ::write(fd, block, sizeof block) < 0 && errno == EFBIG;
            ::_exit(refused ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        if (setUp) {
            QVERIFY2(WIFEXITED(status), "ended by a signal");
            QCOMPARE(WEXITSTATUS(status), 0);
        } else {
            QVERIFY(WIFSIGNALED(status));
            QCOMPARE(WTERMSIG(status), SIGXFSZ);
        }
    }
};

QTEST_GUILESS_MAIN(TestProcessSetup)
#include "tst_processsetup.moc"
