#include "siteaddresses.h"

namespace {
QUrl &repositoryBase()
{
    static QUrl base(QStringLiteral(TARNVALE_REPOSITORY_URL));
    return base;
}
} // namespace

QUrl repositoryBaseUrl()
{
    return repositoryBase();
}

QString supportEmail()
{
    return QStringLiteral(TARNVALE_SUPPORT_EMAIL);
}

QString websiteUrl()
{
    return QStringLiteral(TARNVALE_WEBSITE_URL);
}

void overrideRepositoryBaseUrl(const QUrl &url)
{
    repositoryBase() = url;
}
