/*
 * Checks the About box and the addresses of the guide. The first test opens the box twice through
 * its action and compares the second showing with the first, so the dialog must be one object that
 * does not change. The help test puts a recorder in place of the desktop's handler for file
 * addresses, so the Help action opens nothing and its request can be compared. The last test only
 * inspects the addresses.
 */
#include "app/aboutdlg.h"
#include "app/mainwindow.h"
#include "app/productlinks.h"
#include "common/mainwindowaccess.h"
#include "common/testsupport.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

// Stands in for the browser: records the addresses the program asks to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestAbout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void aboutBoxIsReused();
    void helpOpensTutorials();
    void linksPointAtInstalledGuide();
};

namespace {

QStringList labelTexts(QWidget *dialog)
{
    QStringList texts;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

void TestAbout::aboutBoxIsReused()
{
    MainWindow window;
    MainWindowTestAccess access(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    AboutDlg *dialog = access.aboutDlg();
    QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(dialog->layout()->sizeConstraint(), QLayout::SetFixedSize);
    QVERIFY(dialog->windowTitle().isEmpty());

    access.aboutAct()->trigger();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    // Kept for the second showing: a box that filled itself again on each opening would then have
    // more labels or another size.
    const QStringList firstTexts = labelTexts(dialog);
    const QSize firstSize = dialog->size();
    QCOMPARE(firstTexts.size(), 4);
    QVERIFY(firstTexts.contains(QStringLiteral("<b>Vistamosaicer %1</b> <br>").arg(shortProjectVersion())));
    int links = 0;
    int pictures = 0;
    for (QLabel *label : dialog->findChildren<QLabel *>()) {
        if (label->text().contains(QLatin1String("<a "))) {
            ++links;
            QVERIFY(label->openExternalLinks());
            QVERIFY(label->text().contains(QLatin1String("style=\"color: #307AD3;\"")));
        }
        if (!label->pixmap(Qt::ReturnByValue).isNull())
            ++pictures;
    }
    QCOMPARE(links, 2);
    QCOMPARE(pictures, 1);

    QPushButton *ok = dialog->findChild<QPushButton *>();
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());

    access.aboutAct()->trigger();
    QCOMPARE(access.aboutDlg(), dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(labelTexts(dialog), firstTexts);
    QCOMPARE(dialog->size(), firstSize);
    dialog->close();
}

void TestAbout::helpOpensTutorials()
{
    UrlRecorder recorder;
    // Qt calls the handler by its name, so open() has to stay a slot that takes a QUrl.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    {
        MainWindow window;
        MainWindowTestAccess(&window).helpAct()->trigger();
    }
    // The registration is global and points at a recorder on the stack, so it is undone before the
    // comparison, which returns early when it fails.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(recorder.urls, QList<QUrl>({QUrl(ProductLinks::tutorialsPage())}));
}

void TestAbout::linksPointAtInstalledGuide()
{
    // The build tree mirrors the installed layout, so the guide is found beside the program.
    for (const QString &address : {ProductLinks::tutorialsPage(), ProductLinks::homePage(), ProductLinks::supportPage()}) {
        const QUrl url(address);
        QVERIFY2(url.isLocalFile(), qPrintable(address));
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(address));
    }
    // toLocalFile() drops the fragment, so the check above proves only that the page exists; the
    // place within it is compared here.
    QCOMPARE(QUrl(ProductLinks::supportPage()).fragment(), QStringLiteral("support"));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
