/*
 * Builds HTML anchors for the support mail link, whose body starts with the service code, and for
 * the web site.
 */
#include "supportlink.h"

#include "shell/siteaddresses.h"

namespace {
const char BodyStart[] = "&body=Service%20Code:%20";
const char BodyEnd[] = "%0A%0A[Please%20write%20any%20details%20below]";

QString anchor(const QString &target, const QString &text)
{
    // Filled in one pass, so a % in the target is not read as a place marker.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target, text);
}
} // namespace

QString supportMailLink(const QString &subject, const QString &serviceCode)
{
    const QString address = supportEmail();
    return anchor(QStringLiteral("mailto:") + address + QStringLiteral("?subject=") + subject
                      + QLatin1String(BodyStart) + serviceCode + QLatin1String(BodyEnd),
                  address);
}

QString websiteLink()
{
    return anchor(websiteUrl(), websiteUrl());
}
