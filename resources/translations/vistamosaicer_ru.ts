<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Правка</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Вид</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Правка</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Справка</translation>
    </message>
    <message>
        <source>Add Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Selected Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove selected file from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove all files from the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Сохранить &amp;как...</translation>
    </message>
    <message>
        <source>Save the image under a new name</source>
        <translation>Сохранить изображение под новым именем</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>В&amp;ыход</translation>
    </message>
    <message>
        <source>Exit the application</source>
        <translation>Завершить работу программы</translation>
    </message>
    <message>
        <source>&amp;Stitch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stitch</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Crop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Zoom In</source>
        <translation>&amp;Увеличить</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Увеличить</translation>
    </message>
    <message>
        <source>&amp;Normal View</source>
        <translation>&amp;Обычный размер</translation>
    </message>
    <message>
        <source>Normal View</source>
        <translation>Обычный размер</translation>
    </message>
    <message>
        <source>&amp;Zoom Out</source>
        <translation>У&amp;меньшить</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Уменьшить</translation>
    </message>
    <message>
        <source>&amp;Zoom to Fit</source>
        <translation>&amp;По размеру окна</translation>
    </message>
    <message>
        <source>Zoom to Fit</source>
        <translation>По размеру окна</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;О программе</translation>
    </message>
    <message>
        <source>Show the application&apos;s About box</source>
        <translation>Показать сведения о программе</translation>
    </message>
    <message>
        <source>Show the application&apos;s Help</source>
        <translation>Открыть справку по программе</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Готово</translation>
    </message>
    <message>
        <source>Images</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open Image</source>
        <translation>Открыть изображение</translation>
    </message>
    <message>
        <source>Cannot read file %1.</source>
        <translation>Не удаётся прочитать файл %1.</translation>
    </message>
    <message>
        <source>Stitching...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Cannot stitch, not enough key points.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image has been modified.
Do you want to save your changes?</source>
        <translation>Изображение было изменено.
