/*
 * Sets the name, version and organisation Qt reports; the version is the string macro
 * TARNVALE_VERSION.
 */
#include "applicationidentity.h"

#include <QCoreApplication>
#include <QString>

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("tarnvale updater"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNVALE_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrevik"));
}
