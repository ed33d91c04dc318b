#pragma once

#include "catalogue/firmwareinfo.h"

#include <QVector>

class QListWidget;

// Appends one row per release in the given order: the release notes as tool tip, the record
// in the display role, beta rows hidden unless betas are shown.
void appendReleaseRows(QListWidget *list, const QVector<FirmwareInfo> &releases, bool showBeta);
