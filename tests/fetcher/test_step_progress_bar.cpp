/*
 * Checks a progress bar by painting it into an image and comparing single pixels with known
 * colours, and checks its layout functions directly with numbers. A painting test prepares palette
 * and size, sets properties, grabs the widget, which paints it without showing it, and then reads
 * pixels. The default frame is 2 pixels thick on each side, so the inner area starts at 2 and is 4
 * smaller than the widget both ways. Painting can also change the segment count, so that property
 * is read after a grab.
 */
#include "fetcher_test_files.h"
#include "progress_geometry.h"
#include "step_progress_bar.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vl;

namespace {

// The colours all differ, so a wrong pixel shows which part was painted there. White is not set by
// prepare: tests that expect it rely on the bar's own background.
const QColor face(200, 200, 200);
const QColor buttonText(10, 10, 10);
const QColor lightColour(250, 250, 250);
const QColor shadow(128, 128, 128);
const QColor highlight(0, 0, 160);
const QColor back(Qt::white);
const QColor borderColour(0, 160, 0);

// A bar with a fixed palette and no text, so that every pixel is a designed colour.
void prepare(TStepProgressBar& bar, int w, int h)
{
    QPalette pal = bar.palette();
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::ButtonText, buttonText);
    pal.setColor(QPalette::Light, lightColour);
    pal.setColor(QPalette::Dark, shadow);
    pal.setColor(QPalette::Highlight, highlight);
    bar.setPalette(pal);
    bar.setShowText(false);
    bar.resize(w, h);
}

// Pixels in the bar colour along a row, from its left end.
int filledRun(const QImage& img, int fromX, int y)
{
    // Stops at the first pixel of another colour or at the image's edge, so a fill that reaches
    // the edge cannot cause a read outside the image.
    int n = 0;
    while (fromX + n < img.width() && QColor(img.pixel(fromX + n, y)) == highlight)
        ++n;
    return n;
}

struct Ring
{
    int x, y;
    QColor colour;
};

struct FrameCase
{
    const char* name;
    TFrameStyle outer, inner;
    int borderWidth;
    std::vector<Ring> pixels;
};

} // namespace

TEST(StepProgressBar, FrameRingsInEveryStyle)
{
    // The image is 20 by 10, so the outer ring lies at x 0 and 19, y 0 and 9, and the second ring
    // one pixel further in. The corners at top right and bottom left show which edge is drawn over
    // the other. In the last case the border takes rings 0 and 1 and the inner frame rings 2 and
    // 3, so the background starts at 4.
    const FrameCase cases[] = {
        {"lowered",
         TFrameStyle::fsLowered,
         TFrameStyle::fsNone,
         0,
         {{0, 0, shadow},
          {5, 0, shadow},
          {0, 5, shadow},
          {19, 0, lightColour},
          {0, 9, lightColour},
          {19, 9, lightColour},
          {19, 5, lightColour},
          {1, 1, buttonText},
          {5, 1, buttonText},
          {18, 1, face},
          {1, 8, face},
          {18, 8, face},
          {2, 2, back}}},
        {"raised",
         TFrameStyle::fsRaised,
         TFrameStyle::fsNone,
         0,
         {{0, 0, face},
          {0, 5, face},
          {19, 0, buttonText},
          {5, 9, buttonText},
          {1, 1, lightColour},
          {1, 5, lightColour},
          {18, 1, shadow},
          {5, 8, shadow},
          {2, 2, back}}},
        {"none with a border of 2 inside a raised inner frame",
         TFrameStyle::fsNone,
         TFrameStyle::fsRaised,
         2,
         {{0, 0, borderColour},
          {19, 9, borderColour},
          {1, 1, borderColour},
          {18, 8, borderColour},
          {2, 2, face},
          {17, 7, buttonText},
          {3, 3, lightColour},
          {16, 6, shadow},
          {4, 4, back}}},
    };
    for (const FrameCase& c : cases) {
        TStepProgressBar bar;
        prepare(bar, 20, 10);
        bar.setBorderOuter(c.outer);
        bar.setBorderInner(c.inner);
        bar.setBorderWidth(c.borderWidth);
        bar.setBorderColor(borderColour);
        const QImage img = bar.grab().toImage();
        for (const Ring& p : c.pixels)
            EXPECT_EQ(QColor(img.pixel(p.x, p.y)), p.colour)
                << c.name << " at (" << p.x << ", " << p.y << ")";
    }
}

