#include "shell/mainwindow.h"

void MainWindow::fillErrorStringMaps()
{
    errorTitles.insert(Crc32Failed, tr("CRC32 Failed"));
    errorTexts.insert(Crc32Failed,
                      tr("The tarnvale tells me your update file is corrupt.<br>Please "
                         "re-download the update file and try again.<br>"));
    errorTitles.insert(FlashWriteFailed, tr("Flash Write Failed"));
    errorTexts.insert(FlashWriteFailed,
                      tr("The tarnvale encountered an internal error<br>Please power cycle the "
                         "tarnvale and try again.<br>"));
    errorTitles.insert(UpdateCorruptOrTooBig, tr("Update Corrupt or Too Big"));
    errorTexts.insert(UpdateCorruptOrTooBig,
                      tr("The tarnvale says this update is too big or is corrupt.<br>Please be "
                         "sure this is the correct update file, re-download, and try again.<br>"));
    errorTitles.insert(UpdateCorrupt, tr("Update Corrupt"));
    errorTexts.insert(UpdateCorrupt,
                      tr("The tarnvale says this update is corrupt.<br>Please be sure this is "
                         "the correct update file, re-download, and try again.<br>"));
    errorTitles.insert(UpdateCorruptOrIncorrectProduct, tr("Update Corrupt or Incorrect Product"));
    errorTexts.insert(UpdateCorruptOrIncorrectProduct,
                      tr("The tarnvale says this update is intended for a different product, or "
                         "is corrupt.<br>Please be sure this is the correct update file, "
                         "re-download, and try again.<br>"));
    errorTitles.insert(UpdateCorruptOrIncorrectRevision,
                       tr("Update Corrupt or Incorrect Revision"));
    errorTexts.insert(UpdateCorruptOrIncorrectRevision,
                      tr("The tarnvale says this update is intended for a different hardware "
                         "revision of tarnvale, or is corrupt.<br>Please be sure this is the "
                         "correct update file, re-download, and try again.<br>"));
}
