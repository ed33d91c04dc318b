/*
 * Tests the firmware row delegate by painting rows into a white 400×60 image and reading the
 * pixels back. The checks cover the background by selected and installed flags, the shade over the
 * lower part, the title and summary ink, the installed mark at the right and the focus frame. Each
 * row is a QListWidget item whose display data holds a FirmwareInfo; inkIn sorts the pixels of a
 * region that differ from the background into dark and light ink. initTestCase sets the
 * application font and stores the line spacings that place every checked region, so it must run
 * before the other tests. The sizeHint tests compare heights built from those spacings.
 */
#include "catalogue/firmwaredelegate.h"
#include "catalogue/firmwareinfo.h"
#include "testenvironment.h"

#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QPainter>

namespace {
// At this size the 40 % line used below lies at y = 24.
const QSize RowSize(400, 60);
const QColor White(255, 255, 255);
const QColor Selected(51, 153, 255);
const QColor Installed(180, 255, 150);

// The list the rows live in; the delegate reads nothing but the index's display data.
struct Rows
{
    // Rows are appended, so the new row's index is always count() - 1.
    QModelIndex add(const FirmwareInfo &info)
    {
        auto *row = new QListWidgetItem(&list);
        row->setData(Qt::DisplayRole, QVariant::fromValue(info));
        return list.model()->index(list.count() - 1, 0);
    }
    // The display data is a plain string, not a FirmwareInfo, so the delegate must fall back to
    // the base class.
    QModelIndex addText(const QString &text)
    {
        new QListWidgetItem(text, &list);
        return list.model()->index(list.count() - 1, 0);
    }
    QListWidget list;
};

FirmwareInfo release(quint32 revision, bool beta, bool installed, const QString &summary)
{
    FirmwareInfo info;
    info.revision = revision;
    info.beta = beta;
    info.installed = installed;
    info.summary = summary;
    return info;
}

QStyleOptionViewItem optionFor(QSize size, QStyle::State state)
{
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.state = state;
    return option;
}

QImage paintRow(const QStyledItemDelegate &delegate, const QModelIndex &index, QStyle::State state)
{
    // Filled with White so that any pixel the delegate leaves untouched reads as the unselected
    // background.
    QImage image(RowSize, QImage::Format_ARGB32);
    image.fill(White);
    QPainter painter(&image);
    delegate.paint(&painter, optionFor(RowSize, state), index);
    return image;
}

// Compares red, green and blue only; alpha is ignored, and the default tolerance of 2 absorbs
// rounding from blending.
bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QString rgb(const QColor &c)
{
    return QStringLiteral("(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// The pixels of a region that stand out from the background, as dark or as light ink.
struct Ink
{
    int dark = 0;
    int light = 0;
    int rightmost = -1;
};

// A pixel within 60 of the background on every channel is skipped; anti-aliased mid-tones count
// for neither dark nor light but still move rightmost, which stays -1 for a blank region.
Ink inkIn(const QImage &image, const QRect &region, const QColor &background)
{
    Ink ink;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (near(c, background, 60))
                continue;
            if (c.red() < 80 && c.green() < 80 && c.blue() < 80)
                ++ink.dark;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++ink.light;
            ink.rightmost = qMax(ink.rightmost, x);
        }
    }
    return ink;
}

// The shade's end colour drawn over a background.
QColor over(const QColor &background, const QColor &shade)
{
    // Example: Selected (51, 153, 255) under marked (100, 100, 100, 120) gives a ≈ 0.47 and about
    // (74, 128, 182).
    const qreal a = shade.alphaF();
    return QColor::fromRgbF(background.redF() * (1 - a) + shade.redF() * a,
                            background.greenF() * (1 - a) + shade.greenF() * a,
                            background.blueF() * (1 - a) + shade.blueF() * a);
}
} // namespace

class TestFirmwareDelegate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void paintsByState_data();
    void paintsByState();
    void betaTitleIsLonger();
    void onlyTheSelectedFlagCounts();
    void rowWithoutRecordIsTheBaseClasss();
    void leavesThePainterAsItFoundIt();
    void sizeHintFollowsTheWrappedSummary();

private:
    int titleLineSpacing = 0;
    int summaryLineSpacing = 0;
};

void TestFirmwareDelegate::initTestCase()
{
    // Set before any delegate is built; the last test shows the delegate keeps the fonts it had at
    // construction.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    titleLineSpacing
        = QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold)).lineSpacing();
    summaryLineSpacing = QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 10)).lineSpacing();
    // The title line must end above y = 24 so that title regions never reach into the shade.
    QVERIFY(titleLineSpacing + 1 < RowSize.height() * 4 / 10);
}

