#pragma once

#include <QString>
#include <QUrl>

// The maker's addresses, fixed when the program is built.
QUrl repositoryBaseUrl();
QString supportEmail();
QString websiteUrl();

// Points the repository client elsewhere for the rest of the process; tests use it to reach
// their own server. The program itself offers no such setting.
void overrideRepositoryBaseUrl(const QUrl &url);
