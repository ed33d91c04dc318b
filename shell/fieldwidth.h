#pragma once

class QLineEdit;
class QString;

// Gives the field a minimum width at which the text is shown whole, cursor included, in the
// field's own font and style: a layout may then no longer squeeze the field below it.
void reserveWidthFor(QLineEdit *field, const QString &widestText);
