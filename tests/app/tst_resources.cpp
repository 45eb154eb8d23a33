#include "common/testsupport.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QtTest>

// QtTest finds the tests by their slot names: a slot ending in _data fills the table for the slot
// without that ending, which then runs once per row.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void images_data();
    void images();
    void disabledGlyphs_data();
    void disabledGlyphs();
    void styleSheetIsAsciiWithCrLf();
    void styleSheetRulesInOrder();
    void styleSheetImagesExist();

private:
    // Kept as bytes, not as text, so that the encoding test sees exactly what the bundle holds.
    // Filled by initTestCase and just read after that.
    QByteArray sheet;
};

void TestResources::initTestCase()
{
    initTestEnvironment();
    QFile file(QStringLiteral(":/style.css"));
    // Opened without QIODevice::Text, which could turn CR LF into LF and make the line end test
    // fail.
    QVERIFY(file.open(QIODevice::ReadOnly));
    sheet = file.readAll();
    QVERIFY(!sheet.isEmpty());
}

void TestResources::images_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("alpha");

    const QSize glyph(32, 32);
    // Names without ".png", because the path below adds it. These pictures share one size, 32 x
    // 32.
    for (const char *name : {"add", "remove", "clear", "clear-disabled", "save", "save-disabled", "run",
                             "run-disabled", "run-all", "run-all-disabled", "crop", "crop-disabled", "auto-crop", "auto-crop-disabled", "zoom-in", "zoom-in-disabled",
                             "normal-view", "normal-view-disabled", "zoom-out", "zoom-out-disabled",
                             "zoom-to-fit", "zoom-to-fit-disabled", "information", "help"}) {
        const QString path = QStringLiteral(":/img/%1.png").arg(QLatin1String(name));
        QTest::newRow(name) << path << glyph << QByteArray("png") << true;
    }
    // For PNG pictures with a size of their own. Here the name includes the extension, unlike in
    // the loop above.
    const auto png = [](const char *name, QSize size) {
        QTest::newRow(name) << QStringLiteral(":/img/%1").arg(QLatin1String(name)) << size << QByteArray("png") << true;
    };
    png("app-icon.png", QSize(128, 128));
    // The one row without alpha, as JPEG has no alpha channel. The reader calls the format "jpeg",
    // whatever the file's extension.
    QTest::newRow("texture.jpg") << QStringLiteral(":/img/texture.jpg") << QSize(400, 400) << QByteArray("jpeg") << false;
    png("menubar-item.png", QSize(300, 10));
    png("button.png", QSize(113, 31));
    png("button-hover.png", QSize(113, 31));
    png("slider-handle.png", QSize(18, 18));
    png("slider-handle-hover.png", QSize(18, 18));
    png("checkbox-indicator.png", QSize(16, 16));
    png("arrow-up.png", QSize(7, 7));
    png("arrow-down.png", QSize(7, 7));
}

void TestResources::images()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QFETCH(QByteArray, format);
    QFETCH(bool, alpha);

    QImageReader reader(path);
    // The format is empty when the file cannot be read, so a missing picture already fails here.
    QCOMPARE(reader.format(), format);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    // This looks at the pixel format the picture decodes to, not at whether a pixel is really
    // transparent.
    QCOMPARE(image.hasAlphaChannel(), alpha);
}

