#pragma once

#include <QtGlobal>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;

// Sends a GET for the path under the repository's base address. The request ends as a
// network error when it receives nothing for the repository's transfer time-out, and the
// answer is aborted as soon as its body passes maxBodyBytes: a repository or proxy that
// stalls or sends without end can neither hold the workflow nor fill the memory.
QNetworkReply *getFromRepository(QNetworkAccessManager *manager, const QByteArray &path,
                                 qint64 maxBodyBytes);

// True when the reply was aborted because its body passed its bound; it then also carries
// the toolkit's error for a cancelled request.
bool bodyTooLarge(const QNetworkReply *reply);
