/*
 * Reads a stored yes/no value: a real bool as it is, else "true"/"1" or "false"/"0" after trimming
 * and lower-casing, else the fallback.
 */
#include "settingsvalue.h"

#include <QString>
#include <QVariant>

bool readSettingsBool(const QVariant &value, bool fallback)
{
    if (value.type() == QVariant::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}
