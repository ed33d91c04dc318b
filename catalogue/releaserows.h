#pragma once

#include "catalogue/firmwareinfo.h"

#include <QVector>

class QListWidget;

// Appends one row per release in the given order: the release notes as tool tip, the record
// in the display role, beta rows hidden unless betas are shown.
void appendReleaseRows(QListWidget *list, const QVector<FirmwareInfo> &releases, bool showBeta);

// Whether the user has chosen a release: a selected row. A current row alone names none; the
// list makes its first row current, unselected, whenever it takes the focus other than by a
// click.
bool releaseChosen(const QListWidget *list);
