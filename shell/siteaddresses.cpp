#include "siteaddresses.h"

namespace {
constexpr int DefaultTransferTimeoutMs = 30000;

QUrl &repositoryBase()
{
    static QUrl base(QStringLiteral(TARNVALE_REPOSITORY_URL));
    return base;
}

int &transferTimeout()
{
    static int milliseconds = DefaultTransferTimeoutMs;
    return milliseconds;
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

int repositoryTransferTimeoutMs()
{
    return transferTimeout();
}

void overrideRepositoryBaseUrl(const QUrl &url)
{
    repositoryBase() = url;
}

void overrideRepositoryTransferTimeout(int milliseconds)
{
    transferTimeout() = milliseconds;
}
