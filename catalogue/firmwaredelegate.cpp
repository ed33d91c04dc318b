/*
 * Paints list rows whose display role holds a FirmwareInfo and sizes them to fit a title line plus
 * a wrapped summary. Rows holding anything else are painted by QStyledItemDelegate and get 10
 * pixels of height. paint() fills the background by state, lays a vertical gradient over it, then
 * draws the text inside a 2-by-1 pixel inset. sizeHint() measures with the same fonts and wrap
 * flags, so that the row heights match the painted text.
 */
#include "firmwaredelegate.h"

#include "catalogue/firmwareinfo.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>

namespace {
constexpr int TitlePointSizeIncrease = 2;
constexpr int RowHeightWithoutRecord = 10;
constexpr int RowHeightPadding = 5;
constexpr int HorizontalInset = 2;
constexpr int VerticalInset = 1;
constexpr qreal ShadeStart = 0.4;
const QColor SelectedBackground(51, 153, 255);
const QColor InstalledBackground(180, 255, 150);
const QColor MarkedShade(100, 100, 100, 120);
const QColor PlainShade(220, 220, 220, 255);
const int SummaryFlags = Qt::AlignLeft | Qt::TextWordWrap;

QFont fontFromApplication(int pointSizeIncrease, int weight)
{
    const QFont application = QApplication::font();
    return QFont(application.family(), application.pointSize() + pointSizeIncrease, weight, false);
}

bool holdsRecord(const QVariant &data)
{
    // Compares the exact user type, so an invalid QVariant or any other type counts as no record.
    return data.userType() == qMetaTypeId<FirmwareInfo>();
}
} // namespace

FirmwareDelegate::FirmwareDelegate(QWidget *parent)
    : QStyledItemDelegate(parent)
    , titleFont(fontFromApplication(TitlePointSizeIncrease, QFont::Bold))
    , summaryFont(fontFromApplication(0, -1))
    , installedFont(fontFromApplication(TitlePointSizeIncrease, QFont::Light))
{
}

void FirmwareDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const QVariant data = index.data(Qt::DisplayRole);
    if (!holdsRecord(data)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // Paired with the restore at the end, so the pen, font and brush set here don't reach the next
    // row.
    painter->save();
    const FirmwareInfo info = data.value<FirmwareInfo>();
    QRect r = option.rect;
    // The colours follow the selected flag alone: a disabled or inactive list paints the same.
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Decides the shade: translucent dark grey for selected or installed rows, opaque light grey
    // otherwise.
    const bool marked = selected || info.installed;

    // Selection wins over installed: an installed row that is selected paints white on blue.
    if (selected) {
        painter->fillRect(r, SelectedBackground);
        painter->setPen(Qt::white);
    } else if (info.installed) {
        painter->fillRect(r, InstalledBackground);
        painter->setPen(Qt::black);
    } else {
        painter->setPen(Qt::black);
    }

    // Nested save, so NoPen and the gradient brush are undone before the text is drawn with the
    // pen set above.
    painter->save();
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    // The top 40% stays unshaded, and the shade deepens toward the bottom edge. For example, a
    // 50-pixel row is clear for its first 20 pixels.
    shade.setColorAt(ShadeStart, Qt::transparent);
    shade.setColorAt(1.0, marked ? MarkedShade : PlainShade);
    painter->setPen(Qt::NoPen);
    painter->setBrush(shade);
    painter->drawRect(r);
    painter->restore();

    r.adjust(HorizontalInset, VerticalInset, -HorizontalInset, -VerticalInset);

    QString title = tr("Revision %1").arg(info.revision);
    if (info.beta)
        title += QLatin1String(" (Beta)");
    painter->setFont(titleFont);
    painter->drawText(r, Qt::AlignLeft | Qt::AlignTop, title);

    // The summary starts one title line below the top of the inset area.
    const QRect summaryRect = r.adjusted(0, QFontMetrics(titleFont).lineSpacing(), 0, 0);
    painter->setFont(summaryFont);
    painter->drawText(summaryRect, SummaryFlags, info.summary);

    if (info.installed) {
        painter->setFont(installedFont);
        // Right-aligned on the same top line as the title.
        painter->drawText(r, Qt::AlignRight | Qt::AlignTop, tr("INSTALLED"));
    }

    // A keyboard user must see which row the arrow keys and Space act on, selected or not.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        // Uses the current pen colour: white on a selected row, black otherwise.
        painter->setPen(QPen(painter->pen().color(), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // Shrunk by one pixel so that the right and bottom edges of the 1-pixel outline fall
        // inside the row.
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

QSize FirmwareDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant data = index.data(Qt::DisplayRole);
    const int width = option.rect.width();
    if (!holdsRecord(data))
        return QSize(width, RowHeightWithoutRecord);

    const int titleHeight = QFontMetrics(titleFont).lineSpacing();
    // Measured at the full width, although painting insets the summary by 2 pixels a side.
    const QRect summaryBounds
        = QFontMetrics(summaryFont)
              .boundingRect(QRect(0, 0, width, option.rect.height() - titleHeight), SummaryFlags,
                            data.value<FirmwareInfo>().summary);
    // For example, a 20-pixel title line plus a 30-pixel two-line summary plus 5 pixels of padding
    // gives 55.
    return QSize(width, titleHeight + summaryBounds.height() + RowHeightPadding);
}
