<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="nl_NL">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Bestand</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>Be&amp;werken</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Beel&amp;d</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Bestand</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Bewerken</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Beeld</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation>Afbeeldingen toevoegen</translation>
    </message>
    <message>
        <source>Add images</source>
        <translation>Afbeeldingen aan de lijst toevoegen</translation>
    </message>
    <message>
        <source>Remove Selected Image</source>
        <translation>Geselecteerde afbeelding verwijderen</translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation>Het geselecteerde bestand uit de lijst verwijderen</translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation>Lijst wissen</translation>
    </message>
    <message>
        <source>Remove all files from the list</source>
        <translation>Alle bestanden uit de lijst verwijderen</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Opslaan &amp;als...</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>De afbeelding onder een nieuwe naam opslaan</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Afsluiten</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Het programma afsluiten</translation>
    </message>
    <message>
        <source>&amp;Stitch</source>
        <translation>&amp;Samenvoegen</translation>
    </message>
    <message>
        <source>Stitch</source>
        <translation>De foto&apos;s tot een panorama samenvoegen</translation>
    </message>
    <message>
        <source>Crop</source>
        <translation>Bijsnijden</translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>&amp;Inzoomen</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Inzoomen</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>&amp;Normale weergave</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Normale weergave</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>&amp;Uitzoomen</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Uitzoomen</translation>
    </message>
    <message>
        <source>&amp;Zoom to Fit</source>
        <translation>&amp;Passend in venster</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>Passend in venster</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Over</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Informatie over het programma tonen</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>De handleiding van het programma openen</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Gereed</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Afbeeldingen</translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Afbeelding openen</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Kan bestand %1 niet lezen.</translation>
    </message>
    <message>
        <source>Stitching...</source>
        <translation>Bezig met samenvoegen...</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Cannot stitch, not enough key points.</source>
        <translation>Kan niet samenvoegen, te weinig kenmerkpunten.</translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>De afbeelding is gewijzigd.