Сохранить изменения?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Сохранить как</translation>
    </message>
    <message>
        <source>File saved</source>
        <translation>Файл сохранён</translation>
    </message>
    <message>
        <source>Cannot write file %1.</source>
        <translation>Не удаётся записать файл %1.</translation>
    </message>
    <message>
        <source>Cannot stitch, the images could not be processed.</source>
        <translation>Не удаётся склеить: изображения не удалось обработать.</translation>
    </message>
    <message>
        <source>Auto Crop</source>
        <translation>Автообрезка</translation>
    </message>
    <message>
        <source>Fit the crop rectangle inside the picture</source>
        <translation>Вписать рамку обрезки в изображение</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, more than the %4 megapixels a photo may have.</source>
        <translation>Не удаётся прочитать файл %1: фотография размером %2 x %3 пикселей больше допустимых %4 мегапикселей.</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo is damaged or incomplete.</source>
        <translation>Не удаётся прочитать файл %1: фотография повреждена или неполна.</translation>
    </message>
    <message>
        <source>Cannot read file %1: %2.</source>
        <translation>Не удаётся прочитать файл %1: %2.</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a regular file.</source>
        <translation>Не удаётся прочитать файл %1: это не обычный файл.</translation>
    </message>
    <message>
        <source>Cannot read file %1: it is not a photo in a format the program reads (%2).</source>
        <translation>Не удаётся прочитать файл %1: это не фотография в формате, который читает программа (%2).</translation>
    </message>
    <message>
        <source>Cannot read file %1: the program does not read this kind of photo (%2).</source>
        <translation>Не удаётся прочитать файл %1: программа не читает фотографии такого вида (%2).</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels, far more than its %3 photos can cover. Try another surface, or leave out the photo that does not fit.</source>
        <translation>Не удаётся склеить: панорама была бы размером %1 x %2 пикселей — намного больше, чем могут покрыть её фотографии (%3). Попробуйте другую поверхность или уберите фотографию, которая не подходит.</translation>
    </message>
    <message>
        <source>Cannot stitch: the panorama would be %1 x %2 pixels and needs %3 of memory, but only %4 is available. Try another surface or fewer photos.</source>
        <translation>Не удаётся склеить: панорама была бы размером %1 x %2 пикселей и потребовала бы %3 памяти, но доступно только %4. Попробуйте другую поверхность или меньше фотографий.</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos need %1 of memory, but only %2 is available. Try fewer photos.</source>
        <translation>Невозможно склеить: фотографиям нужно %1 памяти, но доступно только %2. Попробуйте меньше фотографий.</translation>
    </message>
    <message>
        <source>Showing %1 x %2 of the %3 x %4 panorama; Save As writes it at full size</source>
        <translation>Показано %1 x %2 из панорамы %3 x %4; «Сохранить как» запишет её в полном размере</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Сохранение...</translation>
    </message>
    <message>
        <source>The name must end in one of %1.</source>
        <translation>Имя должно оканчиваться на одно из: %1.</translation>
    </message>
    <message>
        <source>There is no picture to write.</source>
        <translation>Нет изображения для записи.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Папка %1 не существует.</translation>
    </message>
    <message>
        <source>%1 is a file, not a folder.</source>
        <translation>%1 — это файл, а не папка.</translation>
    </message>
    <message>
        <source>It is not a regular file.</source>
        <translation>Это не обычный файл.</translation>
    </message>
    <message>
        <source>It is a symbolic link to %1, which does not exist.</source>
        <translation>Это символическая ссылка на несуществующий объект %1.</translation>
    </message>
    <message>
        <source>The name is longer than the file system allows.</source>
        <translation>Имя длиннее, чем допускает файловая система.</translation>
    </message>
    <message>
        <source>The existing file is read-only.</source>
        <translation>Существующий файл доступен только для чтения.</translation>
    </message>
    <message>
        <source>The folder %1 does not take a new file, and there is no file of that name this user may write.</source>
        <translation>В папке %1 нельзя создать новый файл, и нет файла с таким именем, который этот пользователь может записать.</translation>
    </message>
    <message>
        <source>This user has no permission to write there.</source>
        <translation>У этого пользователя нет прав на запись в это место.</translation>
    </message>
    <message>
        <source>The disk is read-only.</source>
        <translation>Диск доступен только для чтения.</translation>
    </message>
    <message>
        <source>There is no space left on the disk.</source>
        <translation>На диске не осталось свободного места.</translation>
    </message>
    <message>
        <source>This user's disk quota is used up.</source>
        <translation>Дисковая квота этого пользователя исчерпана.</translation>
    </message>
    <message>
        <source>The file would be larger than the disk or the system allows.</source>
        <translation>Файл был бы больше, чем допускает диск или система.</translation>
    </message>
    <message>
        <source>The disk reported an error while writing (input/output error).</source>
        <translation>Диск сообщил об ошибке при записи (ошибка ввода-вывода).</translation>
    </message>
    <message>
        <source>The system reported: %1.</source>
        <translation>Система сообщила: %1.</translation>
    </message>
    <message>
        <source>The picture could not be encoded: %1.</source>
        <translation>Не удалось закодировать изображение: %1.</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4 pixels a side.</source>
        <translation>Панорама имеет размер %1 x %2 пикселей, но файл %3 вмещает не более %4 пикселей по каждой стороне.</translation>
    </message>
    <message>
        <source>The panorama is %1 x %2 pixels, but a %3 file holds at most %4.</source>
        <translation>Панорама имеет размер %1 x %2 пикселей, но файл %3 вмещает не более %4.</translation>
    </message>
    <message>
        <source>Save it as TIFF (.tif), which holds panoramas of any size.</source>
        <translation>Сохраните её в формате TIFF (.tif), который вмещает панорамы любого размера.</translation>
    </message>
    <message>
        <source>%1 of %2 photos were joined; left out: %3</source>
        <translation>Склеено фотографий: %1 из %2; не вошли: %3</translation>
    </message>
    <message>
        <source>Stitch All</source>
        <translation>Склеить все</translation>
    </message>
    <message>
        <source>Stitch every panorama of the list and save each into a folder</source>
        <translation>Склеить все панорамы списка и сохранить каждую в папку</translation>
    </message>
    <message>
        <source>Choose a Folder for the Panoramas</source>
        <translation>Выберите папку для панорам</translation>
    </message>
    <message>
        <source>Panoramas written: %1, in %2</source>
        <translation>Записано панорам: %1, в папку %2</translation>
    </message>
    <message>
        <source>Cannot read file %1: the photo has %2 x %3 pixels, too few to stitch: a photo needs at least %4 pixels a side.</source>
        <translation>Не удаётся прочитать файл %1: фотография размером %2 x %3 пикселей слишком мала для склейки: нужно не меньше %4 пикселей по каждой стороне.</translation>
    </message>
    <message>
        <source>Cannot stitch: too few of the photos match each other.</source>
        <translation>Не удаётся склеить: слишком мало фотографий совпадают друг с другом.</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed in the camera adjustment.</source>
        <translation>Не удаётся склеить: каждая попытка регистрации (%1) завершилась ошибкой при уточнении параметров камер.</translation>
    </message>
    <message>
        <source>Cannot stitch: every registration draw (%1) failed to estimate the cameras.</source>
        <translation>Не удаётся склеить: ни в одной попытке регистрации (%1) не удалось оценить параметры камер.</translation>
    </message>
    <message>
        <source>The folder of %1 does not take a new file, so the file can only be overwritten in place: if writing fails or is interrupted, the existing file is lost.</source>
        <translation>В папке файла %1 нельзя создать новый файл, поэтому файл можно только перезаписать на месте: если запись не удастся или прервётся, существующий файл будет потерян.</translation>
    </message>
    <message>
        <source>Overwrite it?</source>
        <translation>Перезаписать?</translation>
    </message>
    <message>
        <source>Cannot stitch: the photos do not fit in memory, and the temporary folder %1 cannot take them. %2</source>
        <translation>Невозможно сшить: фотографии не помещаются в памяти, а временная папка %1 не может их принять. %2</translation>
    </message>
    <message>
        <source>The colour profile (%1) is larger than a %2 file carries (%3), so %4 is written without it and its colours will be shown as sRGB.</source>
        <translation>Цветовой профиль (%1) больше, чем может вместить файл %2 (%3), поэтому %4 записывается без него, и его цвета будут показаны как sRGB.</translation>
    </message>
    <message>
        <source>%1
