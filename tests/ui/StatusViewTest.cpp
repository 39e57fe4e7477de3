/*
 * Checks how the status pane places, scrolls, trims and paints the messages of a session document.
 * Each test attaches a view to its own document, adds lines through Append, and reads the outcome
 * from PlaceLines, the scroll bar or a grabbed image of the viewport. Positions are given in terms
 * of the view's own line and caption heights, so the expectations hold for whatever font is in
 * use. The document is declared before the view, and so outlives it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include "UiTestSupport.h"
#include "app/SessionDocument.h"
#include "ui/StatusView.h"

namespace {

// Adds "line from" to "line to", both ends included, then updates the views once for the whole
// batch. Tests that read the scroll bar or the placed lines depend on that final update.
void Append(CSessionDocument& document, int from, int to) {
    for (int i = from; i <= to; ++i)
        document.AddText("line " + std::to_string(i));
    document.UpdateAllViews();
}

}  // namespace

TEST(StatusView, FewLinesStartUnderTheCaptionWithoutScrolling) {
    CSessionDocument document;
    CStatusView view(document);
    view.resize(300, 200);
    view.show();
    EXPECT_TRUE(view.PlaceLines().empty());
    Append(document, 1, 3);
    const auto placed = view.PlaceLines();
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].index, 0);
    EXPECT_EQ(placed[0].top, view.CaptionHeight());
    // The third line lies two line heights below the first, so lines follow one another without a
    // gap.
    EXPECT_EQ(placed[2].top, view.CaptionHeight() + 2 * view.LineHeight());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST(StatusView, TheNewestLineStaysInViewAfterAppendsAndResizes) {
    CSessionDocument document;
    // Without a higher limit the document would keep only 25 messages, as the limit test below
    // shows, which leaves less to scroll.
    document.SetMessageLimit(100);
    CStatusView view(document);
    view.resize(300, 160);
    view.show();
    for (int height : {160, 97, 240, 61}) {
        view.resize(300, height);
        // The document grows from one round to the next: it holds 40 messages, then 80, then 100
        // in the last two rounds, where the limit cuts the oldest. The newest line must stay at
        // the bottom in both situations.
        Append(document, 1, 40);
        const auto placed = view.PlaceLines();
        ASSERT_FALSE(placed.empty()) << height;
        EXPECT_EQ(placed.back().index, int(document.Messages().size()) - 1) << height;
        // The last line ends flush with the bottom of the pane.
        EXPECT_EQ(placed.back().top + view.LineHeight(), view.viewport()->height()) << height;
        // And the line drawn first reaches under the caption: no gap is left.
        EXPECT_LE(placed.front().top, view.CaptionHeight()) << height;
    }
    // A position of 0 undoes the following of the newest line, so the first message must stand
    // directly under the caption.
    view.verticalScrollBar()->setValue(0);  // the person scrolls to the top
    EXPECT_EQ(view.PlaceLines().front().index, 0);
    EXPECT_EQ(view.PlaceLines().front().top, view.CaptionHeight());
}

TEST(StatusView, TheLimitCutsOnTheNextAppend) {
    CSessionDocument document;
    CStatusView view(document);
    Append(document, 1, 25);
    EXPECT_EQ(document.Messages().size(), 25u);
    Append(document, 26, 26);
    EXPECT_EQ(document.Messages().size(), 25u);
    EXPECT_EQ(document.Messages().front(), "line 2");
    document.SetMessageLimit(10);
    // Lowering the limit removes nothing by itself; the surplus goes with the next append. Of 27
    // lines the last ten then remain, and 27 - 10 + 1 = 18 gives the new first one.
    EXPECT_EQ(document.Messages().size(), 25u);
    Append(document, 27, 27);
    ASSERT_EQ(document.Messages().size(), 10u);
    EXPECT_EQ(document.Messages().front(), "line 18");
    EXPECT_EQ(document.Messages().back(), "line 27");
}

TEST(StatusView, HighlightMarksOnlyTheLastLine) {
    CSessionDocument document;
    CStatusView view(document);
    view.resize(300, 200);
    view.show();
    Append(document, 1, 3);
    // Takes a fresh picture on each call, so a change of state shows without an explicit repaint.
    // The argument is a position in PlaceLines, which equals the message index here because
    // nothing is scrolled away.
    const auto band = [&view](int line) {
        const QImage image = view.viewport()->grab().toImage();
        const int y = view.PlaceLines()[size_t(line)].top + view.LineHeight() / 2;
        return image.pixelColor(image.width() - 10, y);  // right of the text
    };
    const QColor base = view.palette().color(QPalette::Base);
    const QColor highlight = view.palette().color(QPalette::Highlight);
    EXPECT_EQ(band(2), base);
    document.SetHighlightLast(true);
    EXPECT_EQ(band(2), highlight);
    EXPECT_EQ(band(1), base);
    Append(document, 4, 4);
    EXPECT_EQ(band(3), highlight);
    EXPECT_EQ(band(2), base);
}

TEST(StatusView, KeysScrollByLineAndPageAndStopAtTheEnds) {
    CSessionDocument document;
    document.SetMessageLimit(100);
    CStatusView view(document);
    view.resize(300, 200);
    view.show();
    Append(document, 1, 60);
    QScrollBar* bar = view.verticalScrollBar();
    const int line = view.LineHeight();
    // A page is one line less than the room under the caption, so one line stays in sight from
    // page to page.
    const int page = view.viewport()->height() - view.CaptionHeight() - line;
    // Sixty message lines and one more line height for the caption, less what the viewport shows.
    // With a line height of 20 and a viewport of 200 this gives 1220 - 200 = 1020, and the page
    // above is 160.
    const int bottom = line * 61 - view.viewport()->height();
    ASSERT_EQ(bar->maximum(), bottom);
    ASSERT_EQ(bar->value(), bottom);
    struct Case {
        Qt::Key key;
        int expected;
    } const cases[] = {
        {Qt::Key_Up, bottom - line},
        {Qt::Key_PageUp, bottom - line - page},
        {Qt::Key_Down, bottom - page},
        {Qt::Key_PageDown, bottom},
        {Qt::Key_Down, bottom},  // already at the bottom
        {Qt::Key_Home, 0},
        {Qt::Key_Up, 0},  // already at the top
        {Qt::Key_PageDown, page},
        {Qt::Key_End, bottom},
    };
    // The cases form one sequence, each starting where the one before it ended, so their order
    // cannot be changed freely. With the numbers above the position runs 1020, 1000, 840, 860,
    // 1020, 1020, 0, 0, 160, 1020.
    for (const Case& c : cases) {
        QTest::keyClick(&view, c.key);
        EXPECT_EQ(bar->value(), c.expected) << c.key;
    }
    // The caption stays where it is and the first drawn line follows the position.
    bar->setValue(5 * line);
    // Five whole lines are scrolled away, indices 0 to 4, which makes index 5 the first one drawn.
    EXPECT_EQ(view.PlaceLines().front().index, 5);
}

TEST(StatusView, AnEmptyListPaintsOnlyTheCaptionWithItsTextCentred) {
    CSessionDocument document;
    CStatusView view(document);
    view.resize(320, 120);
    view.show();
    const QImage image = view.viewport()->grab().toImage();
    const QColor base = view.palette().color(QPalette::Base);
    const int caption = view.CaptionHeight();
    // Counts the pixels below the caption that differ from the background; each comparison adds 0
    // or 1.
    int stray = 0;
    for (int y = caption; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            stray += image.pixelColor(x, y) != base;
    EXPECT_EQ(stray, 0);

    // The caption's text: the pixels unlike the strip's fill, inside its outline.
    const QColor fill = image.pixelColor(2, caption / 2);
    EXPECT_NE(fill, base);
    // These start values form an empty range. If no text pixel is found, right stays at -1 and the
    // assertion after the loops fails, instead of a centre being worked out from nothing.
    int left = image.width(), right = -1;
    for (int y = 1; y < caption - 1; ++y)
        for (int x = 1; x < image.width() - 1; ++x)
            if (image.pixelColor(x, y) != fill) {
                left = qMin(left, x);
                right = qMax(right, x);
            }
    ASSERT_GE(right, left);
    // The midpoint of the text may be up to three pixels off, since glyphs seldom fill their
    // advance width evenly on both sides.
    EXPECT_NEAR((left + right) / 2.0, image.width() / 2.0, 3.0);
}
