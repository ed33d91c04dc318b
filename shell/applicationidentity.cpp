#include "applicationidentity.h"

#include <QCoreApplication>
#include <QString>

void applyApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("tarnvale updater"));
    QCoreApplication::setApplicationVersion(QStringLiteral("r71"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ombrevik"));
}
