<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>Bilder hinzufügen</translation>
    </message>
    <message>
        <source>Remove Selected Image</source>
        <translation>Ausgewählte Bilder entfernen</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>Ausgewählte Datei aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Liste löschen</translation>
    </message>
    <message>
        <source>Remove all files from the list</source>
        <translation>Alle Dateien aus der Liste entfernen</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Speichern &amp;unter...</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>Speichert das Bild unter einem neuen Namen</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Beendet das Programm</translation>
    </message>
    <message>
        <source>&amp;Stitch</source>
        <translation>Zusammenfügen</translation>
    </message>
    <message>
        <source>Stitch</source>
        <translation>Zusammenfügen</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Beschneiden</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>&amp;Zoom +</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Zoom +</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>&amp;Normale Ansicht</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Normale Ansicht</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>&amp;Zoom -</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Zoom -</translation>
    </message>
    <message>
        <source>&amp;Zoom to Fit</source>
        <translation>&amp;Auf Bildschirmgröße maximieren</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>Auf Bildschirmgröße maximieren</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Über</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Zeigt Informationen über das Programm an</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Öffnet die Hilfe</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Bild öffnen</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Kann die Datei %1 nicht lesen.</translation>
    </message>
    <message>
        <source>Stitching...</source>
        <translation>Zusammenfügen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cannot stitch, not enough key points.</source>
        <translation>Kann nicht zusammen gefügt werden, zu wenig Schlüsselpunkte.</translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>Das Bild wurde geändert.