// A disabled picture is its command's glyph in grey: the same shape, only the colour differs.
void TestResources::disabledGlyphs_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"clear", "save", "run", "run-all", "crop", "auto-crop", "zoom-in", "normal-view", "zoom-out", "zoom-to-fit"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestResources::disabledGlyphs()
{
    QFETCH(QString, name);
    // Both pictures are brought to ARGB32 so that their pixels compare alike. A missing pair gives
    // two null images of equal size; the loops then do nothing and the check for more than 20
    // covered pixels fails.
    const QImage normal = QImage(QStringLiteral(":/img/%1.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
    const QImage disabled =
        QImage(QStringLiteral(":/img/%1-disabled.png").arg(name)).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(disabled.size(), normal.size());

    int covered = 0;
    for (int y = 0; y < normal.height(); ++y) {
        for (int x = 0; x < normal.width(); ++x) {
            const QRgb n = normal.pixel(x, y);
            const QRgb d = disabled.pixel(x, y);
            // Compared for faint and transparent pixels too, since equal alpha everywhere is what
            // makes the shape the same.
            QCOMPARE(qAlpha(d), qAlpha(n));
            // Below half opacity the colour is not checked: alpha 127 is skipped, 128 is tested
            // and counted.
            if (qAlpha(n) < 128)
                continue;
            ++covered;
            QVERIFY2(qRed(n) == 255 && qGreen(n) == 255 && qBlue(n) == 255, "normal glyph is not white");
            // Equal channels make it grey, and the limits are exclusive: 97 to 159 passes.
            QVERIFY2(qRed(d) == qGreen(d) && qGreen(d) == qBlue(d) && qRed(d) > 96 && qRed(d) < 160,
                     "disabled glyph is not mid grey");
        }
    }
    // Something is drawn, and the ground stays transparent.
    QVERIFY(covered > 20);
    // For a 32 x 32 glyph, half of 1024 is 512, so 21 to 511 covered pixels pass.
    QVERIFY(covered < normal.width() * normal.height() / 2);
}

void TestResources::styleSheetIsAsciiWithCrLf()
{
    for (int i = 0; i < sheet.size(); ++i) {
        // Plain char may be signed; byte 0xC3 would then be negative and pass the test for less
        // than 0x80.
        const auto c = static_cast<unsigned char>(sheet.at(i));
        // NUL is refused as well, because Startup::styleSheetFromBytes keeps just the text before
        // the first one and later rules would be lost.
        QVERIFY2(c < 0x80 && c != 0, qPrintable(QStringLiteral("byte %1 at %2").arg(c).arg(i)));
        if (c == '\n')
            QVERIFY2(i > 0 && sheet.at(i - 1) == '\r', qPrintable(QStringLiteral("bare LF at %1").arg(i)));
        if (c == '\r')
            QVERIFY2(i + 1 < sheet.size() && sheet.at(i + 1) == '\n', qPrintable(QStringLiteral("bare CR at %1").arg(i)));
    }
    // The loop accepts a last line without any line end; this does not.
    QVERIFY(sheet.endsWith("\r\n"));
}

// Later rules win over earlier ones of equal weight, so the order is part of the look.
void TestResources::styleSheetRulesInOrder()
{
    const QStringList expected = {
        "QWidget", "QMainWindow", "QDialog", "ImageViewer", "QStatusBar::item", "QMenu", "QMenu::item",
        "QMenu::item:selected:!disabled", "QMenu::item:pressed", "QMenu::item:disabled, QToolButton:disabled",
        "QMenu::separator", "QMenuBar", "QMenuBar::item", "QMenuBar::item:selected", "QLabel", "QToolBar",
        "QToolBar::left", "QToolBar::separator", "QToolButton", "QToolButton::hover", "QToolButton::checked",
        "QToolButton::pressed", "QToolTip", "QListWidget", "QScrollArea", "QScrollBar, QProgressBar",
        "QProgressBar", "QProgressBar::chunk", "QScrollBar::horizontal", "QScrollBar::vertical",
        "QScrollBar::handle", "QScrollBar::add-line, QScrollBar::sub-line",
        "QScrollBar:left-arrow, QScrollBar::right-arrow", "QScrollBar::add-page, QScrollBar::sub-page",
        "QSlider::handle", "QSlider::handle:hover", "QSlider::groove:horizontal", "QSlider::add-page:horizontal",
        "QSlider::sub-page:horizontal", "QSpinBox", "QSpinBox::up-button, QSpinBox::down-button",
        "QSpinBox::up-button, QSpinBox::down-button, QComboBox::drop-down",
        "QSpinBox::up-button:hover, QSpinBox::down-button:hover, QComboBox::drop-down:hover",
        "QSpinBox::up-button:pressed, QSpinBox::down-button:pressed, QComboBox::down-arrow:on",
        "QSpinBox::down-arrow", "QSpinBox::up-arrow",
        "QLineEdit, QComboBox, QListWidget, QListView, QCheckBox::indicator, QListView::indicator, QSpinBox", "QListWidget, QListView",
        "QCheckBox::indicator, QListView::indicator", "QCheckBox::indicator:hover, QListView::indicator:hover",
        "QCheckBox::indicator:checked, QListView::indicator:checked", "QLineEdit, QComboBox",
        "QComboBox::down-arrow", "QListView", "QListView::item",
        "QListView::item:selected, QListView::item:selected:active, QListView::item:selected:!active",
        "QListView::item:hover", "QPushButton", "QPushButton:hover", "QPushButton:pressed",
        "QMainWindow::separator", "QMainWindow::separator:hover", "QToolBar QLabel",
        "QTreeView, QHeaderView::section", "QHeaderView::section", "QComboBox"};

    QStringList selectors;
    const QRegularExpression rule(QStringLiteral("([^{}]+)\\{[^{}]*\\}"));
    auto it = rule.globalMatch(QString::fromLatin1(sheet));
    while (it.hasNext())
        selectors << it.next().captured(1).simplified();
    QCOMPARE(selectors, expected);
}

// Both ":/img/" and ":img/" name entries of the bundle; a rule whose image is missing draws nothing.
void TestResources::styleSheetImagesExist()
{
    const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
    auto it = url.globalMatch(QString::fromLatin1(sheet));
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next().captured(1);
        // Decoding the image catches a damaged file as well as a missing one.
        QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        ++count;
    }
    // Counts uses of url(), not different images, and keeps the test from passing when the pattern
    // matches nothing.
    QCOMPARE(count, 12);
}

// QImage needs no GUI application, so this runs without a display.
QTEST_GUILESS_MAIN(TestResources)
#include "tst_resources.moc"
