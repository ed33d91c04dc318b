#include "siteaddresses.h"

namespace {
constexpr int DefaultTransferTimeoutMs = 30000;
// A repository that sends a byte now and then keeps the idle time-out from ever ending a
// request; the whole request ends after this. The largest image, 512 KiB, still arrives in it
// at 4.3 KiB/s, far below any working link; a real release list is a few KB (its 16 MiB bound
// only keeps a runaway answer out of memory).
constexpr int DefaultRequestDeadlineMs = 120000;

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

int &requestDeadline()
{
    static int milliseconds = DefaultRequestDeadlineMs;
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

int repositoryRequestDeadlineMs()
{
    return requestDeadline();
}

void overrideRepositoryBaseUrl(const QUrl &url)
{
    repositoryBase() = url;
}

void overrideRepositoryTransferTimeout(int milliseconds)
{
    transferTimeout() = milliseconds;
}

void overrideRepositoryRequestDeadline(int milliseconds)
{
    requestDeadline() = milliseconds;
}
