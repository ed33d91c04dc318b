#pragma once

class QString;
class QWidget;

// A modal warning with the Ok button alone. The text is always shown as plain text: it
// carries error strings from the network and the XML reader, which must not turn into markup.
void showPlainWarning(QWidget *parent, const QString &title, const QString &text);
