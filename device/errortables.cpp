/*
 * Pairs each device error code with an untranslated title and text, and fills the window's two
 * maps from that table. QT_TRANSLATE_NOOP only marks the strings for extraction under the
 * MainWindow context. fillErrorStringMaps translates them with tr() and inserts them keyed by
 * code, so the maps hold whatever language is current when it runs.
 */
#include "shell/mainwindow.h"

#include <QtGlobal>

namespace {
// One row per error: the code, then the source strings as marked for translation.
struct ErrorEntry
{
    MainWindow::ErrorCodes code;
    // The untranslated source text. It must match the marked string exactly for tr() to find its
    // translation.
    const char *title;
    // The texts break lines with <br>, so they are markup and belong in rich-text boxes.
    const char *text;
};

// Titles and texts are translated when the maps are filled, in the window's context.
const ErrorEntry ErrorTable[] = {
    { MainWindow::Crc32Failed, QT_TRANSLATE_NOOP("MainWindow", "CRC32 Failed"),
      QT_TRANSLATE_NOOP("MainWindow",
                        "The tarnvale tells me your update file is corrupt.<br>Please "
                        "re-download the update file and try again.<br>") },
    { MainWindow::FlashWriteFailed, QT_TRANSLATE_NOOP("MainWindow", "Flash Write Failed"),
      QT_TRANSLATE_NOOP("MainWindow",
                        "The tarnvale encountered an internal error<br>Please power cycle the "
                        "tarnvale and try again.<br>") },
    { MainWindow::UpdateCorruptOrTooBig,
      QT_TRANSLATE_NOOP("MainWindow", "Update Corrupt or Too Big"),
      QT_TRANSLATE_NOOP("MainWindow",
                        "The tarnvale says this update is too big or is corrupt.<br>Please be "
                        "sure this is the correct update file, re-download, and try again.<br>") },
    { MainWindow::UpdateCorrupt, QT_TRANSLATE_NOOP("MainWindow", "Update Corrupt"),
      QT_TRANSLATE_NOOP("MainWindow",
                        "The tarnvale says this update is corrupt.<br>Please be sure this is "
                        "the correct update file, re-download, and try again.<br>") },
    { MainWindow::UpdateCorruptOrIncorrectProduct,
      QT_TRANSLATE_NOOP("MainWindow", "Update Corrupt or Incorrect Product"),
      QT_TRANSLATE_NOOP("MainWindow",
                        "The tarnvale says this update is intended for a different product, or "
                        "is corrupt.<br>Please be sure this is the correct update file, "
                        "re-download, and try again.<br>") },
    { MainWindow::UpdateCorruptOrIncorrectRevision,
      QT_TRANSLATE_NOOP("MainWindow", "Update Corrupt or Incorrect Revision"),
      QT_TRANSLATE_NOOP("MainWindow",
                        "The tarnvale says this update is intended for a different hardware "
                        "revision of tarnvale, or is corrupt.<br>Please be sure this is the "
                        "correct update file, re-download, and try again.<br>") },
};
} // namespace

void MainWindow::fillErrorStringMaps()
{
    // Each row adds one entry to each map, both under the same code.
    for (const ErrorEntry &entry : ErrorTable) {
        // tr() here runs in MainWindow's context, the same context the table's strings were marked
        // with, so the lookup finds their translations.
        errorTitles.insert(entry.code, tr(entry.title));
        errorTexts.insert(entry.code, tr(entry.text));
    }
}
