/*
 * Checks where HubWindow places its children at various sizes, signed out and signed in, and
 * samples painted pixels for the background, card, accent wash, header line and notice strip.
 * checkBounds resizes the window, then compares each named child's bounds, tagging any failure
 * with the child and the size. Pixel checks render window.paint into an image of the window's
 * size.
 */
#include "HubWindowTestAccess.h"
#include "support/PixelHelpers.h"
#include "support/TestHome.h"
#include "views/Palette.h"

#include <gtest/gtest.h>

namespace
{
    struct ExpectedBounds
    {
        const char* child;
        juce::Rectangle<int> bounds;
    };

    class HubWindowLayout : public testing::Test
    {
    protected:
        // Resizes first, so the children are laid out for this size before their bounds are read.
        void checkBounds (int width, int height, std::initializer_list<ExpectedBounds> expected)
        {
            window.setSize (width, height);
            for (auto& e : expected)
                EXPECT_EQ (access.child (e.child).getBounds(), e.bounds) << e.child << " at " << width << " x " << height;
        }

        TemporaryHome home;
        HubWindow window;
        HubWindowTestAccess access { window };
    };
}

// The signed-out card is centred: the 312-wide fields sit at (1180 - 312) / 2 = 434, the 380-wide
// status at (1180 - 380) / 2 = 400, and the footer 56 px above the bottom at 724.
TEST_F (HubWindowLayout, LoggedOutCardIsCentredAtTheOpeningSize)
{
    checkBounds (1180, 780, {
        { "brandLabel", { 0, 0, 590, 60 } },
        { "appTitleLabel", { 590, 0, 590, 60 } },
        { "taglineLabel", { 0, 150, 1180, 30 } },
        { "accountLabel", { 434, 214, 312, 20 } },
        { "accountEditor", { 434, 242, 312, 46 } },
        { "passwordLabel", { 434, 302, 312, 20 } },
        { "passwordEditor", { 434, 330, 312, 46 } },
        { "rememberToggle", { 434, 388, 170, 22 } },
        { "loginButton", { 434, 432, 312, 48 } },
        { "statusLabel", { 400, 488, 380, 18 } },
        { "registerLink", { 444, 518, 130, 22 } },
        { "forgotLink", { 630, 518, 106, 22 } },
        { "footerLabel", { 0, 724, 1180, 40 } },
    });
}

// At width 1181 the offset (1181 - 312) / 2 = 434.5 truncates to 434, the brand gets 1181 / 2 =
// 590, and the title takes the remaining 591; the footer sits at 700 - 56 = 644.
TEST_F (HubWindowLayout, OddWidthTruncatesTheHalfPixelCardOffset)
{
    checkBounds (1181, 700, {
        { "brandLabel", { 0, 0, 590, 60 } },
        { "appTitleLabel", { 590, 0, 591, 60 } },
        { "accountEditor", { 434, 242, 312, 46 } },
        { "statusLabel", { 400, 488, 380, 18 } },
        { "registerLink", { 444, 518, 130, 22 } },
        { "forgotLink", { 630, 518, 106, 22 } },
        { "footerLabel", { 0, 644, 1181, 40 } },
    });
}

// The header controls stack leftwards from a 24 px right margin: logout 1072..1156, account
// 872..1072, news 802..872. The list (24..584) and the panel (602..1156) sit 18 px apart and run
// 660 tall, from 78 to 42 px above the bottom.
TEST_F (HubWindowLayout, LoggedInHeaderListAndPanelAtTheOpeningSize)
{
    access.signIn();
    checkBounds (1180, 780, {
        { "headerTitle", { 24, 0, 280, 64 } },
        { "logoutButton", { 1072, 12, 84, 40 } },
        { "accountButton", { 872, 0, 200, 64 } },
        { "newsButton", { 802, 0, 70, 64 } },
        { "itemsViewport", { 24, 78, 560, 660 } },
        { "detailPanel", { 602, 78, 554, 660 } },
        { "newsPop", { 706, 68, 450, 420 } },
        { "taskPop", { 806, 68, 350, 200 } },
    });
    EXPECT_FALSE (access.child ("downloadBadge").isVisible());
}

