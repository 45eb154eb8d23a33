#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/mainwindowaccess.h"
#include "common/testsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTranslator>
#include <QtTest>

namespace {

// One row of the table below. Context and source together are the key of a lookup, so the same
// source can stand in several rows: "Cancel" is listed for MainWindow, QualityDlg and StitcherDlg.
struct Text
{
    const char *context;
    // Must match the program's text character for character, with its "&", dots, line breaks and
    // place markers such as %1. "&Stitch" and "Stitch" are therefore two rows, though their German
    // wording is the same.
    const char *source;
    // UTF-8. A null pointer means that the German catalogue must have some translation, whatever
    // its wording.
    const char *german;
    // Language codes separated by spaces, such as "ru ja"; an empty string means that no catalogue
    // leaves it out. The test also fails if a language named here does have the text, so a row
    // must be updated when its catalogue gains the translation.
    const char *notIn; // languages whose catalogue leaves the text out
};

// Every interface text the program translates, with the German wording users see.
const Text texts[] = {
    {"MainWindow", "&File", "&Datei", ""},
    {"MainWindow", "&Edit", "&Bearbeiten", ""},
    {"MainWindow", "&View", "&Ansicht", ""},
    {"MainWindow", "&Help", "&Hilfe", ""},
    {"MainWindow", "File", "Datei", ""},
    {"MainWindow", "Edit", "Bearbeiten", ""},
    {"MainWindow", "View", "Ansicht", ""},
    {"MainWindow", "Help", "Hilfe", ""},
    {"MainWindow", "Add Images", "Bilder hinzufügen", "ru"},
    {"MainWindow", "Add images", "Bilder hinzufügen", "ru"},
    {"MainWindow", "Remove Selected Image", "Ausgewählte Bilder entfernen", "ru"},
    {"MainWindow", "Remove selected file from the list", "Ausgewählte Datei aus der Liste entfernen", "ru"},
    {"MainWindow", "Clear List", "Liste löschen", "ru"},
    {"MainWindow", "Remove all files from the list", "Alle Dateien aus der Liste entfernen", "ru"},
    {"MainWindow", "Save &As...", "Speichern &unter...", ""},
    {"MainWindow", "Save the image under a new name", "Speichert das Bild unter einem neuen Namen", ""},
    {"MainWindow", "E&xit", "&Beenden", ""},
    {"MainWindow", "Exit the application", "Beendet das Programm", ""},
    {"MainWindow", "&Stitch", "Zusammenfügen", "ru"},
    {"MainWindow", "Stitch", "Zusammenfügen", "ru"},
    {"MainWindow", "Crop", "Beschneiden", "ru"},
    {"MainWindow", "Auto Crop", "Automatisch beschneiden", ""},
    {"MainWindow", "Fit the crop rectangle inside the picture", "Passt den Beschnittrahmen in das Bild ein", ""},
    {"MainWindow", "&Zoom In", "&Zoom +", ""},
    {"MainWindow", "Zoom In", "Zoom +", ""},
    {"MainWindow", "&Normal View", "&Normale Ansicht", ""},
    {"MainWindow", "Normal View", "Normale Ansicht", ""},
    {"MainWindow", "&Zoom Out", "&Zoom -", ""},
    {"MainWindow", "Zoom Out", "Zoom -", ""},
    {"MainWindow", "&Zoom to Fit", "&Auf Bildschirmgröße maximieren", ""},
    {"MainWindow", "Zoom to Fit", "Auf Bildschirmgröße maximieren", ""},
    {"MainWindow", "&About", "&Über", ""},
    {"MainWindow", "Show the application's About box", nullptr, ""}, // German wording is ours
    {"MainWindow", "Show the application's Help", "Öffnet die Hilfe", ""},
    {"MainWindow", "Ready", "Fertig", ""},
    {"MainWindow", "Images", "Bilder", "ru"},
    {"MainWindow", "Open Image", "Bild öffnen", ""},
    {"MainWindow", "Cannot read file %1.", "Kann die Datei %1 nicht lesen.", ""},
    {"MainWindow", "Stitching...", "Zusammenfügen...", "ru"},
    {"MainWindow", "Cancel", "Abbrechen", ""},
    {"MainWindow", "Cannot stitch, not enough key points.", "Kann nicht zusammen gefügt werden, zu wenig Schlüsselpunkte.",
     "ru ja"},
    {"MainWindow", "The image has been modified.\nDo you want to save your changes?",
     "Das Bild wurde geändert.\nMöchten Sie die Änderungen speichern?", ""},
    {"MainWindow", "Yes", "Ja", ""},
    {"MainWindow", "No", "Nein", ""},
    {"MainWindow", "Save As", "Speicher unter", ""},
    {"MainWindow", "File saved", "Datei wurde gespeichert", ""},
    {"MainWindow", "Cannot write file %1.", "Kann die Datei %1 nicht schreiben.", ""},
    {"MainWindow", "Cannot stitch, the images could not be processed.",
     "Kann nicht zusammengefügt werden, die Bilder konnten nicht verarbeitet werden.", ""},
    {"MainWindow", "Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.",
     "Kann die Datei %1 nicht lesen: Das Foto hat %2 x %3 Pixel, mehr als die %4 Megapixel, die ein Foto haben darf.", ""},
    {"MainWindow", "Cannot read file %1: the photo is damaged or incomplete.",
     "Kann die Datei %1 nicht lesen: Das Foto ist beschädigt oder unvollständig.", ""},
    {"MainWindow", "Cannot read file %1: %2.",
     "Kann die Datei %1 nicht lesen: %2.", ""},
    {"MainWindow", "Cannot read file %1: it is not a regular file.",
     "Kann die Datei %1 nicht lesen: Es ist keine normale Datei.", ""},
    {"MainWindow", "Cannot read file %1: it is not a photo in a format the program reads (%2).",
     "Kann die Datei %1 nicht lesen: Es ist kein Foto in einem Format, das das Programm liest (%2).", ""},
    {"MainWindow", "Cannot read file %1: the program does not read this kind of photo (%2).",
     "Kann die Datei %1 nicht lesen: Diese Art von Foto liest das Programm nicht (%2).", ""},
    {"MainWindow",
     "Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. Try another surface, "
     "or leave out the photo that does not fit.",
     "Kann nicht zusammengefügt werden: Das Panorama wäre %1 x %2 Pixel groß, weit mehr, als seine %3 Fotos abdecken "
     "können. Versuchen Sie eine andere Fläche oder lassen Sie das Foto weg, das nicht passt.",
     ""},
    {"MainWindow",
     "Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is available. Try another "
     "surface or fewer photos.",
     "Kann nicht zusammengefügt werden: Das Panorama wäre %1 x %2 Pixel groß und bräuchte %3 Speicher, verfügbar sind "
     "aber nur %4. Versuchen Sie eine andere Fläche oder weniger Fotos.",
     ""},
    {"MainWindow", "The name must end in one of %1.",
     "Der Name muss auf eine dieser Endungen enden: %1.", ""},
    {"MainWindow", "There is no picture to write.",
     "Es gibt kein Bild zum Schreiben.", ""},
    {"MainWindow", "The folder %1 does not exist.",
     "Der Ordner %1 existiert nicht.", ""},
    {"MainWindow", "%1 is a file, not a folder.",
     "%1 ist eine Datei, kein Ordner.", ""},
    {"MainWindow", "It is not a regular file.",
     "Es ist keine normale Datei.", ""},
    {"MainWindow", "It is a symbolic link to %1, which does not exist.",
     "Es ist ein symbolischer Link auf %1, aber dieses Ziel existiert nicht.", ""},
    {"MainWindow", "The name is longer than the file system allows.",
     "Der Name ist länger, als das Dateisystem erlaubt.", ""},
    {"MainWindow", "The existing file is read-only.",
     "Die vorhandene Datei ist schreibgeschützt.", ""},
    {"MainWindow", "The folder %1 does not take a new file, and there is no file of that name this user may write.",
     "Im Ordner %1 kann keine neue Datei angelegt werden, und es gibt keine Datei dieses Namens, die dieser Benutzer schreiben darf.", ""},
    {"MainWindow", "This user has no permission to write there.",
     "Dieser Benutzer hat keine Berechtigung, dort zu schreiben.", ""},
    {"MainWindow", "The disk is read-only.",
     "Der Datenträger ist schreibgeschützt.", ""},
    {"MainWindow", "There is no space left on the disk.",
     "Auf dem Datenträger ist kein Platz mehr frei.", ""},
    {"MainWindow", "This user's disk quota is used up.",
     "Das Speicherkontingent dieses Benutzers ist aufgebraucht.", ""},
    {"MainWindow", "The file would be larger than the disk or the system allows.",
     "Die Datei wäre größer, als der Datenträger oder das System erlaubt.", ""},
    {"MainWindow", "The disk reported an error while writing (input/output error).",
     "Der Datenträger meldete beim Schreiben einen Fehler (Ein-/Ausgabefehler).", ""},
    {"MainWindow", "The system reported: %1.",
     "Das System meldete: %1.", ""},
    {"MainWindow", "The picture could not be encoded: %1.",
     "Das Bild konnte nicht kodiert werden: %1.", ""},
    {"MainWindow", "The panorama is %1 x %2 pixels, but a %3 file holds at most %4 pixels a side.",
     "Das Panorama ist %1 x %2 Pixel groß, eine %3-Datei fasst aber höchstens %4 Pixel pro Seite.", ""},
    {"MainWindow", "The panorama is %1 x %2 pixels, but a %3 file holds at most %4.",
     "Das Panorama ist %1 x %2 Pixel groß, eine %3-Datei fasst aber höchstens %4.", ""},
    {"MainWindow", "Save it as TIFF (.tif), which holds panoramas of any size.",
     "Speichern Sie es als TIFF (.tif), das Panoramen jeder Größe fasst.", ""},
    {"MainWindow", "%1 of %2 photos were joined; left out: %3",
     "%1 von %2 Fotos wurden zusammengefügt; weggelassen: %3", ""},
    {"MainWindow", "Stitch All", "Alle zusammenfügen", ""},
    {"MainWindow", "Stitch every panorama of the list and save each into a folder",
     "Fügt jedes Panorama der Liste zusammen und speichert jedes in einem Ordner", ""},
    {"MainWindow", "Choose a Folder for the Panoramas", "Ordner für die Panoramen wählen", ""},
    {"MainWindow", "Panoramas written: %1, in %2", "Panoramen geschrieben: %1, in %2", ""},
    {"MainWindow", "Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 pixels a side.",
     "Kann die Datei %1 nicht lesen: Das Foto hat %2 x %3 Pixel, zu wenige zum Zusammenfügen: Ein Foto braucht mindestens %4 Pixel pro Seite.", ""},
    {"MainWindow", "Cannot stitch: every registration draw (%1) failed in the camera adjustment.",
     "Zusammenfügen nicht möglich: Jeder Registrierungsversuch (%1) scheiterte bei der Kameraanpassung.", ""},
    {"MainWindow", "Cannot stitch: every registration draw (%1) failed to estimate the cameras.",
     "Zusammenfügen nicht möglich: Jeder Registrierungsversuch (%1) konnte die Kameras nicht schätzen.", ""},
    {"MainWindow", "The folder of %1 does not take a new file, so the file can only be overwritten in place: if writing fails or is interrupted, the existing file is lost.",
     "Im Ordner von %1 kann keine neue Datei angelegt werden, daher kann die Datei nur direkt überschrieben werden: Schlägt das Schreiben fehl oder wird es unterbrochen, geht die vorhandene Datei verloren.", ""},
    {"MainWindow", "Overwrite it?", "Überschreiben?", ""},
    {"MainWindow", "%1\n%2 x %3 pixels", "%1\n%2 x %3 Pixel", ""},
    {"MainWindow", "Some of the dropped files could not be added:",
     "Einige der abgelegten Dateien konnten nicht hinzugefügt werden:", ""},
    {"MainWindow", "Some of the chosen files could not be added:",
     "Einige der gewählten Dateien konnten nicht hinzugefügt werden:", ""},
    {"MainWindow", "The folder %1 holds no photos.", "Der Ordner %1 enthält keine Fotos.", ""},
    {"MainWindow", "Add photos with Add Images or drop them here",
     "Fügen Sie Fotos mit „Bilder hinzufügen“ hinzu oder ziehen Sie sie hierher", ""},
    {"ViewStatus", "%1%", "%1 %", ""},
    {"ViewStatus", "%1 x %2 pixels", "%1 x %2 Pixel", ""},
    {"QualityDlg", "Quality", "Qualität", ""},
    {"QualityDlg", "Cancel", "Abbrechen", ""},
    {"StitcherDlg", "Stitcher Properties", "Sticher Eigenschaften", "ru ja"},
    {"StitcherDlg", "Warp surface", "Flächenverzerrung", "ru ja"},
    {"StitcherDlg", "Plane", "Flach", "ru ja"},
    {"StitcherDlg", "Cylindrical", "Zylindrisch", "ru ja"},
    {"StitcherDlg", "Spherical", "Kugelförmig", "ru ja"},
    {"StitcherDlg", "Fisheye", "Fischauge", "ru ja"},
    {"StitcherDlg", "Stereographic", "Stereographisch", "ru ja"},
    {"StitcherDlg", "Flat (scans, maps, aerial)", "Flache Vorlage (Scans, Karten, Luftbilder)", ""},
    {"StitcherDlg", "Cancel", "Abbrechen", ""},
    {"MainWindow", "A stitch is running. Stop it and close the window?", "Ein Zusammenfügen läuft. Anhalten und das Fenster schließen?", ""},
    {"MainWindow", "Cancelling...", "Wird abgebrochen...", ""},
    {"MainWindow", "Reading photos (%1 of %2)", "Fotos werden gelesen (%1 von %2)", ""},
    {"MainWindow", "Finding features (%1 of %2)", "Merkmale werden gesucht (%1 von %2)", ""},
    {"MainWindow", "Matching", "Fotos werden abgeglichen", ""},
    {"MainWindow", "Adjusting cameras", "Kameras werden angepasst", ""},
    {"MainWindow", "Exposure and seams", "Belichtung und Nähte", ""},
    {"MainWindow", "Composing the preview", "Vorschau wird erstellt", ""},
    {"MainWindow", "Composing", "Panorama wird erstellt", ""},
    {"MainWindow", "Composing band %1 of %2", "Streifen %1 von %2 wird erstellt", ""},
    {"MainWindow", "Writing", "Wird geschrieben", ""},
    {"MainWindow", "Writing band %1 of %2", "Streifen %1 von %2 wird geschrieben", ""},
    {"StitchStatus", "Preview", "Vorschau", ""},
    {"StitchStatus", "The panorama at screen size; the full size replaces it when it is composed", "Das Panorama in Bildschirmgröße; die volle Größe ersetzt es, sobald sie erstellt ist", ""},
    {"StitchStatus", "Cancel", "Abbrechen", ""},
    {"StitchStatus", "Stop the stitch; the panorama shown before comes back", "Hält das Zusammenfügen an; das zuvor gezeigte Panorama kehrt zurück", ""},
    {"StitchStatus", "Cancelling...", "Wird abgebrochen...", ""},
    {"SurfaceChoice", "Surface", "Fläche", ""},
    {"SurfaceChoice", "Compose the same photos onto another surface, without registering them again", "Fügt dieselben Fotos auf einer anderen Fläche zusammen, ohne sie erneut auszurichten", ""},
};

// Returns the titles of the top-level menus in the order of the bar, with the "&" that marks the
// shortcut letter still in them. Separators are left out because they carry no title to compare.
QStringList menuTitles(QMenuBar *bar)
{
    QStringList titles;
    for (QAction *action : bar->actions()) {
        if (!action->isSeparator())
            titles << action->text();
    }
    return titles;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initTestEnvironment(); }