void TestFirmwareDelegate::paintsByState_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("bottom");
    QTest::addColumn<bool>("whiteText");

    // A translucent grey whose blend depends on the background, so each coloured row expects its
    // own bottom colour.
    const QColor marked(100, 100, 100, 120);
    QTest::newRow("selected and installed: blue, white text, darker shade, INSTALLED")
        << true << true << Selected << over(Selected, marked) << true;
    QTest::newRow("installed: green, black text, darker shade, INSTALLED")
        << false << true << Installed << over(Installed, marked) << false;
    QTest::newRow("selected: blue, white text, darker shade")
        << true << false << Selected << over(Selected, marked) << true;
    // An unselected, uninstalled row gets an opaque light grey instead of the blend.
    QTest::newRow("other: list background, black text, light grey shade")
        << false << false << White << QColor(220, 220, 220) << false;
}

void TestFirmwareDelegate::paintsByState()
{
    QFETCH(bool, selected);
    QFETCH(bool, installed);
    QFETCH(QColor, background);
    QFETCH(QColor, bottom);
    QFETCH(bool, whiteText);

    FirmwareDelegate delegate(nullptr);
    Rows rows;
    const QModelIndex index = rows.add(release(7, false, installed, QStringLiteral("Fixes.")));
    const QStyle::State state = selected ? QStyle::State_Selected : QStyle::State_None;

    const QImage image = paintRow(delegate, index, state);

    // Sampled at x = 200, away from the texts and the installed mark.
    const int middle = RowSize.width() / 2;
    QVERIFY2(near(image.pixelColor(middle, 0), background),
             qPrintable(rgb(image.pixelColor(middle, 0))));
    // Row y = 24 is the first that could be shaded, so it pins where the shade starts.
    QVERIFY2(near(image.pixelColor(middle, RowSize.height() * 4 / 10), background),
             "the upper 40 % gets no shade");
    const QColor last = image.pixelColor(middle, RowSize.height() - 1);
    QVERIFY2(near(last, bottom), qPrintable(rgb(last) + QStringLiteral(" != ") + rgb(bottom)));

    // Starts at x = 2, y = 1 to keep clear of the focus frame's row 0 and column 0, and spans the
    // left third (133 px).
    const QRect titleLine(2, 1, RowSize.width() / 3, titleLineSpacing);
    const Ink title = inkIn(image, titleLine, background);
    // Text on blue must be light with no dark pixels, and the reverse on the other backgrounds.
    QVERIFY2(whiteText ? title.light > 20 && title.dark == 0 : title.dark > 20 && title.light == 0,
             qPrintable(QStringLiteral("dark %1 light %2").arg(title.dark).arg(title.light)));
    const QRect summaryLine(2, 1 + titleLineSpacing, RowSize.width() / 3, summaryLineSpacing);
    // The summary line holds ink past its left edge even for the one-word summary.
    QVERIFY(inkIn(image, summaryLine, background).rightmost > 2);

    // The right third, x = 266 to 396; ink past x = 390 appears exactly when the row is installed.
    const QRect rightOfTitle(RowSize.width() * 2 / 3, 1, RowSize.width() / 3 - 2, titleLineSpacing);
    const Ink mark = inkIn(image, rightOfTitle, background);
    QCOMPARE(mark.rightmost > RowSize.width() - 10, installed);
    if (installed)
        QVERIFY(whiteText ? mark.light > 10 : mark.dark > 10);

    // With the focus, a dotted frame in the text's colour. The top and left edges lie where
    // the row has no shade and the texts start further in.
    const QImage focused = paintRow(delegate, index, state | QStyle::State_HasFocus);
    for (const QRect &edge :
         { QRect(0, 0, RowSize.width(), 1), QRect(0, 0, 1, RowSize.height()) }) {
        const Ink frame = inkIn(focused, edge, background);
        // 400 px for the top edge and 60 for the left; a dotted frame must ink more than a quarter
        // of either.
        const int length = qMax(edge.width(), edge.height());
        QVERIFY2(whiteText ? frame.light > length / 4 : frame.dark > length / 4,
                 qPrintable(QStringLiteral("dark %1 light %2").arg(frame.dark).arg(frame.light)));
        // Without focus the same edges hold no ink, so the frame comes only from State_HasFocus.
        const Ink none = inkIn(image, edge, background);
        QCOMPARE(none.dark + none.light, 0);
    }
    const QRect inside(1, 1, RowSize.width() - 2, RowSize.height() - 2);
    // Everything inside the one-pixel border is equal, so focus changes nothing but the frame.
    QCOMPARE(focused.copy(inside), image.copy(inside));
}

void TestFirmwareDelegate::betaTitleIsLonger()
{
    FirmwareDelegate delegate(nullptr);
    Rows rows;
    const QRect titleLine(0, 1, RowSize.width() * 2 / 3, titleLineSpacing);
    // Both rows have revision 12 and no summary, so the beta flag is the only difference in the
    // title.
    const int plain
        = inkIn(paintRow(delegate, rows.add(release(12, false, false, {})), QStyle::State_None),
                titleLine, White)
              .rightmost;
    const int beta
        = inkIn(paintRow(delegate, rows.add(release(12, true, false, {})), QStyle::State_None),
                titleLine, White)
              .rightmost;
    // The extra width must match the bold 12 pt advance of " (Beta)" to within 3 px.
    const int tag = QFontMetrics(QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold))
                        .horizontalAdvance(QStringLiteral(" (Beta)"));
    QVERIFY2(qAbs(beta - plain - tag) < 4,
             qPrintable(QStringLiteral("%1 %2").arg(plain).arg(beta)));
}

