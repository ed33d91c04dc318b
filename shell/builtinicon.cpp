#include "builtinicon.h"

#include <QIcon>
#include <QImageReader>
#include <QPixmap>

namespace {
const char PngFormat[] = "png";
} // namespace

QIcon builtInIcon(const QString &path)
{
    // The toolkit's own PNG reader alone: a reader left to guess, as QIcon::addFile is, first
    // loads every image-format plugin installed to ask each whether it reads the file, which
    // costs the start-up milliseconds and memory for plugins that are never used.
    QImageReader reader(path, PngFormat);
    reader.setAutoDetectImageFormat(false);
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(reader.read()), QIcon::Normal, QIcon::Off);
    return icon;
}