    void catalogueForLocale_data();
    void catalogueForLocale();
    void toolkitCatalogueForLocale_data();
    void toolkitCatalogueForLocale();
    void germanUserSees();

private:
    // The application keeps a pointer to the translator and does not own it, so the caller must
    // keep it alive for as long as German texts are wanted.
    void installGerman(QTranslator &translator);
};

// Pairs a locale, as the system would name it, with the language whose catalogue must be picked.
void TestTranslations::catalogueForLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language"); // of the catalogue chosen; empty for none

    QTest::newRow("de_DE") << "de_DE" << "de";
    // The region must not matter: Austria has to end up at vistamosaicer_de.qm, the same file as
    // de_DE.
    QTest::newRow("de_AT") << "de_AT" << "de";
    QTest::newRow("ru_RU") << "ru_RU" << "ru";
    QTest::newRow("nl_NL") << "nl_NL" << "nl";
    QTest::newRow("ja_JP") << "ja_JP" << "ja";
    // No catalogue must be found for these two, so the program's source texts, which are English,
    // stay as they are.
    QTest::newRow("en_US") << "en_US" << "";
    QTest::newRow("C") << "C" << "";
}

// Loads the catalogue for the row's locale, checks which file was chosen, then goes through the
// whole table. For every language it tests whether a text is present or absent; the wording itself
// is compared for German alone.
void TestTranslations::catalogueForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);

    // A new translator for each row, so nothing loaded for the previous locale can answer for this
    // one.
    QTranslator translator;
    // No folder is passed, unlike in the start-up tests, which name a folder of test catalogues.
    // This call therefore depends on the place loadCatalogue uses by default.
    QCOMPARE(Startup::loadCatalogue(translator, locale), !language.isEmpty());
    // The result above tells just that something was loaded; the file name shows which language it
    // was. The folder is left out of the comparison.
    if (!language.isEmpty())
        QCOMPARE(QFileInfo(translator.filePath()).fileName(), QStringLiteral("vistamosaicer_%1.qm").arg(language));

    // Runs for locales without a catalogue too; there, each lookup must come back empty.
    for (const Text &text : texts) {
        // Asked directly, a translator returns an empty string for a text it does not have. tr()
        // would fall back to the source text and hide the gap.
        const QString translated = translator.translate(text.context, text.source);
        // Names the failing text, for example "MainWindow / Ready", since QtTest itself reports
        // just the locale's row.
        const QString where = QStringLiteral("%1 / %2").arg(QLatin1String(text.context), QString::fromUtf8(text.source));
        // For "ru ja", the language "ja" gives false and "de" gives true. The list is split so
        // that whole codes are compared. An empty notIn splits into one empty entry, which matches
        // no language code.
        const bool expected = !language.isEmpty() && !QString::fromLatin1(text.notIn).split(' ').contains(language);
        // Fails in both directions: when an expected text is missing, and when a text is there
        // that should not be.
        QVERIFY2(translated.isEmpty() != expected, qPrintable(where));
        // The null check skips rows without a fixed German wording; without it they would be
        // compared with an empty string and fail.
        if (language == QLatin1String("de") && text.german)
            QVERIFY2(translated == QString::fromUtf8(text.german), qPrintable(where));
    }
}

