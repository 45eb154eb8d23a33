// The Stitcher Properties dialog: its surfaces and keys, its default, and the kept choice.
#include "app/stitch/stitcherdlg.h"

#include "common/modalanswerer.h"
#include "common/testsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

class TestStitcherDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void construction()
    {
        QWidget parent;
        StitcherDlg dialog(&parent);

        QCOMPARE(dialog.parentWidget(), &parent);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Stitcher Properties"));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.layout()->sizeConstraint(), QLayout::SetFixedSize);

        auto *combo = dialog.findChild<QComboBox *>();
        QVERIFY(combo);
        const QStringList labels{"Plane", "Cylindrical", "Spherical", "Fisheye", "Stereographic",
                                 "Flat (scans, maps, aerial)"};
        const QStringList keys{"plane", "cylindrical", "spherical", "fisheye", "stereographic", "flat"};
        QCOMPARE(combo->count(), labels.size());
        for (int i = 0; i < combo->count(); ++i) {
            QCOMPARE(combo->itemText(i), labels[i]);
            QCOMPARE(combo->itemData(i).userType(), int(QMetaType::QString));
            QCOMPARE(combo->itemData(i).toString(), keys[i]);
            QVERIFY(combo->itemIcon(i).isNull());
        }
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(dialog.warpSurface(), QStringLiteral("spherical"));

        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QCOMPARE(buttons->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    }

    // The choice lives in the dialog: kept after OK and after Cancel alike.
    void choiceIsKept_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("rejected") << false;
    }

    void choiceIsKept()
    {
        QFETCH(bool, accept);

        StitcherDlg dialog(nullptr);
        auto *combo = dialog.findChild<QComboBox *>();
        ModalAnswerer answerer({
            ModalAnswerer::on<StitcherDlg>([&](StitcherDlg *shown) {
                combo->setCurrentIndex(3);
                auto *buttons = shown->findChild<QDialogButtonBox *>();
                buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            }),
            ModalAnswerer::on<StitcherDlg>([](StitcherDlg *shown) { QTest::keyClick(shown, Qt::Key_Escape); }),
        });
        QCOMPARE(dialog.exec(), accept ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.warpSurface(), QStringLiteral("fisheye"));

        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(answerer.answered(), 2);
        QCOMPARE(dialog.warpSurface(), QStringLiteral("fisheye"));
    }
};

QTEST_MAIN(TestStitcherDlg)
#include "tst_stitcherdlg.moc"
