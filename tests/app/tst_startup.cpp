#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/testsupport.h"
#include "engine/input/photolimits.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace Engine;

// Extra environment variables for the program.
using Environment = QMap<QString, QString>;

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
    void screenScaling_data();
    void screenScaling();

private:
    // Starts the real program with the start-up probe and the closing plugin loaded into it,
    // on the offscreen platform (platform names it, with its options) and with the extra
    // environment variables; returns the probe's notes, or fails the test.
    QStringList runProgram(const QString &platform, const Environment &extra);
};

namespace {

// What the probe notes once the window is shown, for a window at the given device pixel ratio.
QStringList shownNotes(const QString &ratio, const QString &scalingVariable)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const QString limit = QStringLiteral("image reader limit %1 MB").arg(PhotoLimits::imageReaderAllocationLimitMb);
#else
    const QString limit = QStringLiteral("image reader limit none"); // Qt 5 has none
#endif
    return {QStringLiteral("device pixel ratio ") + ratio, QStringLiteral("QT_ENABLE_HIGHDPI_SCALING ") + scalingVariable,
            limit};
}

} // namespace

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

QStringList TestStartup::runProgram(const QString &platform, const Environment &extra)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {};
    const QString log = dir.filePath(QStringLiteral("startup.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(VISTAMOSAICER_TEST_PLUGINS));
    // The probe notes, the second plugin closes the window once it is shown.
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"),
                       QStringLiteral("vistamosaicer-startup-probe,vistamosaicer-close"));
    environment.insert(QStringLiteral("VISTAMOSAICER_STARTUP_LOG"), log);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        environment.insert(it.key(), it.value());

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VISTAMOSAICER_APP_EXE), QStringList());
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0) {
        qWarning("the program did not end normally with exit code 0");
        return {};
    }

    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The real program, started as a user starts it in a German session, with a probe loaded into it
// that notes each start-up step as it happens: the names are set before the window reads the
// settings, the translators (the toolkit's and the program's) are in place before the window's texts are made, and the style sheet
// applies before the window is first shown.
void TestStartup::programStartsInOrder()
{
    const QStringList steps =
        runProgram(QStringLiteral("offscreen"), {{QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")}});
    QCOMPARE(steps, QStringList({
                        "application name Vistamosaicer",
                        "organization name Marlox",
                        // The toolkit's catalogue, then the program's.
                        "translator: Ready reads Ready, the file dialog's Look in: reads Suchen in:",
                        "translator: Ready reads Fertig, the file dialog's Look in: reads Suchen in:",
                        "main window",
                        "style sheet",
                        "shown normal",
                    }) + shownNotes(QStringLiteral("1"), QStringLiteral("unset")));
}

void TestStartup::screenScaling_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<QString>("variable"); // QT_ENABLE_HIGHDPI_SCALING as the program leaves it

    // On a screen of 192 dpi, which Qt 6 alone would scale by 2 on its own.
    QTest::newRow("not asked") << Environment() << "1" << "unset";
    QTest::newRow("asked by QT_SCALE_FACTOR") << Environment{{"QT_SCALE_FACTOR", "2"}} << "2" << "unset";
    QTest::newRow("asked per screen") << Environment{{"QT_SCREEN_SCALE_FACTORS", "2"}} << "2" << "unset";
    QTest::newRow("turned off by the user") << Environment{{"QT_ENABLE_HIGHDPI_SCALING", "0"}} << "1" << "0";
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 5's offscreen platform cannot be given a screen's DPI; Qt 6 scales by it when asked.
    QTest::newRow("turned on by the user") << Environment{{"QT_ENABLE_HIGHDPI_SCALING", "1"}} << "2" << "1";
#endif
}

// The window is scaled only when the user asks for it, as Qt 5 does, with either toolkit; the
// program's own setting does not reach the programs it starts.
void TestStartup::screenScaling()
{
    QFETCH(Environment, environment);
    QFETCH(QString, ratio);
    QFETCH(QString, variable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString screens = dir.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({ "screens": [ { "name": "wide", "x": 0, "y": 0, "width": 2560, "height": 1600,
                  "logicalDpi": 192, "logicalBaseDpi": 96, "dpr": 1 } ] })");
    file.close();

    const QStringList steps = runProgram(QStringLiteral("offscreen:configfile=") + screens, environment);
    const int shown = steps.indexOf(QStringLiteral("shown normal"));
    QVERIFY(shown >= 0);
    QCOMPARE(steps.mid(shown + 1), shownNotes(ratio, variable));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