void TestFirmwareDelegate::onlyTheSelectedFlagCounts()
{
    FirmwareDelegate delegate(nullptr);
    Rows rows;
    const QModelIndex index = rows.add(release(3, true, true, QStringLiteral("Summary")));
    const QImage bare = paintRow(delegate, index, QStyle::State_Selected);
    const QImage busy = paintRow(delegate, index,
                                 QStyle::State_Selected | QStyle::State_Enabled
                                     | QStyle::State_Active | QStyle::State_MouseOver);
    // Enabled, active and hover flags on top of the selection must leave every pixel the same.
    QCOMPARE(busy, bare);
}

void TestFirmwareDelegate::rowWithoutRecordIsTheBaseClasss()
{
    FirmwareDelegate delegate(nullptr);
    QStyledItemDelegate base;
    Rows rows;
    const QModelIndex text = rows.addText(QStringLiteral("not a release"));
    QCOMPARE(paintRow(delegate, text, QStyle::State_Selected),
             paintRow(base, text, QStyle::State_Selected));
    // For a row without a record, and for an invalid index, the hint takes the option's width and
    // a fixed height of 10, whatever the option's height (here 77).
    QCOMPARE(delegate.sizeHint(optionFor(QSize(321, 77), QStyle::State_None), text),
             QSize(321, 10));
    QCOMPARE(delegate.sizeHint(optionFor(QSize(321, 77), QStyle::State_None), QModelIndex()),
             QSize(321, 10));
}

void TestFirmwareDelegate::leavesThePainterAsItFoundIt()
{
    FirmwareDelegate delegate(nullptr);
    Rows rows;
    QImage image(RowSize, QImage::Format_ARGB32);
    QPainter painter(&image);
    const QPen pen(Qt::red, 3);
    const QBrush brush(Qt::yellow);
    const QFont font(QStringLiteral("DejaVu Serif"), 17);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setFont(font);
    // Read back from the painter, so any resolution the painter applies is already in it; the
    // family is compared on its own as well.
    const QFont fontBefore = painter.font();

    delegate.paint(&painter, optionFor(RowSize, QStyle::State_Selected),
                   rows.add(release(1, true, true, QStringLiteral("Summary"))));

    QCOMPARE(painter.pen(), pen);
    QCOMPARE(painter.brush(), brush);
    QCOMPARE(painter.font(), fontBefore);
    QCOMPARE(painter.font().family(), font.family());
}

void TestFirmwareDelegate::sizeHintFollowsTheWrappedSummary()
{
    FirmwareDelegate delegate(nullptr);
    Rows rows;
    const QFont summaryFont(QStringLiteral("DejaVu Sans"), 10);
    const QString line = QStringLiteral("Faster boot and a steadier clock.");
    const int lineWidth = QFontMetrics(summaryFont).horizontalAdvance(line);
    // Returns -1 when the hint's width differs from the option's, so a wrong width fails the
    // height comparisons too.
    auto heightFor = [&](const QString &summary, int width) {
        const QSize size = delegate.sizeHint(optionFor(QSize(width, 500), QStyle::State_None),
                                             rows.add(release(1, false, false, summary)));
        if (size.width() != width)
            return -1;
        return size.height();
    };

    const int oneLine = heightFor(line, 400);
    // One summary line: title spacing, plus the summary font's height, plus 5.
    QCOMPARE(oneLine, titleLineSpacing + QFontMetrics(summaryFont).height() + 5);
    const QString threeLines = line + QLatin1Char(' ') + line + QLatin1Char(' ') + line;
    // At lineWidth + 10 each copy of the sentence fills its own line, giving two extra summary
    // line spacings.
    QCOMPARE(heightFor(threeLines, lineWidth + 10), oneLine + 2 * summaryLineSpacing);
    // Measured at the full width: a line that fits only without the painting's insets.
    QCOMPARE(heightFor(line, lineWidth + 1), oneLine);
    // Four pixels too narrow, the sentence wraps onto a second line.
    QCOMPARE(heightFor(line, lineWidth - 4), oneLine + summaryLineSpacing);

    // The fonts were fixed when the delegate was made.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    // At 20 pt a delegate that read the application font at paint time would return a taller hint.
    const int afterFontChange = heightFor(line, 400);
    // Restored before the comparison, so a failure does not leave the 20 pt font for later tests.
    QApplication::setFont(summaryFont);
    QCOMPARE(afterFontChange, oneLine);
}

TARNVALE_TEST_MAIN(TestFirmwareDelegate)
#include "tst_firmwaredelegate.moc"
