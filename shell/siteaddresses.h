#pragma once

#include <QString>
#include <QUrl>

// The maker's addresses, fixed when the program is built.
QUrl repositoryBaseUrl();
QString supportEmail();
QString websiteUrl();

// How long a request to the repository may go without receiving a byte, and how long it may
// take in all, before it ends as a network error.
int repositoryTransferTimeoutMs();
int repositoryRequestDeadlineMs();

// Point the repository client elsewhere, or let it give up sooner, for the rest of the
// process; tests use them to reach their own server without waiting the full time-out. The
// program itself offers no such settings.
void overrideRepositoryBaseUrl(const QUrl &url);
void overrideRepositoryTransferTimeout(int milliseconds);
void overrideRepositoryRequestDeadline(int milliseconds);
