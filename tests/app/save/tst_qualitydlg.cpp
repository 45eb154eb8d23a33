#include "common/modalanswerer.h"
#include "common/testsupport.h"

#include "app/save/qualitydlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTranslator>

namespace {

// Marks every text looked up in the dialog's context, so the test sees which texts pass through
// the translation and under which key.
class MarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QualityDlg") != 0)
            return QString();
        return QStringLiteral("<") + QString::fromUtf8(sourceText) + QStringLiteral(">");
    }
};

QStringList labelTexts(const QDialog &dialog)
{
    QStringList texts;
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

class TestQualityDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sliderAndLabel();
    void windowAndButtons();
    void translatedTexts();
};

void TestQualityDlg::initTestCase()
{
    initTestEnvironment();
}

void TestQualityDlg::sliderAndLabel()
{
    QWidget parent;
    QualityDlg dialog(&parent);
    QSlider *slider = dialog.slider;

    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 10);
    QCOMPARE(slider->maximum(), 100);
    QCOMPARE(slider->value(), 80);
    QCOMPARE(slider->tickInterval(), 10);
    QCOMPARE(slider->tickPosition(), QSlider::TicksBelow);
    QVERIFY(slider->hasTracking());
    QCOMPARE(slider->singleStep(), 1);
    QCOMPARE(slider->pageStep(), 10);
    QCOMPARE(labelTexts(dialog), QStringList({"Quality", "80%"}));

    // The label follows every move at once and never leaves 10..100.
    dialog.show();
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(labelTexts(dialog).last(), QStringLiteral("81%"));
    slider->setValue(5);
    QCOMPARE(labelTexts(dialog).last(), QStringLiteral("10%"));
    slider->setValue(250);
    QCOMPARE(labelTexts(dialog).last(), QStringLiteral("100%"));
}

void TestQualityDlg::windowAndButtons()
{
    QWidget parent;
    QualityDlg dialog(&parent);
    QCOMPARE(dialog.parentWidget(), &parent);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Quality"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));

    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    // Fixed at its layout's size: it cannot be resized.
    QCOMPARE(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);
    dialog.show();
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    dialog.hide();

    // OK accepts, Cancel rejects; a cancelled dialog keeps the slider where the user left it.
    for (const auto &[button, result] : {std::pair(QDialogButtonBox::Ok, int(QDialog::Accepted)),
                                         std::pair(QDialogButtonBox::Cancel, int(QDialog::Rejected))}) {
        ModalAnswerer answerer({ModalAnswerer::on<QualityDlg>([buttons, button = button](QualityDlg *shown) {
            shown->slider->setValue(33);
            buttons->button(button)->click();
        })});
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(answerer.answered(), 1);
        QCOMPARE(dialog.slider->value(), 33);
    }
}

void TestQualityDlg::translatedTexts()
{
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    QWidget parent;
    QualityDlg dialog(&parent);
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(dialog.windowTitle(), QStringLiteral("<Quality>"));
    QCOMPARE(labelTexts(dialog), QStringList({"<Quality>", "80%"})); // the value is not translated
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("<Cancel>"));
    QVERIFY(!buttons->button(QDialogButtonBox::Ok)->text().startsWith(QLatin1Char('<'))); // the toolkit's own
}

QTEST_MAIN(TestQualityDlg)
#include "tst_qualitydlg.moc"