Wilt u de wijzigingen opslaan?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nee</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Opslaan als</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Bestand opgeslagen</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Kan bestand %1 niet schrijven.</translation>
    </message>
    <message>
        <source>Cannot stitch, the images could not be processed.</source>
        <translation>Kan niet samenvoegen, de afbeeldingen konden niet worden verwerkt.</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Automatisch bijsnijden</translation>
    </message>
    <message>
        <source>Fit the crop rectangle inside the picture</source>
        <translation>Het bijsnijkader binnen de afbeelding plaatsen</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.</source>
        <translation>Kan bestand %1 niet lezen: de foto heeft %2 x %3 pixels, meer dan de %4 megapixel die een foto mag hebben.</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo is damaged or incomplete.</source>
        <translation>Kan bestand %1 niet lezen: de foto is beschadigd of onvolledig.</translation>
    </message>
    <message>
        <source>Cannot read file %1: %2.</source>
        <translation>Kan bestand %1 niet lezen: %2.</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a regular file.</source>
        <translation>Kan bestand %1 niet lezen: het is geen gewoon bestand.</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a photo in a format the program reads (%2).</source>
        <translation>Kan bestand %1 niet lezen: het is geen foto in een formaat dat het programma leest (%2).</translation>
    </message>
    <message>
        <source>Cannot read file %1: the program does not read this kind of photo (%2).</source>
        <translation>Kan bestand %1 niet lezen: het programma leest dit soort foto niet (%2).</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. Try another surface, or leave out the photo that does not fit.</source>
        <translation>Kan niet samenvoegen: het panorama zou %1 x %2 pixels worden, veel meer dan de %3 foto's kunnen bedekken. Probeer een ander projectievlak of laat de foto weg die niet past.</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is available. Try another surface or fewer photos.</source>
        <translation>Kan niet samenvoegen: het panorama zou %1 x %2 pixels worden en %3 geheugen nodig hebben, maar er is slechts %4 beschikbaar. Probeer een ander projectievlak of minder foto's.</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos need %1 of memory, but only %2 is available. Try fewer photos.</source>
        <translation>Kan niet samenvoegen: de foto's hebben %1 geheugen nodig, maar er is maar %2 beschikbaar. Probeer minder foto's.</translation>
    </message>
    <message>
        <source>Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size</source>
        <translation>%1 x %2 getoond van het panorama van %3 x %4; Opslaan als schrijft het op volle grootte</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Bezig met opslaan...</translation>
    </message>
    <message>
        <source>The name must end in one of %1.</source>
        <translation>De naam moet eindigen op een van %1.</translation>
    </message>
    <message>
        <source>There is no picture to write.</source>
        <translation>Er is geen afbeelding om te schrijven.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>De map %1 bestaat niet.</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder.</source>
        <translation>%1 is een bestand, geen map.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Het is geen gewoon bestand.</translation>
    </message>
    <message>
        <source>It is a symbolic link to %1, which does not exist.</source>
        <translation>Het is een symbolische koppeling naar %1, dat niet bestaat.</translation>
    </message>
    <message>
        <source>The name is longer than the file system allows.</source>
        <translation>De naam is langer dan het bestandssysteem toestaat.</translation>
    </message>
    <message>
        <source>The existing file is read-only.</source>
        <translation>Het bestaande bestand is alleen-lezen.</translation>
    </message>
    <message>
        <source>The folder %1 does not take a new file, and there is no file of that name this user may write.</source>
        <translation>In de map %1 kan geen nieuw bestand worden aangemaakt, en er is geen bestand met die naam dat deze gebruiker mag schrijven.</translation>
    </message>
    <message>
        <source>This user has no permission to write there.</source>
        <translation>Deze gebruiker heeft geen toestemming om daar te schrijven.</translation>
    </message>
    <message>
        <source>The disk is read-only.</source>
        <translation>De schijf is alleen-lezen.</translation>
    </message>
    <message>
        <source>There is no space left on the disk.</source>
        <translation>Er is geen ruimte meer op de schijf.</translation>
    </message>
    <message>
        <source>This user's disk quota is used up.</source>
        <translation>Het schijfquotum van deze gebruiker is op.</translation>
    </message>
    <message>
        <source>The file would be larger than the disk or the system allows.</source>
        <translation>Het bestand zou groter worden dan de schijf of het systeem toestaat.</translation>
    </message>
    <message>
        <source>The disk reported an error while writing (input/output error).</source>
        <translation>De schijf meldde een fout bij het schrijven (invoer-/uitvoerfout).</translation>
    </message>
    <message>
        <source>The system reported: %1.</source>
        <translation>Het systeem meldde: %1.</translation>
    </message>
    <message>
        <source>The picture could not be encoded: %1.</source>
        <translation>De afbeelding kon niet worden gecodeerd: %1.</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4 pixels a side.</source>
        <translation>Het panorama is %1 x %2 pixels, maar een %3-bestand bevat hoogstens %4 pixels per zijde.</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4.</source>
        <translation>Het panorama is %1 x %2 pixels, maar een %3-bestand bevat hoogstens %4.</translation>
    </message>
    <message>
        <source>Save it as TIFF (.tif), which holds panoramas of any size.</source>
        <translation>Sla het op als TIFF (.tif), dat panorama's van elke grootte bevat.</translation>
    </message>
    <message>
        <source>%1 of %2 photos were joined; left out: %3</source>
        <translation>%1 van %2 foto's zijn samengevoegd; weggelaten: %3</translation>
    </message>
    <message>
        <source>Stitch All</source>
        <translation>Alles samenvoegen</translation>
    </message>
    <message>
        <source>Stitch every panorama of the list and save each into a folder</source>
        <translation>Elk panorama van de lijst samenvoegen en elk in een map opslaan</translation>
    </message>
    <message>
        <source>Choose a Folder for the Panoramas</source>
        <translation>Kies een map voor de panorama's</translation>
    </message>
    <message>
        <source>Panoramas written: %1, in %2</source>
        <translation>Panorama's geschreven: %1, in %2</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 pixels a side.</source>
        <translation>Kan bestand %1 niet lezen: de foto heeft %2 x %3 pixels, te weinig om samen te voegen: een foto heeft minstens %4 pixels per zijde nodig.</translation>
    </message>
    <message>
        <source>Cannot stitch: too few of the photos match each other.</source>
        <translation>Kan niet samenvoegen: te weinig van de foto’s passen bij elkaar.</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed in the camera adjustment.</source>
        <translation>Kan niet samenvoegen: elke registratiepoging (%1) mislukte bij de camera-afstelling.</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed to estimate the cameras.</source>
        <translation>Kan niet samenvoegen: bij elke registratiepoging (%1) konden de camera's niet worden geschat.</translation>
    </message>
    <message>
        <source>The folder of %1 does not take a new file, so the file can only be overwritten in place: if writing fails or is interrupted, the existing file is lost.</source>
        <translation>In de map van %1 kan geen nieuw bestand worden aangemaakt, dus het bestand kan alleen ter plekke worden overschreven: als het schrijven mislukt of wordt onderbroken, gaat het bestaande bestand verloren.</translation>
    </message>
    <message>
        <source>Overwrite it?</source>
        <translation>Overschrijven?</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot take them. %2</source>
        <translation>Kan niet samenvoegen: de foto's passen niet in het geheugen en de tijdelijke map %1 kan ze niet opnemen. %2</translation>
    </message>
    <message>
        <source>The colour profile (%1) is larger than a %2 file carries (%3), so %4 is written without it and its colours will be shown as sRGB.</source>
        <translation>Het kleurprofiel (%1) is groter dan een %2-bestand kan bevatten (%3), dus %4 wordt zonder geschreven en de kleuren worden als sRGB getoond.</translation>
    </message>
    <message>
        <source>%1
