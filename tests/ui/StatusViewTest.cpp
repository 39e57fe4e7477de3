#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>

#include "UiTestSupport.h"
#include "app/RellWinDoc.h"
#include "ui/StatusView.h"

namespace {

void Append(CRellWinDoc& document, int from, int to) {
    for (int i = from; i <= to; ++i)
        document.AddText("line " + std::to_string(i));
    document.UpdateAllViews();
}

}  // namespace

TEST(StatusView, FewLinesStartUnderTheCaptionWithoutScrolling) {
    CRellWinDoc document;
    CStatusView view(document);
    view.resize(300, 200);
    view.show();
    EXPECT_TRUE(view.PlaceLines().empty());
    Append(document, 1, 3);
    const auto placed = view.PlaceLines();
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0].index, 0);
    EXPECT_EQ(placed[0].top, view.CaptionHeight());
    EXPECT_EQ(placed[2].top, view.CaptionHeight() + 2 * view.LineHeight());
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);
}

TEST(StatusView, TheNewestLineStaysInViewAfterAppendsAndResizes) {
    CRellWinDoc document;
    document.SetMessageLimit(100);
    CStatusView view(document);
    view.resize(300, 160);
    view.show();
    for (int height : {160, 97, 240, 61}) {
        view.resize(300, height);
        Append(document, 1, 40);
        const auto placed = view.PlaceLines();
        ASSERT_FALSE(placed.empty()) << height;
        EXPECT_EQ(placed.back().index, int(document.Messages().size()) - 1) << height;
        // The last line ends flush with the bottom of the pane.
        EXPECT_EQ(placed.back().top + view.LineHeight(), view.viewport()->height()) << height;
        // And the line drawn first reaches under the caption: no gap is left.
        EXPECT_LE(placed.front().top, view.CaptionHeight()) << height;
    }
    view.verticalScrollBar()->setValue(0);  // the person scrolls to the top
    EXPECT_EQ(view.PlaceLines().front().index, 0);
    EXPECT_EQ(view.PlaceLines().front().top, view.CaptionHeight());
}

TEST(StatusView, TheLimitCutsOnTheNextAppend) {
    CRellWinDoc document;
    CStatusView view(document);
    Append(document, 1, 25);
    EXPECT_EQ(document.Messages().size(), 25u);
    Append(document, 26, 26);
    EXPECT_EQ(document.Messages().size(), 25u);
    EXPECT_EQ(document.Messages().front(), "line 2");
    document.SetMessageLimit(10);
    EXPECT_EQ(document.Messages().size(), 25u);
    Append(document, 27, 27);
    ASSERT_EQ(document.Messages().size(), 10u);
    EXPECT_EQ(document.Messages().front(), "line 18");
    EXPECT_EQ(document.Messages().back(), "line 27");
}

TEST(StatusView, HighlightMarksOnlyTheLastLine) {
    CRellWinDoc document;
    CStatusView view(document);
    view.resize(300, 200);
    view.show();
    Append(document, 1, 3);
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