%2 x %3 pixels</source>
        <translation>%1
%2 x %3 пикс.</translation>
    </message>
    <message>
        <source>Some of the dropped files could not be added:</source>
        <translation>Некоторые из перетащенных файлов не удалось добавить:</translation>
    </message>
    <message>
        <source>Some of the chosen files could not be added:</source>
        <translation>Некоторые из выбранных файлов не удалось добавить:</translation>
    </message>
    <message>
        <source>The folder %1 holds no photos.</source>
        <translation>В папке %1 нет фотографий.</translation>
    </message>
    <message>
        <source>Add photos with Add Images or drop them here</source>
        <translation>Добавьте фотографии командой «Add Images» или перетащите их сюда</translation>
    </message>
    <message>
        <source>A stitch is running. Stop it and close the window?</source>
        <translation>Идёт склейка. Остановить её и закрыть окно?</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Отмена...</translation>
    </message>
    <message>
        <source>Reading photos (%1 of %2)</source>
        <translation>Чтение фотографий (%1 из %2)</translation>
    </message>
    <message>
        <source>Finding features (%1 of %2)</source>
        <translation>Поиск особых точек (%1 из %2)</translation>
    </message>
    <message>
        <source>Matching</source>
        <translation>Сопоставление</translation>
    </message>
    <message>
        <source>Adjusting cameras</source>
        <translation>Уточнение камер</translation>
    </message>
    <message>
        <source>Exposure and seams</source>
        <translation>Экспозиция и швы</translation>
    </message>
    <message>
        <source>Composing the preview</source>
        <translation>Построение предпросмотра</translation>
    </message>
    <message>
        <source>Composing</source>
        <translation>Построение панорамы</translation>
    </message>
    <message>
        <source>Composing band %1 of %2</source>
        <translation>Построение полосы %1 из %2</translation>
    </message>
    <message>
        <source>Writing</source>
        <translation>Запись</translation>
    </message>
    <message>
        <source>Writing band %1 of %2</source>
        <translation>Запись полосы %1 из %2</translation>
    </message>
</context>
<context>
    <name>QualityDlg</name>
    <message>
        <source>Quality</source>
        <translation>Качество</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>StitchStatus</name>
    <message>
        <source>Preview</source>
        <translation>Предпросмотр</translation>
    </message>
    <message>
        <source>The panorama at screen size; the full size replaces it when it is composed</source>
        <translation>Панорама в размере экрана; полный размер заменит её, когда будет построен</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Stop the stitch; the panorama shown before comes back</source>
        <translation>Остановить склейку; вернётся панорама, показанная раньше</translation>
    </message>
    <message>
        <source>Cancelling...</source>
        <translation>Отмена...</translation>
    </message>
</context>
<context>
    <name>StitcherDlg</name>
    <message>
        <source>Stitcher Properties</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warp surface</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cylindrical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Spherical</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fisheye</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stereographic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flat (scans, maps, aerial)</source>
        <translation>Плоский объект (сканы, карты, аэросъёмка)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>SurfaceChoice</name>
    <message>
        <source>Surface</source>
        <translation>Поверхность</translation>
    </message>
    <message>
        <source>Compose the same photos onto another surface, without registering them again</source>
        <translation>Построить те же фотографии на другой поверхности без повторного совмещения</translation>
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
        <translation>%1 x %2 пикс.</translation>
    </message>
</context>
</TS>