Möchten Sie die Änderungen speichern?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Speicher unter</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Datei wurde gespeichert</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Kann die Datei %1 nicht schreiben.</translation>
    </message>
    <message>
        <source>Cannot stitch, the images could not be processed.</source>
        <translation>Kann nicht zusammengefügt werden, die Bilder konnten nicht verarbeitet werden.</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Automatisch beschneiden</translation>
    </message>
    <message>
        <source>Fit the crop rectangle inside the picture</source>
        <translation>Passt den Beschnittrahmen in das Bild ein</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.</source>
        <translation>Kann die Datei %1 nicht lesen: Das Foto hat %2 x %3 Pixel, mehr als die %4 Megapixel, die ein Foto haben darf.</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo is damaged or incomplete.</source>
        <translation>Kann die Datei %1 nicht lesen: Das Foto ist beschädigt oder unvollständig.</translation>
    </message>
    <message>
        <source>Cannot read file %1: %2.</source>
        <translation>Kann die Datei %1 nicht lesen: %2.</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a regular file.</source>
        <translation>Kann die Datei %1 nicht lesen: Es ist keine normale Datei.</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a photo in a format the program reads (%2).</source>
        <translation>Kann die Datei %1 nicht lesen: Es ist kein Foto in einem Format, das das Programm liest (%2).</translation>
    </message>
    <message>
        <source>Cannot read file %1: the program does not read this kind of photo (%2).</source>
        <translation>Kann die Datei %1 nicht lesen: Diese Art von Foto liest das Programm nicht (%2).</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. Try another surface, or leave out the photo that does not fit.</source>
        <translation>Kann nicht zusammengefügt werden: Das Panorama wäre %1 x %2 Pixel groß, weit mehr, als seine %3 Fotos abdecken können. Versuchen Sie eine andere Fläche oder lassen Sie das Foto weg, das nicht passt.</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is available. Try another surface or fewer photos.</source>
        <translation>Kann nicht zusammengefügt werden: Das Panorama wäre %1 x %2 Pixel groß und bräuchte %3 Speicher, verfügbar sind aber nur %4. Versuchen Sie eine andere Fläche oder weniger Fotos.</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos need %1 of memory, but only %2 is available. Try fewer photos.</source>
        <translation>Kann nicht zusammengefügt werden: Die Fotos bräuchten %1 Speicher, verfügbar sind aber nur %2. Versuchen Sie weniger Fotos.</translation>
    </message>
    <message>
        <source>Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size</source>
        <translation>Angezeigt werden %1 x %2 des Panoramas von %3 x %4; „Speichern unter“ schreibt es in voller Größe</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Speichern...</translation>
    </message>
    <message>
        <source>The name must end in one of %1.</source>
        <translation>Der Name muss auf eine dieser Endungen enden: %1.</translation>
    </message>
    <message>
        <source>There is no picture to write.</source>
        <translation>Es gibt kein Bild zum Schreiben.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Der Ordner %1 existiert nicht.</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder.</source>
        <translation>%1 ist eine Datei, kein Ordner.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Es ist keine normale Datei.</translation>
    </message>
    <message>
        <source>It is a symbolic link to %1, which does not exist.</source>
        <translation>Es ist ein symbolischer Link auf %1, aber dieses Ziel existiert nicht.</translation>
    </message>
    <message>
        <source>The name is longer than the file system allows.</source>
        <translation>Der Name ist länger, als das Dateisystem erlaubt.</translation>
    </message>
    <message>
        <source>The existing file is read-only.</source>
        <translation>Die vorhandene Datei ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>The folder %1 does not take a new file, and there is no file of that name this user may write.</source>
        <translation>Im Ordner %1 kann keine neue Datei angelegt werden, und es gibt keine Datei dieses Namens, die dieser Benutzer schreiben darf.</translation>
    </message>
    <message>
        <source>This user has no permission to write there.</source>
        <translation>Dieser Benutzer hat keine Berechtigung, dort zu schreiben.</translation>
    </message>
    <message>
        <source>The disk is read-only.</source>
        <translation>Der Datenträger ist schreibgeschützt.</translation>
    </message>
    <message>
        <source>There is no space left on the disk.</source>
        <translation>Auf dem Datenträger ist kein Platz mehr frei.</translation>
    </message>
    <message>
        <source>This user's disk quota is used up.</source>
        <translation>Das Speicherkontingent dieses Benutzers ist aufgebraucht.</translation>
    </message>
    <message>
        <source>The file would be larger than the disk or the system allows.</source>
        <translation>Die Datei wäre größer, als der Datenträger oder das System erlaubt.</translation>
    </message>
    <message>
        <source>The disk reported an error while writing (input/output error).</source>
        <translation>Der Datenträger meldete beim Schreiben einen Fehler (Ein-/Ausgabefehler).</translation>
    </message>
    <message>
        <source>The system reported: %1.</source>
        <translation>Das System meldete: %1.</translation>
    </message>
    <message>
        <source>The picture could not be encoded: %1.</source>
        <translation>Das Bild konnte nicht kodiert werden: %1.</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4 pixels a side.</source>
        <translation>Das Panorama ist %1 x %2 Pixel groß, eine %3-Datei fasst aber höchstens %4 Pixel pro Seite.</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4.</source>
        <translation>Das Panorama ist %1 x %2 Pixel groß, eine %3-Datei fasst aber höchstens %4.</translation>
    </message>
    <message>
        <source>Save it as TIFF (.tif), which holds panoramas of any size.</source>
        <translation>Speichern Sie es als TIFF (.tif), das Panoramen jeder Größe fasst.</translation>
    </message>
    <message>
        <source>%1 of %2 photos were joined; left out: %3</source>
        <translation>%1 von %2 Fotos wurden zusammengefügt; weggelassen: %3</translation>
    </message>
    <message>
        <source>Stitch All</source>
        <translation>Alle zusammenfügen</translation>
    </message>
    <message>
        <source>Stitch every panorama of the list and save each into a folder</source>
        <translation>Fügt jedes Panorama der Liste zusammen und speichert jedes in einem Ordner</translation>
    </message>
    <message>
        <source>Choose a Folder for the Panoramas</source>
        <translation>Ordner für die Panoramen wählen</translation>
    </message>
    <message>
        <source>Panoramas written: %1, in %2</source>
        <translation>Panoramen geschrieben: %1, in %2</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 pixels a side.</source>
        <translation>Kann die Datei %1 nicht lesen: Das Foto hat %2 x %3 Pixel, zu wenige zum Zusammenfügen: Ein Foto braucht mindestens %4 Pixel pro Seite.</translation>
    </message>
    <message>
        <source>Cannot stitch: too few of the photos match each other.</source>
        <translation>Zusammenfügen nicht möglich: Zu wenige der Fotos passen zueinander.</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed in the camera adjustment.</source>
        <translation>Zusammenfügen nicht möglich: Jeder Registrierungsversuch (%1) scheiterte bei der Kameraanpassung.</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed to estimate the cameras.</source>
        <translation>Zusammenfügen nicht möglich: Jeder Registrierungsversuch (%1) konnte die Kameras nicht schätzen.</translation>
    </message>
    <message>
        <source>The folder of %1 does not take a new file, so the file can only be overwritten in place: if writing fails or is interrupted, the existing file is lost.</source>
        <translation>Im Ordner von %1 kann keine neue Datei angelegt werden, daher kann die Datei nur direkt überschrieben werden: Schlägt das Schreiben fehl oder wird es unterbrochen, geht die vorhandene Datei verloren.</translation>
    </message>
    <message>
        <source>Overwrite it?</source>
        <translation>Überschreiben?</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot take them. %2</source>
        <translation>Zusammenfügen nicht möglich: Die Fotos passen nicht in den Speicher, und der temporäre Ordner %1 kann sie nicht aufnehmen. %2</translation>
    </message>
    <message>
        <source>The colour profile (%1) is larger than a %2 file carries (%3), so %4 is written without it and its colours will be shown as sRGB.</source>
        <translation>Das Farbprofil (%1) ist größer, als eine %2-Datei aufnehmen kann (%3), daher wird %4 ohne es geschrieben, und seine Farben werden als sRGB angezeigt.</translation>
    </message>
    <message>
        <source>%1