%2 x %3 pixels</source>
        <translation>%1
%2 x %3 pixels</translation>
    </message>
    <message>
        <source>Some of the dropped files could not be added:</source>
        <translation>Sommige neergezette bestanden konden niet worden toegevoegd:</translation>
    </message>
    <message>
        <source>Some of the chosen files could not be added:</source>
        <translation>Sommige gekozen bestanden konden niet worden toegevoegd:</translation>
    </message>
    <message>
        <source>The folder %1 holds no photos.</source>
        <translation>De map %1 bevat geen foto's.</translation>
    </message>
    <message>
        <source>Add photos with Add Images or drop them here</source>
        <translation>Voeg foto's toe met ‘Afbeeldingen toevoegen’ of sleep ze hierheen</translation>
    </message>
    <message>
        <source>A stitch is running. Stop it and close the window?</source>
        <translation>Er wordt een panorama samengevoegd. Stoppen en het venster sluiten?</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Bezig met annuleren...</translation>
    </message>
    <message>
        <source>Reading photos (%1 of %2)</source>
        <translation>Foto&apos;s lezen (%1 van %2)</translation>
    </message>
    <message>
        <source>Finding features (%1 of %2)</source>
        <translation>Kenmerken zoeken (%1 van %2)</translation>
    </message>
    <message>
        <source>Matching</source>
        <translation>Overeenkomsten zoeken</translation>
    </message>
    <message>
        <source>Adjusting cameras</source>
        <translation>Camera&apos;s afstellen</translation>
    </message>
    <message>
        <source>Exposure and seams</source>
        <translation>Belichting en naden</translation>
    </message>
    <message>
        <source>Composing the preview</source>
        <translation>Voorbeeld samenstellen</translation>
    </message>
    <message>
        <source>Composing</source>
        <translation>Panorama samenstellen</translation>
    </message>
    <message>
        <source>Composing band %1 of %2</source>
        <translation>Strook %1 van %2 samenstellen</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Schrijven</translation>
    </message>
    <message>
        <source>Writing band %1 of %2</source>
        <translation>Strook %1 van %2 schrijven</translation>
    </message>
</context>
<context>
    <name>QualityDlg</name>
    <message>
        <source>Quality</source>
        <translation>Kwaliteit</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
</context>
<context>
    <name>StitchStatus</name>
    <message>
        <source>Preview</source>
        <translation>Voorbeeld</translation>
    </message>
    <message>
        <source>The panorama at screen size; the full size replaces it when it is composed</source>
        <translation>Het panorama op schermgrootte; het volledige formaat vervangt het zodra het is samengesteld</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
    <message>
        <source>Stop the stitch; the panorama shown before comes back</source>
        <translation>Stopt het samenvoegen; het eerder getoonde panorama komt terug</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Bezig met annuleren...</translation>
    </message>
</context>
<context>
    <name>StitcherDlg</name>
    <message>
        <source>Stitcher Properties</source>
        <translation>Eigenschappen van het samenvoegen</translation>
    </message>
    <message>
        <source>Warp surface</source>
        <translation>Projectievlak</translation>
    </message>
    <message>
        <source>Plane</source>
        <translation>Vlak</translation>
    </message>
    <message>
        <source>Cylindrical</source>
        <translation>Cilindrisch</translation>
    </message>
    <message>
        <source>Spherical</source>
        <translation>Bolvormig</translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation>Visoog</translation>
    </message>
    <message>
        <source>Stereographic</source>
        <translation>Stereografisch</translation>
    </message>
    <message>
        <source>Flat (scans, maps, aerial)</source>
        <translation>Plat onderwerp (scans, kaarten, luchtfoto&apos;s)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuleren</translation>
    </message>
</context>
<context>
    <name>SurfaceChoice</name>
    <message>
        <source>Surface</source>
        <translation>Projectievlak</translation>
    </message>
    <message>
        <source>Compose the same photos onto another surface, without registering them again</source>
        <translation>Stelt dezelfde foto&apos;s samen op een ander projectievlak, zonder ze opnieuw uit te lijnen</translation>
    </message>
</context>
<context>
    <name>ViewStatus</name>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>%1 x %2 pixels</source>
        <translation>%1 x %2 pixels</translation>
    </message>
</context>
</TS>
