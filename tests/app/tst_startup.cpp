#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void styleSheetStopsAtNul_data();
    void styleSheetStopsAtNul();
    void catalogueForLocale_data();
    void catalogueForLocale();
    void windowSeesInstalledTranslator();
    void programStartsInOrder();
};

void TestStartup::styleSheetStopsAtNul_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no NUL") << QByteArray("QWidget { color: #D3D3D3 }\r\n") << "QWidget { color: #D3D3D3 }\r\n";
    QTest::newRow("NUL in the middle") << QByteArray("QLabel { }\0QWidget { color: red }", 33) << "QLabel { }";
    QTest::newRow("NUL first") << QByteArray("\0QWidget { }", 12) << "";
    QTest::newRow("UTF-8 before NUL") << QByteArray("/* Gr\xc3\xbc\xc3\x9f""e */\0x", 15) << QString::fromUtf8("/* Grüße */");
    QTest::newRow("empty") << QByteArray() << "";
}

void TestStartup::styleSheetStopsAtNul()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(Startup::styleSheetFromBytes(bytes), expected);
}

void TestStartup::catalogueForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language"); // empty: no catalogue

    QTest::newRow("de_AT") << "de_AT" << "de";
    QTest::newRow("de_DE") << "de_DE" << "de";
    QTest::newRow("ja_JP") << "ja_JP" << "ja";
    QTest::newRow("nl_BE") << "nl_BE" << "nl";
    QTest::newRow("en_US") << "en_US" << "";
    QTest::newRow("C") << "C" << "";
}

void TestStartup::catalogueForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);

    QTranslator translator;
    const bool loaded = Startup::loadCatalogue(translator, locale, QStringLiteral(VISTAMOSAICER_TEST_CATALOGUES));
    QCOMPARE(loaded, !language.isEmpty());
    QCOMPARE(translator.translate("Probe", "Language"), language);
    QCOMPARE(Startup::catalogueName(locale), QStringLiteral("vistamosaicer_") + locale);
}

void TestStartup::windowSeesInstalledTranslator()
{
    // The translator is installed before the window is built, so its first texts are translated.
    QTranslator translator;
    QVERIFY(Startup::loadCatalogue(translator, QStringLiteral("de_CH"), QStringLiteral(VISTAMOSAICER_TEST_CATALOGUES)));
    QVERIFY(QCoreApplication::installTranslator(&translator));
    auto *window = new MainWindow;
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Fertig (Probe)"));
    delete window;
    QCoreApplication::removeTranslator(&translator);
}

// The real program, started as a user starts it in a German session, with a probe loaded into it
// that notes each start-up step as it happens: the names are set before the window reads the
// settings, the translator is in place before the window's texts are made, and the style sheet
// applies before the window is first shown.
void TestStartup::programStartsInOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString log = dir.filePath(QStringLiteral("startup.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VISTAMOSAICER_TEST_PLUGINS));
    // The probe notes, the second plugin closes the window once it is shown.
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                       QStringLiteral("vistamosaicer-startup-probe,vistamosaicer-close"));
    environment.insert(QStringLiteral("VISTAMOSAICER_STARTUP_LOG"), log);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VISTAMOSAICER_APP_EXE), QStringList());
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList steps = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(steps, QStringList({
                        "application name Vistamosaicer",
                        "organization name Marlox",
                        "translator: Ready reads Fertig",
                        "main window",
                        "style sheet",
                        "shown normal",
                    }));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