%2 x %3 pixels</source>
        <translation>%1
%2 x %3 Pixel</translation>
    </message>
    <message>
        <source>Some of the dropped files could not be added:</source>
        <translation>Einige der abgelegten Dateien konnten nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>Some of the chosen files could not be added:</source>
        <translation>Einige der gewählten Dateien konnten nicht hinzugefügt werden:</translation>
    </message>
    <message>
        <source>The folder %1 holds no photos.</source>
        <translation>Der Ordner %1 enthält keine Fotos.</translation>
    </message>
    <message>
        <source>Add photos with Add Images or drop them here</source>
        <translation>Fügen Sie Fotos mit „Bilder hinzufügen“ hinzu oder ziehen Sie sie hierher</translation>
    </message>
    <message>
        <source>A stitch is running. Stop it and close the window?</source>
        <translation>Ein Zusammenfügen läuft. Anhalten und das Fenster schließen?</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
    <message>
        <source>Reading photos (%1 of %2)</source>
        <translation>Fotos werden gelesen (%1 von %2)</translation>
    </message>
    <message>
        <source>Finding features (%1 of %2)</source>
        <translation>Merkmale werden gesucht (%1 von %2)</translation>
    </message>
    <message>
        <source>Matching</source>
        <translation>Fotos werden abgeglichen</translation>
    </message>
    <message>
        <source>Adjusting cameras</source>
        <translation>Kameras werden angepasst</translation>
    </message>
    <message>
        <source>Exposure and seams</source>
        <translation>Belichtung und Nähte</translation>
    </message>
    <message>
        <source>Composing the preview</source>
        <translation>Vorschau wird erstellt</translation>
    </message>
    <message>
        <source>Composing</source>
        <translation>Panorama wird erstellt</translation>
    </message>
    <message>
        <source>Composing band %1 of %2</source>
        <translation>Streifen %1 von %2 wird erstellt</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Wird geschrieben</translation>
    </message>
    <message>
        <source>Writing band %1 of %2</source>
        <translation>Streifen %1 von %2 wird geschrieben</translation>
    </message>
</context>
<context>
    <name>QualityDlg</name>
    <message>
        <source>Quality</source>
        <translation>Qualität</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>StitchStatus</name>
    <message>
        <source>Preview</source>
        <translation>Vorschau</translation>
    </message>
    <message>
        <source>The panorama at screen size; the full size replaces it when it is composed</source>
        <translation>Das Panorama in Bildschirmgröße; die volle Größe ersetzt es, sobald sie erstellt ist</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Stop the stitch; the panorama shown before comes back</source>
        <translation>Hält das Zusammenfügen an; das zuvor gezeigte Panorama kehrt zurück</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Wird abgebrochen...</translation>
    </message>
</context>
<context>
    <name>StitcherDlg</name>
    <message>
        <source>Stitcher Properties</source>
        <translation>Sticher Eigenschaften</translation>
    </message>
    <message>
        <source>Warp surface</source>
        <translation>Flächenverzerrung</translation>
    </message>
    <message>
        <source>Plane</source>
        <translation>Flach</translation>
    </message>
    <message>
        <source>Cylindrical</source>
        <translation>Zylindrisch</translation>
    </message>
    <message>
        <source>Spherical</source>
        <translation>Kugelförmig</translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation>Fischauge</translation>
    </message>
    <message>
        <source>Stereographic</source>
        <translation>Stereographisch</translation>
    </message>
    <message>
        <source>Flat (scans, maps, aerial)</source>
        <translation>Flache Vorlage (Scans, Karten, Luftbilder)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>SurfaceChoice</name>
    <message>
        <source>Surface</source>
        <translation>Fläche</translation>
    </message>
    <message>
        <source>Compose the same photos onto another surface, without registering them again</source>
        <translation>Fügt dieselben Fotos auf einer anderen Fläche zusammen, ohne sie erneut auszurichten</translation>
    </message>
</context>
<context>
    <name>ViewStatus</name>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 x %2 Pixel</translation>
    </message>
</context>
</TS>