TEST(StepProgressBar, SegmentArithmetic)
{
    struct Case
    {
        int length, asked;
        int segments, segmentLength, margin;
    };
    // For 219 and 20: 219 / 20 gives segments of 10, which use 200; the 19 left over hold one
    // more, making 21, and the last 9 are split into 4 and 5. For 100 and 3, one pixel is left and
    // half of it rounds down to a margin of 0.
    const Case cases[] = {
        {219, 20, 21, 10, 4},                      // one more segment fits; margins 4 and 5
        {80, 20, 10, 8, 0},                        // short bars get at most 10 segments
        {100, 3, 3, 33, 0},   {219, 2, 2, 109, 0}, // the fetcher's own setting
        {5, 20, 10, 0, 0}, // too short for any segment: nothing to divide by
    };
    for (const Case& c : cases) {
        const SegmentLayout s = segmentLayout(QRect(2, 2, c.length, 12), false, c.asked, 0);
        EXPECT_EQ(s.numSegments, c.segments) << c.length << "/" << c.asked;
        EXPECT_EQ(s.length, c.segmentLength) << c.length << "/" << c.asked;
        EXPECT_EQ(s.margin, c.margin) << c.length << "/" << c.asked;
    }
    const SegmentLayout s = segmentLayout(QRect(2, 2, 219, 12), false, 20, 50);
    // Half of 21 is 10.5, and the half segment is not filled.
    EXPECT_EQ(s.filled, 10);
    // Right and bottom edges are exclusive. The 21 segments cover 6 to 216 without gaps, between a
    // margin of 4 on the left and 5 on the right.
    EXPECT_EQ(s.startMargin, rectFromEdges(2, 2, 6, 14));
    EXPECT_EQ(s.endMargin, rectFromEdges(216, 2, 221, 14));
    EXPECT_EQ(s.segments.first(), rectFromEdges(6, 2, 16, 14));
    EXPECT_EQ(s.segments.last(), rectFromEdges(206, 2, 216, 14));
}

TEST(StepProgressBar, SegmentedDrawingKeepsTheChangedSegmentCount)
{
    TStepProgressBar bar;
    // Leaves an inner area of 219 by 12, the same as in the arithmetic test.
    prepare(bar, 223, 16);
    // With this property true the bar is drawn in segments; false, the default, gives the
    // continuous fill.
    bar.setSmooth(true);
    bar.setPosition(50);
    const QImage img = bar.grab().toImage();
    EXPECT_EQ(bar.numSegments(), 21);
    struct P
    {
        int x;
        QColor colour;
    };
    // Segment k spans x = 6 + 10 (k - 1) ... +9: outline in the back colour; 10 of 21 filled.
    for (const P& p : {P{3, back}, P{6, back}, P{7, highlight}, P{14, highlight}, P{15, back},
                       P{16, back}, P{17, highlight}, P{96, back}, P{97, highlight},
                       P{104, highlight}, P{105, back}, P{107, back}, P{214, back}, P{218, back}}) {
        // Pixels 97 to 104 are the inside of segment 10, the last filled one; 107 lies in the
        // empty segment 11 and 218 in the end margin.
        EXPECT_EQ(QColor(img.pixel(p.x, 8)), p.colour) << "x = " << p.x;
    }
    EXPECT_EQ(QColor(img.pixel(7, 2)), back); // the outline's top
    EXPECT_EQ(QColor(img.pixel(7, 3)), highlight);
    // Painting again must not add another segment: 21 segments of 10 leave 9 pixels, too few for
    // one more.
    bar.grab();
    EXPECT_EQ(bar.numSegments(), 21);

    bar.resize(84, 16); // inner length 80
    // The stored count is 21 by now, so the request for 20 has to be made again.
    bar.setNumSegments(20);
    bar.grab();
    EXPECT_EQ(bar.numSegments(), 10);
}

TEST(StepProgressBar, SegmentedVerticalCountsFromTheBottomAndPositionAtOrAboveMaxFillsAll)
{
    TStepProgressBar bar;
    prepare(bar, 16, 104); // inner 12 x 100, 20 segments of 5
    EXPECT_EQ(bar.orientation(), TProgressBarOrientation::pbVertical);
    bar.setSmooth(true);
    bar.setPosition(10); // 2 segments, rows 92..101
    QImage img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(5, 100)), highlight);
    EXPECT_EQ(QColor(img.pixel(5, 93)), highlight);
    EXPECT_EQ(QColor(img.pixel(5, 90)), back);
    // Row 3 lies in the topmost segment, so it is filled only when all 20 are. 250 is beyond the
    // default maximum of 100.
    for (const double at : {100.0, 250.0}) {
        bar.setPosition(at);
        img = bar.grab().toImage();
        EXPECT_EQ(QColor(img.pixel(5, 3)), highlight) << at;
    }
}