void TestTranslations::toolkitCatalogueForLocale_data()
{
    QTest::addColumn<QString>("locale");
    // The file dialog's "Look in:": as given, any translation (*) or none (empty: no catalogue).
    QTest::addColumn<QString>("lookIn");

    QTest::newRow("de_AT") << "de_AT" << "Suchen in:";
    QTest::newRow("ru_RU") << "ru_RU" << "*";
    QTest::newRow("nl_NL") << "nl_NL" << "*";
    QTest::newRow("ja_JP") << "ja_JP" << "*";
    QTest::newRow("C") << "C" << "";
}

// The toolkit's own texts (its file dialogs, message box buttons) follow the locale as well: its
// catalogue comes from the toolkit's translations folder.
void TestTranslations::toolkitCatalogueForLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, lookIn);

    QTranslator translator;
    QCOMPARE(Startup::loadToolkitCatalogue(translator, locale), !lookIn.isEmpty());
    const QString translated = translator.translate("QFileDialog", "Look in:");
    if (lookIn == QLatin1String("*"))
        QVERIFY(!translated.isEmpty() && translated != QLatin1String("Look in:"));
    else
        QCOMPARE(translated, lookIn);
}

// Loads first and installs second, so the translator already holds the German texts when the
// application starts to ask it.
void TestTranslations::installGerman(QTranslator &translator)
{
    QVERIFY(Startup::loadCatalogue(translator, QStringLiteral("de_DE")));
    QVERIFY(QCoreApplication::installTranslator(&translator));
}

