// Draws every image of the resource bundle into one folder (resources/img/ by default
// through the "artwork" build target). The drawing is deterministic: running it again
// writes the same pictures.

#include "appicon.h"
#include "chrome.h"
#include "glyphs.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTextStream>

#include <functional>
#include <vector>

namespace {

// Pairs a file name with a deferred drawing: nothing is painted until main() calls draw, so one
// picture at a time is drawn and written.
struct Artwork
{
    // Not owned, so it must outlive the list; string literals do. The suffix also decides the file
    // format in write().
    const char *name;
    std::function<QImage()> draw;
};

// The command glyphs: white, and grey for the commands that have a picture of their own
// when disabled.
const QColor glyphColour(0xFF, 0xFF, 0xFF);
const QColor disabledGlyphColour(0x80, 0x80, 0x80);

// The list order is the order of writing. Names must stay unique, because a repeated one would
// overwrite the earlier picture in the same folder.
std::vector<Artwork> artworks()
{
    using Glyph = QImage (*)(const QColor &);
    std::vector<Artwork> list;
    const auto command = [&list](const char *name, Glyph glyph) {
        // The function pointer is captured by value because the parameter is gone by the time the
        // drawing runs; the colour is a namespace constant and needs no capture.
        list.push_back({name, [glyph] { return glyph(glyphColour); }});
    };
    const auto disabled = [&list](const char *name, Glyph glyph) {
        list.push_back({name, [glyph] { return glyph(disabledGlyphColour); }});
    };

    command("add.png", Glyphs::add);
    command("remove.png", Glyphs::remove);
    command("clear.png", Glyphs::clear);
    disabled("clear-disabled.png", Glyphs::clear);
    command("save.png", Glyphs::save);
    disabled("save-disabled.png", Glyphs::save);
    command("run.png", Glyphs::run);
    disabled("run-disabled.png", Glyphs::run);
    command("run-all.png", Glyphs::runAll);
    disabled("run-all-disabled.png", Glyphs::runAll);
    command("crop.png", Glyphs::crop);
    disabled("crop-disabled.png", Glyphs::crop);
    command("auto-crop.png", Glyphs::autoCrop);
    disabled("auto-crop-disabled.png", Glyphs::autoCrop);
    command("zoom-in.png", Glyphs::zoomIn);
    disabled("zoom-in-disabled.png", Glyphs::zoomIn);
    command("normal-view.png", Glyphs::normalView);
    disabled("normal-view-disabled.png", Glyphs::normalView);
    command("zoom-out.png", Glyphs::zoomOut);
    disabled("zoom-out-disabled.png", Glyphs::zoomOut);
    command("zoom-to-fit.png", Glyphs::zoomToFit);
    disabled("zoom-to-fit-disabled.png", Glyphs::zoomToFit);
    command("information.png", Glyphs::information);
    command("help.png", Glyphs::help);

    // Wrapped in a lambda because a default argument is not part of the function's type:
    // AppIcon::draw alone could not be called without a size.
    list.push_back({"app-icon.png", [] { return AppIcon::draw(); }});
    list.push_back({"texture.jpg", Chrome::texture});
    list.push_back({"menubar-item.png", Chrome::menuBarItem});
    // The hover face is the darker of the two: its top is 0x41 against 0x53 here.
    list.push_back({"button.png", [] { return Chrome::button(QColor(0x53, 0x53, 0x53), QColor(0x3E, 0x3E, 0x3E)); }});
    list.push_back({"button-hover.png", [] { return Chrome::button(QColor(0x41, 0x41, 0x41), QColor(0x36, 0x36, 0x36)); }});
    list.push_back({"slider-handle.png", [] { return Chrome::sliderHandle(false); }});
    list.push_back({"slider-handle-hover.png", [] { return Chrome::sliderHandle(true); }});
    list.push_back({"checkbox-indicator.png", Chrome::checkboxIndicator});
    list.push_back({"arrow-up.png", [] { return Chrome::arrow(true); }});
    list.push_back({"arrow-down.png", [] { return Chrome::arrow(false); }});
    return list;
}

// Takes the image by value so that the conversion below can replace it. The target folder must
// already exist, since the writer creates only the file.
bool write(QImage image, const QString &path, QTextStream &err)
{
    // With no format given, the writer picks it from the suffix of the path.
    QImageWriter writer(path);
    if (path.endsWith(QLatin1String(".jpg")))
        writer.setQuality(92);
    // PNGs keep their alpha channel: the pictures are converted from premultiplied.
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_ARGB32);
    if (!writer.write(image)) {
        err << "cannot write " << path << ": " << writer.errorString() << '\n';
        return false;
    }
    return true;
}

// The application picture in the desktop icon theme's sizes, laid out as the theme is.
bool writeThemeIcons(const QDir &themeFolder, QTextStream &err)
{
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        // Both %1 markers take the same number, so 48 gives "48x48/apps".
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        // Creates missing parents too and succeeds when the folder is already there, so repeated
        // runs work.
        if (!themeFolder.mkpath(folder)) {
            err << "cannot create " << themeFolder.filePath(folder) << '\n';
            return false;
        }
        if (!write(AppIcon::draw(size), themeFolder.filePath(folder + QStringLiteral("/vistamosaicer.png")), err))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Only images are painted, with paths rather than fonts: no window system is needed.
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);

    const QStringList args = QCoreApplication::arguments();
    // The program's own name counts as the first argument, so 2 means an output folder alone and 3
    // adds the theme folder. Wrong usage exits with 2, a failed write or folder with 1.
    if (args.size() != 2 && args.size() != 3) {
        err << "usage: " << args.value(0) << " <output folder> [<icon theme folder>]\n";
        return 2;
    }
    const QDir folder(args.at(1));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        err << "cannot create " << folder.path() << '\n';
        return 1;
    }

    // Stops at the first failure; pictures already written stay in the folder.
    for (const Artwork &artwork : artworks()) {
        if (!write(artwork.draw(), folder.filePath(QString::fromLatin1(artwork.name)), err))
            return 1;
    }
    // Reached only once the whole bundle is written; without the third argument the theme icons
    // are skipped and the run still succeeds.
    if (args.size() == 3 && !writeThemeIcons(QDir(args.at(2)), err))
        return 1;
    return 0;
}
