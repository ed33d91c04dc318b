#pragma once

#include <QtGlobal>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QString;
class QWidget;

// Sends a GET for the path under the repository's base address. The request ends as a
// network error when it receives nothing for the repository's transfer time-out or has not
// finished by its deadline, and the answer is aborted as soon as its body passes maxBodyBytes:
// a repository or proxy that stalls, trickles or sends without end can neither hold the
// workflow nor fill the memory.
QNetworkReply *getFromRepository(QNetworkAccessManager *manager, const QByteArray &path,
                                 qint64 maxBodyBytes);

// Ends the reply's deadline: once its answer is being handled, it may wait behind a box.
void stopRequestDeadline(QNetworkReply *reply);

// True when the reply was aborted because its body passed its bound; it then also carries
// the toolkit's error for a cancelled request.
bool bodyTooLarge(const QNetworkReply *reply);

// Why a finished reply brings nothing to read, in words for the network box: the toolkit's
// error, a time-out, a status whose body is no answer to the request, or a body cut short of
// its declared length. Empty when the body is the answer, also when it was aborted for its
// size, which the reader of its kind reports.
QString repositoryFailure(const QNetworkReply *reply);

// The box for a repository that could not be reached, with the reason.
void showNetworkWarning(QWidget *parent, const QString &reason);
