#pragma once

#include <QtGlobal>

class QByteArray;
class QNetworkAccessManager;
class QNetworkReply;
class QString;
class QWidget;

// Sends a GET for the path under the repository's base address, on a connection of its own:
// nothing that an earlier answer left on a kept connection can answer it. The request ends as a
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

// Whether an answer must declare its length to be taken. Without one, an answer whose
// connection closed early looks whole; the release list's reader tells a cut document by
// itself, the bytes of an image cannot.
enum class DeclaredLength { Optional, Required };

// Why a finished reply brings nothing to read, in words for the network box; empty when its
// body is the answer, also when it was aborted for its size, which the reader of its kind
// reports. The first that applies is given:
// 1. a status whose body is no answer (an error, a redirection, 204, 205, 206): the toolkit's
//    error when it gives one, else "The server answered <status> instead of ...";
// 2. a header name that is not a plain token, or a value or reason phrase with a control
//    character other than a tab, any of which hides the header after it: "The answer's head
//    could not be read.";
// 3. a content coding other than identity: "The answer came encoded as ...";
// 4. a transfer coding other than identity and one chunked framing: "The answer came in the
//    transfer coding ...";
// 5. a transfer coding other than identity beside a Content-Length: "The answer declared a
//    length beside the transfer coding ...";
// 6. a Content-Length that is not one plain decimal number: "The answer declared its length
//    as ...";
// 7. a Content-Range without a declared length: "The answer declared the range ... without a
//    length ...", or other than the whole of the declared length: "The answer declared the
//    range ..., which is not the whole ...";
// 8. no Content-Length where one is required: "The image came without a declared length ...";
// 9. any other error of the toolkit: its own words;
// 10. an abort by the transfer time-out or the deadline: "The repository did not answer in
//     time.";
// 11. other than the declared number of bytes: "The answer broke off after ..." for fewer,
//     "The answer held ... where it declared ..." for more.
// 2 to 8 read the head alone, so that they hold however the connection then ended. 2 comes
// before the others, since a head not read as written may hide or garble what they read, and 7
// after 6, since a range is read against the length.
QString repositoryFailure(const QNetworkReply *reply, DeclaredLength length);

// The box for a repository that could not be reached, with the reason.
void showNetworkWarning(QWidget *parent, const QString &reason);
