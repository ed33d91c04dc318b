#include "fieldwidth.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// The space that a line edit keeps between its frame and its text on each side.
constexpr int LineEditInnerMargin = 2;
} // namespace

void reserveWidthFor(QLineEdit *field, const QString &widestText)
{
    QStyle *style = field->style();
    const QMargins text = field->textMargins();
    const QMargins contents = field->contentsMargins();
    // The field scrolls its text once the cursor after the last character would not fit.
    const int cursor = style->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, field);
    const int width = field->fontMetrics().horizontalAdvance(widestText) + cursor
        + 2 * LineEditInnerMargin + text.left() + text.right() + contents.left() + contents.right();

    QStyleOptionFrame frame;
    frame.initFrom(field);
    frame.lineWidth
        = field->hasFrame() ? style->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, field) : 0;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    const QSize framed = style->sizeFromContents(QStyle::CT_LineEdit, &frame,
                                                 QSize(width, field->sizeHint().height()), field);
    field->setMinimumWidth(framed.width());
}