void TestTranslations::germanUserSees()
{
    QTranslator translator;
    installGerman(translator);
    auto *window = new MainWindow;
    MainWindowTestAccess access(window);

    QCOMPARE(menuTitles(window->menuBar()), QStringList({"&Datei", "&Bearbeiten", "&Ansicht", "&Hilfe"}));
    QCOMPARE(access.saveAsAct()->statusTip(), QStringLiteral("Speichert das Bild unter einem neuen Namen"));
    QCOMPARE(access.autoCropAct()->text(), QStringLiteral("Automatisch beschneiden"));
    QCOMPARE(access.autoCropAct()->statusTip(), QStringLiteral("Passt den Beschnittrahmen in das Bild ein"));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Fertig"));

    QualityDlg *quality = access.qualityDlg();
    QCOMPARE(quality->windowTitle(), QStringLiteral("Qualität"));
    auto *qualityButtons = quality->findChild<QDialogButtonBox *>();
    QCOMPARE(qualityButtons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    QCOMPARE(qualityButtons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));

    StitcherDlg *stitcher = access.stitcherDlg();
    QCOMPARE(stitcher->windowTitle(), QStringLiteral("Sticher Eigenschaften"));
    auto *combo = stitcher->findChild<QComboBox *>();
    const QStringList labels = {"Flach", "Zylindrisch", "Kugelförmig", "Fischauge", "Stereographisch",
                                "Flache Vorlage (Scans, Karten, Luftbilder)"};
    const QStringList keys = {"plane", "cylindrical", "spherical", "fisheye", "stereographic", "flat"};
    QCOMPARE(combo->count(), labels.size());
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), labels.at(i));
        QCOMPARE(combo->itemData(i).toString(), keys.at(i));
    }
    QCOMPARE(stitcher->warpSurface(), QStringLiteral("spherical"));

    // The About box reads the same in every language.
    QStringList aboutTexts;
    for (QLabel *label : access.aboutDlg()->findChildren<QLabel *>())
        aboutTexts << label->text();
    QVERIFY(aboutTexts.contains(QStringLiteral("<b>Vistamosaicer %1</b> <br>").arg(shortProjectVersion())));
    QCOMPARE(access.aboutDlg()->findChild<QPushButton *>()->text(), QStringLiteral("OK"));

    delete window;
    QCoreApplication::removeTranslator(&translator);
}

// Widgets are created here, so the test needs a full QApplication, unlike the resource tests.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