TEST(StepProgressBar, ContinuousFillWidths)
{
    struct Case
    {
        int width;
        double max, position;
        int filled;
    };
    const Case cases[] = {
        {223, 7, 3, 94},                    // the fetcher's bar: round(219 x (300 / 7) / 100)
        {224, 8, 0, 0},   {224, 8, 1, 28},  // 27.5: halves to the even one
        {224, 8, 3, 82},                    // 82.5
        {224, 8, 5, 138},                   // 137.5
        {224, 8, 7, 192},                   // 192.5
        {224, 8, 8, 220}, {224, 8, 9, 220}, // above Max: as at Max
        {224, 8, -2, 0},                    // below Min: nothing
    };
    for (const Case& c : cases) {
        TStepProgressBar bar;
        prepare(bar, c.width, 16);
        bar.setMax(c.max);
        bar.setPosition(c.position);
        const QImage img = bar.grab().toImage();
        EXPECT_EQ(filledRun(img, 2, 7), c.filled) << c.width << " " << c.position;
        // The pixel right after the fill is background, except when the bar is full: then it is
        // already the inner ring of the frame, which has the face colour.
        EXPECT_EQ(QColor(img.pixel(2 + c.filled, 7)), c.filled == c.width - 4 ? face : back)
            << c.width << " " << c.position;
        EXPECT_EQ(QColor(img.pixel(0, 0)), shadow); // the frame is never painted over
    }
    // A quarter of 100 rows is 25, measured up from the bottom edge: 102 - 25 = 77.
    EXPECT_EQ(continuousFill(QRect(2, 2, 12, 100), true, 25), rectFromEdges(2, 77, 14, 102));
}

TEST(StepProgressBar, ContinuousVerticalFillsFromTheBottom)
{
    TStepProgressBar bar;
    prepare(bar, 16, 104);
    bar.setMax(4);
    // 1 of 4 fills the lowest 25 of 100 rows, 77 to 101, so row 76 is the first empty one.
    bar.setPosition(1);
    const QImage img = bar.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(5, 101)), highlight);
    EXPECT_EQ(QColor(img.pixel(5, 77)), highlight);
    EXPECT_EQ(QColor(img.pixel(5, 76)), back);
}

TEST(StepProgressBar, OnlyAChangeOfMinFiresChangeWithTheUnchangedPosition)
{
    TStepProgressBar bar;
    bar.setPosition(40);
    QSignalSpy spy(&bar, &TCustomStepProgressBar::changed);
    bar.setMax(70);
    bar.setPosition(42);
    EXPECT_EQ(spy.count(), 0);
    // Raising the minimum leaves the position at 42, yet the signal is sent and carries that
    // value.
    bar.setMin(5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.takeFirst().at(0).toDouble(), 42.0);
    // Setting the same minimum again sends nothing; takeFirst had emptied the spy, so the count is
    // back at 0.
    bar.setMin(5);
    EXPECT_EQ(spy.count(), 0);
}

TEST(StepProgressBar, OrientationFollowsTheBoundsAndTheRightEdgeBelongsToTheParent)
{
    TStepProgressBar bar;
    EXPECT_EQ(bar.orientation(), TProgressBarOrientation::pbHorizontal);
    bar.resize(16, 200);
    EXPECT_EQ(bar.orientation(), TProgressBarOrientation::pbVertical);
    // An orientation set by hand lasts until the next resize, which derives it again from width
    // and height. One pixel more is enough, but an equal size would cause no resize at all.
    bar.setOrientation(TProgressBarOrientation::pbHorizontal);
    EXPECT_EQ(bar.orientation(), TProgressBarOrientation::pbHorizontal);
    bar.resize(16, 201);
    EXPECT_EQ(bar.orientation(), TProgressBarOrientation::pbVertical);

    bar.resize(100, 20);
    // With a width of 100, the last 12 pixels, 88 to 99, are left to the parent.
    for (const auto& [x, own] : {std::pair{0, true}, {87, true}, {88, false}, {99, false}})
        EXPECT_EQ(bar.HandleHitTest(QPoint(x, 5)), own) << x;
}

TEST(StepProgressBar, DefaultsAsDesigned)
{
    TStepProgressBar bar;
    EXPECT_EQ(bar.size(), QSize(200, 24));
    EXPECT_FALSE(bar.smooth());
    // This is the count before any painting, which may change it.
    EXPECT_EQ(bar.numSegments(), 20);
    EXPECT_EQ(bar.textUnit(), QStringLiteral("%"));
    EXPECT_EQ(bar.borderOuter(), TFrameStyle::fsLowered);
    EXPECT_EQ(bar.borderInner(), TFrameStyle::fsNone);
    EXPECT_EQ(bar.max(), 100.0);
    EXPECT_TRUE(bar.showText());
}