// The badge stays right-aligned against the news button at 802; once the update button takes
// 632..802, the badge moves left to 442..632.
TEST_F (HubWindowLayout, BadgeAndUpdateButtonTakeTheirPlacesFromTheRight)
{
    access.signIn();
    access.addActiveDownload();
    checkBounds (1180, 780, { { "downloadBadge", { 612, 8, 190, 48 } } });
    EXPECT_TRUE (access.child ("downloadBadge").isVisible());

    access.showUpdateButton();
    window.resized();
    checkBounds (1180, 780, {
        { "updateButton", { 632, 12, 170, 40 } },
        { "downloadBadge", { 442, 8, 190, 48 } },
    });
}

// At 770 and 779 wide the list holds 380 and only the panel shrinks (770 - 24 - 380 - 18 - 24 =
// 324). Heights follow the window minus 120: 500 gives 380.
TEST_F (HubWindowLayout, NarrowAndShortWindowsKeepTheListWidth)
{
    access.signIn();
    checkBounds (770, 700, {
        { "itemsViewport", { 24, 78, 380, 580 } },
        { "detailPanel", { 422, 78, 324, 580 } },
    });
    checkBounds (779, 500, {
        { "itemsViewport", { 24, 78, 380, 380 } },
        { "detailPanel", { 422, 78, 333, 380 } },
    });
    checkBounds (900, 780, {
        { "itemsViewport", { 24, 78, 443, 660 } },
        { "detailPanel", { 485, 78, 391, 660 } },
    });
}

// The card covers (410, 200) and (770, 530), but not x 400. The wash fades linearly from 7.5 % at
// y 0 to 0 at y 360, so at y 300 it is 7.5 % x 60 / 360 = 1.25 %.
TEST_F (HubWindowLayout, LoggedOutPaintShowsTheWhiteCardOnTheWarmBackground)
{
    window.setSize (1180, 780);
    auto image = testpixels::render (1180, 780, [this] (juce::Graphics& g) { window.paint (g); });

    EXPECT_TRUE (testpixels::pixelIs (image, 100, 700, hubcolours::windowBackground));
    EXPECT_TRUE (testpixels::pixelIs (image, 410, 200, hubcolours::card));
    EXPECT_TRUE (testpixels::pixelIs (image, 770, 530, hubcolours::card));
    EXPECT_TRUE (testpixels::pixelIs (image, 398, 300, hubcolours::windowBackground.overlaidWith (hubcolours::accent.withAlpha (0.0125f)), 2));
    EXPECT_FALSE (testpixels::pixelIs (image, 400, 300, hubcolours::card));

    // The accent wash fades from 7.5 % at the top edge to nothing at y 360.
    auto top = hubcolours::windowBackground.overlaidWith (hubcolours::accent.withAlpha (0.075f));
    EXPECT_TRUE (testpixels::pixelIs (image, 10, 0, top, 2));
    EXPECT_TRUE (testpixels::pixelIs (image, 10, 380, hubcolours::windowBackground, 1));
}

// The hairline is at y 64 under the header. With no notice, the strip 24..1156 x 754..780 is all
// background; a long notice puts dark-accent text in it, yet the 23 px right of the strip stay
// background.
TEST_F (HubWindowLayout, LoggedInPaintDrawsTheHeaderLineAndTheNoticeStrip)
{
    access.signIn();
    window.setSize (1180, 780);

    auto plain = testpixels::render (1180, 780, [this] (juce::Graphics& g) { window.paint (g); });
    EXPECT_TRUE (testpixels::pixelIs (plain, 500, 64, hubcolours::hairline));
    EXPECT_EQ (testpixels::pixelsNear (plain, { 24, 754, 1132, 26 }, hubcolours::windowBackground), 1132 * 26);

    access.setNotice (juce::String::repeatedString ("notice ", 400));
    auto withNotice = testpixels::render (1180, 780, [this] (juce::Graphics& g) { window.paint (g); });
    EXPECT_GT (testpixels::pixelsNear (withNotice, { 24, 754, 1132, 26 }, hubcolours::darkAccent, 40), 50);
    EXPECT_EQ (testpixels::pixelsNear (withNotice, { 1157, 754, 23, 26 }, hubcolours::windowBackground), 23 * 26)
        << "a long notice must end in an ellipsis inside the strip";
}
