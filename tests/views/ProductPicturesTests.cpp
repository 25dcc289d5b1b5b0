/*
 * Tests for product pictures: the embedded picture table and lookup by product id, the
 * process-wide decode cache, cover-cropping a picture into a square clip under a rounded hairline
 * frame, the placeholder gradient with its caption, the free tag pill, and ScaledPictureCache,
 * which keeps reduced copies under a count and byte limit with least-recently-used eviction.
 * Synthetic block pictures make expected colours exact, while blockAverages and averagedDown build
 * reference images for the real pictures. The decode counter is shared by the whole process, so
 * tests compare it before and after a call rather than against a fixed number.
 */
#include "support/PixelHelpers.h"

#include "views/Palette.h"
#include "views/ProductPictureCache.h"
#include "views/ProductPictures.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

using testpixels::pixelIs;

namespace
{
    // Opaque solid colours for the synthetic pictures; pixelIs and pixelsNear check drawn pixels
    // against these exact values.
    const juce::Colour red { 0xFFD02030 }, blue { 0xFF2040C0 }, green { 0xFF20A040 }, magenta { 0xFFC020B0 };

    /** A picture made of solid blocks: `paint` fills it. */
    juce::Image synthetic (int width, int height, const std::function<void (juce::Graphics&)>& paint)
    {
        // An RGB image created cleared is opaque black until `paint` draws over it.
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    /** Top half red, bottom half blue. */
    juce::Image squareTopRed (int size = 100)
    {
        // `size` is captured by value; the red half is size / 2 rows high, so for an odd size such
        // as 101 red gets 50 rows and blue 51.
        return synthetic (size, size, [size] (juce::Graphics& g)
        {
            g.fillAll (blue);
            g.setColour (red);
            g.fillRect (0, 0, size, size / 2);
        });
    }

    /** Green at both ends, magenta in the middle fifth. */
    juce::Image wideMagentaCentre()
    {
        // Magenta covers columns 200 to 299 of 500, exactly the middle fifth, so any centred crop
        // narrower than 100 source columns shows only magenta.
        return synthetic (500, 100, [] (juce::Graphics& g)
        {
            g.fillAll (green);
            g.setColour (magenta);
            g.fillRect (200, 0, 100, 100);
        });
    }

    // Draws through drawPictureInFrame onto a transparent canvas at the given display scale; a
    // null cache takes the direct path, and `key` names the picture inside the cache.
    juce::Image drawFramed (int width, int height, juce::Rectangle<float> area, const juce::Image& picture,
                            hubpictures::ScaledPictureCache* cache, float scale = 1.0f, const juce::String& key = "synthetic")
    {
        return testpixels::render (width, height, [&] (juce::Graphics& g)
        {
            hubpictures::drawPictureInFrame (g, area, picture, key, cache);
        }, juce::Colours::transparentBlack, scale);
    }

    // Goes through drawProductImage, so the id lookup, the decode cache and the placeholder for
    // unknown ids are all exercised.
    juce::Image drawProduct (int width, int height, juce::Rectangle<float> area, const juce::String& id,
                             const juce::String& caption = {}, float captionHeight = 1.0f, float scale = 1.0f)
    {
        return testpixels::render (width, height, [&] (juce::Graphics& g)
        {
            drawProductImage (g, area, id, caption, captionHeight);
        }, juce::Colours::transparentBlack, scale);
    }

    /** What `area` should show when each of its pixels stands for a `block` × `block` square of
        `picture` starting at `origin`: the squares' plain averages, worked out from the decoded pixels.
    */
    juce::Image blockAverages (const juce::Image& picture, int block, juce::Point<int> origin, juce::Rectangle<int> area)
    {
        // Created cleared, then every pixel is overwritten with an opaque average.
        juce::Image result (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        const juce::Image::BitmapData source (picture, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            for (int x = 0; x < area.getWidth(); ++x)
            {
                int r = 0, g = 0, b = 0;

                for (int dy = 0; dy < block; ++dy)
                {
                    for (int dx = 0; dx < block; ++dx)
                    {
                        // The caller keeps these reads inside the picture: block 5 over a 240-wide
                        // area from origin x 0 reads columns 0 to 1199.
                        const auto c = source.getPixelColour (origin.x + x * block + dx, origin.y + y * block + dy);
                        r += c.getRed();
                        g += c.getGreen();
                        b += c.getBlue();
                    }
                }

                const auto n = block * block;
                // Adding n / 2 before the integer division rounds to nearest: with n = 25 a sum of
                // 37 gives (37 + 12) / 25 = 1, not 0.
                result.setPixelAt (x, y, juce::Colour ((juce::uint8) ((r + n / 2) / n), (juce::uint8) ((g + n / 2) / n),
                                                       (juce::uint8) ((b + n / 2) / n)));
            }
        }

        return result;
    }

    /** Each `factor` × `factor` block of an opaque image replaced by its average. */
    juce::Image averagedDown (const juce::Image& image, int factor)
    {
        // Integer division drops columns and rows that do not fill a whole block, e.g. a 10-wide
        // image at factor 4 gives 2 columns and ignores columns 8 and 9.
        juce::Image result (juce::Image::ARGB, image.getWidth() / factor, image.getHeight() / factor, true);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData target (result, juce::Image::BitmapData::writeOnly);
        // Alpha is not averaged, so the input must be opaque; the renders compared against it are
        // drawn over an opaque background.
        const auto n = factor * factor;

        for (int y = 0; y < result.getHeight(); ++y)
        {
            for (int x = 0; x < result.getWidth(); ++x)
            {
                int r = 0, g = 0, b = 0;

                for (int dy = 0; dy < factor; ++dy)
                {
                    for (int dx = 0; dx < factor; ++dx)
                    {
                        const auto c = source.getPixelColour (x * factor + dx, y * factor + dy);
                        r += c.getRed();
                        g += c.getGreen();
                        b += c.getBlue();
                    }
                }

                target.setPixelColour (x, y, juce::Colour ((juce::uint8) ((r + n / 2) / n), (juce::uint8) ((g + n / 2) / n),
                                                           (juce::uint8) ((b + n / 2) / n)));
            }
        }

        return result;
    }

    juce::String extensionOf (const char* resourceName)
    {
        // Takes what follows the last underscore, so "velvetcomp_jpg" gives "jpg".
        return juce::String (resourceName).fromLastOccurrenceOf ("_", false, false);
    }
} // namespace

//==============================================================================
TEST (ViewsProductPictures, EveryTableRowNamesAnEmbeddedPictureOfItsProduct)
{
    // addIfNotAlreadyThere keeps ids unique, so the final size check fails if any product id
    // appears in two rows.
    juce::StringArray ids;

    for (const auto& row : hubpictures::pictureTable())
    {
        // The trace tags every failure inside the loop with the row's product id.
        SCOPED_TRACE (row.productId);
        ids.addIfNotAlreadyThere (row.productId);

        // ASSERT_NE leaves the whole test on failure, so rows after a missing resource are not
        // checked.
        const auto* fileName = BinaryData::getNamedResourceOriginalFilename (row.resourceName);
        ASSERT_NE (fileName, nullptr);
        // Each embedded file must be named after its product id, with the extension carried by the
        // resource name.
        EXPECT_EQ (juce::String (fileName), juce::String (row.productId) + "." + extensionOf (row.resourceName));

        const auto picture = hubpictures::imageForProduct (row.productId);
        ASSERT_TRUE (picture.isValid());
        // The longer side of every decoded picture must be at least 800 px.
        EXPECT_GE (juce::jmax (picture.getWidth(), picture.getHeight()), 800);
    }

    EXPECT_EQ (ids.size(), (int) hubpictures::pictureTable().size());
}

TEST (ViewsProductPictures, UnknownIdsHaveNoPicture)
{
    // Lookup is an exact match on product ids: a wrong case, a trailing space, a file name, a
    // resource name or an unrelated resource all find nothing.
    for (const auto* id : { "", "unknown-product", "VELVET-COMP", "velvet-comp ", "velvet-comp.jpg", "velvetcomp_jpg",
                            "appicon32_png", "app-icon-32" })
    {
        SCOPED_TRACE (id);
        EXPECT_FALSE (hubpictures::imageForProduct (id).isValid());
    }
}

TEST (ViewsProductPictures, AnIdWithoutAPictureIsLookedUpOncePerProcess)
{
    // A fresh id, so that this is its first lookup even when the tests are repeated.
    const auto id = "views-test-missing-" + juce::Uuid().toString();
    const juce::Rectangle<float> slot { 5.0f, 5.0f, 44.0f, 51.0f };
    // The counter is process-wide and other tests raise it, so only the difference from `before`
    // is checked.
    const auto before = hubpictures::pictureDecodeCount();

    // A failed lookup still counts once, because it is an attempt to decode.
    drawProduct (60, 60, slot, id);
    EXPECT_EQ (hubpictures::pictureDecodeCount(), before + 1);

    const auto first = drawProduct (60, 60, slot, id);
    const auto second = drawProduct (60, 60, slot, id);
    // pictureFor gives an invalid image for the missing id without trying again; the count staying
    // at before + 1 proves the failure itself was remembered.
    EXPECT_FALSE (hubpictures::pictureFor (id).isValid());
    EXPECT_EQ (hubpictures::pictureDecodeCount(), before + 1);

    // Still the placeholder every time.
    EXPECT_EQ (testpixels::compare (first, second, 0).largest, 0);
    // (27, 30) is at the centre of the slot, 5 + 44 / 2 = 27 and 5 + 51 / 2 = 30.5, halfway along
    // the diagonal gradient, hence the even mix.
    EXPECT_TRUE (pixelIs (second, 27, 30, hubcolours::placeholderDark.interpolatedWith (hubcolours::softFill, 0.5f), 3));
}

TEST (ViewsProductPictures, AKnownPictureIsDecodedOnceAndSharedAfterwards)
{
    // Drawing once first makes sure "stagebox" is decoded before `before` is read, whether or not
    // an earlier test already decoded it.
    drawProduct (60, 60, { 5.0f, 5.0f, 44.0f, 51.0f }, "stagebox");
    const auto before = hubpictures::pictureDecodeCount();
    // The pixel data pointer identifies the decoded image; later draws must hand out this same
    // shared image, not a fresh decode.
    const auto* pixels = hubpictures::pictureFor ("stagebox").getPixelData().get();
    ASSERT_NE (pixels, nullptr);

    drawProduct (60, 60, { 5.0f, 5.0f, 44.0f, 51.0f }, "stagebox");
    // A much larger area still uses the same decoded picture; only the drawn size changes.
    drawProduct (300, 200, { 0.0f, 0.0f, 300.0f, 200.0f }, "stagebox");

    EXPECT_EQ (hubpictures::pictureDecodeCount(), before);
    EXPECT_EQ (hubpictures::pictureFor ("stagebox").getPixelData().get(), pixels);
}

//==============================================================================
TEST (ViewsProductPictures, CoverCropKeepsTheTopOfATallPictureAndTheMiddleOfAWideOne)
{
    // `shown` must fill the inside of the area; `croppedAway` is the part of the picture the crop
    // must hide entirely.
    struct Case
    {
        const char* name;
        juce::Image picture;
        juce::Rectangle<float> area;
        juce::Colour shown, croppedAway;
    };

    const Case cases[] = {
        // 100x100 into 200x50: scaled to 200 wide, only the top quarter is visible.
        { "square in wide", squareTopRed(), { 20.0f, 10.0f, 200.0f, 50.0f }, red, blue },
        // 500x100 into 60x160: scaled to 160 high and 800 wide, the visible 60 columns are the middle.
        { "wide in tall", wideMagentaCentre(), { 20.0f, 10.0f, 60.0f, 160.0f }, magenta, green },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A null cache draws the picture directly, with no reduced copy.
        const auto image = drawFramed (240, 180, c.area, c.picture, nullptr);
        // The areas are already whole pixels, so rounding does not move them.
        const auto area = c.area.toNearestInt();

        // Clear of the frame, which bends inwards at the corners.
        for (const auto inside : { area.reduced (11, 2), area.reduced (2, 11) })
            EXPECT_EQ (testpixels::pixelsNear (image, inside, c.shown), inside.getWidth() * inside.getHeight());
        // The tolerance of 40 also catches frame pixels blended with the hidden colour.
        EXPECT_EQ (testpixels::pixelsNear (image, area, c.croppedAway, 40), 0);

        // Square clip: the picture reaches into the corners the rounded frame leaves open.
        EXPECT_TRUE (pixelIs (image, area.getX(), area.getY(), c.shown));
        // The bottom-right probe allows a small tolerance where the direct draw may blend at the
        // picture's resampled edge.
        EXPECT_TRUE (pixelIs (image, area.getRight() - 1, area.getBottom() - 1, c.shown, 3));

        // Nothing, the frame included, spills outside the area.
        EXPECT_EQ (testpixels::inkedPixels (image, image.getBounds()), area.getWidth() * area.getHeight());
    }
}

TEST (ViewsProductPictures, ClipEdgesAreRoundedToWholePixels)
{
    // Right edge 10.4 + 50.2 = 60.6 rounds to 61 and bottom 10.6 + 30.3 = 40.9 rounds to 41, so
    // column 60 and row 40 are the last ones drawn.
    const juce::Rectangle<float> area { 10.4f, 10.6f, 50.2f, 30.3f };   // rounds to 10, 11 .. 61, 41
    const auto image = drawFramed (80, 60, area, squareTopRed(), nullptr);

    struct Probe
    {
        int x, y;
        // True when the pixel should have any alpha, i.e. lies inside the rounded clip.
        bool drawn;
    };

    // One probe on each side of every edge, at y 25 and x 30, away from the corners where the
    // frame curves.
    const Probe probes[] = {
        { 9, 25, false }, { 10, 25, true }, { 60, 25, true }, { 61, 25, false },
        { 30, 10, false }, { 30, 11, true }, { 30, 40, true }, { 30, 41, false },
    };

    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha() > 0, p.drawn) << p.x << ", " << p.y;
}

TEST (ViewsProductPictures, PictureGetsAHairlineFrame)
{
    const juce::Rectangle<float> area { 10.0f, 10.0f, 100.0f, 60.0f };
    // The square scaled to 100 px covers 100 × 60 from the top, so rows 10 to 59 of the canvas are
    // red.
    const auto image = drawFramed (120, 80, area, squareTopRed(), nullptr);

    // The 1-px line is centred on the edge, so half of it survives the clip, over the picture.
    const auto expectedEdge = red.interpolatedWith (hubcolours::hairline, 0.5f);
    // Middle of the top edge: the outer half of the line is clipped, leaving an even mix over red.
    EXPECT_TRUE (pixelIs (image, 60, 10, expectedEdge, 3));
    // Middle of the left edge, still within the red half.
    EXPECT_TRUE (pixelIs (image, 10, 40, expectedEdge, 3));
    // One row in, the frame no longer reaches: plain red.
    EXPECT_TRUE (pixelIs (image, 60, 11, red));
}

TEST (ViewsProductPictures, RealPicturesAreCroppedLikeTheirDecodedPixels)
{
    // `block` is the inverse of the cover scale; `expectedOrigin` is where the visible crop starts
    // in the source, and `wrongOrigin` is a plausible other crop the drawing must not match.
    struct Case
    {
        const char* id;
        juce::Rectangle<int> area;
        int block;                          // source pixels per drawn pixel, each way
        juce::Point<int> expectedOrigin;    // in source pixels
        juce::Point<int> wrongOrigin;
    };

    // velvet-comp is 1200 x 1200 and glass-verb 2560 x 800 (see the picture generator's table).
    const Case cases[] = {
        { "velvet-comp", { 0, 0, 240, 60 }, 5, { 0, 0 },    { 0, 450 } },    // top part, not the middle
        { "glass-verb",  { 0, 0, 60, 200 }, 4, { 1160, 0 }, { 0, 0 } },      // centre, not the left end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto& picture = hubpictures::pictureFor (c.id);
        ASSERT_TRUE (picture.isValid());
        // velvet-comp into 240 × 60: scale 240 / 1200 = 0.2, block 5, placed from the top; a
        // centred crop would start (240 - 60) / 2 = 90 drawn rows down, 450 source rows.
        // glass-verb into 60 × 200: scale 200 / 800 = 0.25, block 4, 640 wide, centred at (640 -
        // 60) / 2 = 290 drawn columns, 1160 source columns.
        const auto placed = hubpictures::coverPlacement (c.area.toFloat(), picture.getWidth(), picture.getHeight());
        // The asserts confirm the placement really is an exact whole-number reduction before block
        // averages are used as a reference.
        ASSERT_FLOAT_EQ (placed.getWidth() * (float) c.block, (float) picture.getWidth());
        ASSERT_FLOAT_EQ (placed.getHeight() * (float) c.block, (float) picture.getHeight());

        const auto drawn = drawProduct (c.area.getWidth(), c.area.getHeight(), c.area.toFloat(), c.id);
        // Two pixels in, the comparison skips the hairline frame and its rounded corners.
        const auto inner = c.area.reduced (2);
        const auto drawnInner = drawn.getClippedImage (inner);

        const auto right = testpixels::compare (drawnInner, blockAverages (picture, c.block, c.expectedOrigin, c.area)
                                                               .getClippedImage (inner), 32);
        const auto other = testpixels::compare (drawnInner, blockAverages (picture, c.block, c.wrongOrigin, c.area)
                                                               .getClippedImage (inner), 32);
        // The right crop must match closely, and the wrong crop must be at least three times as
        // far off, so the test cannot pass on a blurred average alone.
        EXPECT_LT (right.mean, 3.0);
        EXPECT_GT (other.mean, right.mean * 3.0);
    }
}

//==============================================================================
TEST (ViewsProductPictures, PlaceholderIsAFramedDiagonalGradient)
{
    // Half-pixel edges put the frame lines on pixel centres: the area spans 10.5 to 130.5 by 10.5
    // to 90.5, so rows 10 and 90 and columns 10 and 130 are single crisp lines.
    const juce::Rectangle<float> area { 10.5f, 10.5f, 120.0f, 80.0f };
    const auto image = drawProduct (150, 110, area, "no-such-product");

    // The gradient runs from placeholderDark at the left and top to softFill at the right and
    // bottom; (70, 50) sits at the centre and gets the even mix.
    EXPECT_TRUE (pixelIs (image, 12, 50, hubcolours::placeholderDark, 12));
    EXPECT_TRUE (pixelIs (image, 128, 50, hubcolours::softFill, 12));
    EXPECT_TRUE (pixelIs (image, 70, 50, hubcolours::placeholderDark.interpolatedWith (hubcolours::softFill, 0.5f), 3));
    EXPECT_TRUE (pixelIs (image, 20, 20, hubcolours::placeholderDark, 4));
    EXPECT_TRUE (pixelIs (image, 120, 80, hubcolours::softFill, 4));

    // Frame on pixel centres: crisp hairline rows and columns.
    EXPECT_TRUE (pixelIs (image, 70, 10, hubcolours::hairline));
    EXPECT_TRUE (pixelIs (image, 70, 90, hubcolours::hairline));
    EXPECT_TRUE (pixelIs (image, 10, 50, hubcolours::hairline));
    EXPECT_TRUE (pixelIs (image, 130, 50, hubcolours::hairline));

    // Rounded corners, nothing outside.
    EXPECT_EQ (image.getPixelAt (11, 11).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (129, 89).getAlpha(), 0);
    // Rows 0 to 9 above and 92 to 109 below the frame stay untouched.
    EXPECT_EQ (testpixels::inkedPixels (image, { 0, 0, 150, 10 }), 0);
    EXPECT_EQ (testpixels::inkedPixels (image, { 0, 92, 150, 18 }), 0);
}

TEST (ViewsProductPictures, PlaceholderCaptionIsCentredAndFaint)
{
    const juce::Rectangle<float> area { 0.0f, 0.0f, 200.0f, 100.0f };
    // Same id, area and caption height; only the caption text differs.
    const auto withCaption = drawProduct (200, 100, area, "no-such-product", "HH", 40.0f);
    const auto withoutCaption = drawProduct (200, 100, area, "no-such-product", {}, 40.0f);

    // The caption is the only difference; find where it landed.
    juce::Rectangle<int> inked;
    // The bounding box of every pixel that differs between the two renders is where the caption
    // landed.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (testpixels::channelDifference (withCaption.getPixelAt (x, y), withoutCaption.getPixelAt (x, y)) > 0)
                inked = inked.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : inked.getUnion ({ x, y, 1, 1 });

    ASSERT_FALSE (inked.isEmpty());
    EXPECT_NEAR (inked.getCentreX(), 100, 2);
    EXPECT_NEAR (inked.getCentreY(), 50, 4);
    // A tolerance of 1 makes faintText a near-exact match, and it appears only when a caption is
    // drawn.
    EXPECT_GT (testpixels::pixelsNear (withCaption, inked, hubcolours::faintText, 1), 0);
    EXPECT_EQ (testpixels::pixelsNear (withoutCaption, area.toNearestInt(), hubcolours::faintText, 1), 0);
}

//==============================================================================
TEST (ViewsFreeTag, IsARedPillWithWhiteText)
{
    // Two sizes, 54 × 20 and 90 × 30, so the half-circle ends and text centring are checked at
    // more than one height.
    for (const auto area : { juce::Rectangle<int> (10, 10, 54, 20), juce::Rectangle<int> (6, 4, 90, 30) })
    {
        SCOPED_TRACE (area.toString());
        const auto image = testpixels::render (110, 40, [&] (juce::Graphics& g) { drawFreeTag (g, area.toFloat()); });
        const auto h = area.getHeight();

        // Probes near the left end, on the top edge just past the left half circle (radius h / 2),
        // and near the right end must all be pure tagRed.
        EXPECT_TRUE (pixelIs (image, area.getX() + 3, area.getCentreY(), hubcolours::tagRed));
        EXPECT_TRUE (pixelIs (image, area.getX() + h / 2 + 1, area.getY(), hubcolours::tagRed));
        EXPECT_TRUE (pixelIs (image, area.getRight() - 4, area.getCentreY(), hubcolours::tagRed));

        // Ends are half circles: the corners stay empty.
        for (const auto& corner : { area.getTopLeft(), area.getBottomRight() - juce::Point<int> (1, 1) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 0);
        // For a 20-high pill the left circle's centre is at (x + 10, y + 10); the pixel centre (x
        // + 1.5, y + 2.5) is about 11.3 away, outside radius 10.
        EXPECT_EQ (image.getPixelAt (area.getX() + 1, area.getY() + 2).getAlpha(), 0);

        // White glyphs, centred.
        juce::Rectangle<int> text;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getGreen() > 128)   // the red has almost no green
                    text = text.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : text.getUnion ({ x, y, 1, 1 });

        ASSERT_FALSE (text.isEmpty());
        EXPECT_GT (text.getWidth(), 16);
        EXPECT_NEAR (text.getCentreX(), area.getCentreX(), 2);
        // The text box may touch neither the top nor the bottom row of the pill.
        EXPECT_TRUE (area.reduced (0, 1).contains (text)) << text.toString();   // centred on the font's line, not the glyphs' ink
        EXPECT_GT (testpixels::pixelsNear (image, text, juce::Colours::white, 0), 0);
        // Nothing is drawn below the pill.
        EXPECT_EQ (testpixels::inkedPixels (image, image.getBounds().withTrimmedTop (area.getBottom())), 0);
    }
}

//==============================================================================
TEST (ViewsScaledPictureCache, DrawsLikeTheDirectPathAtEachDisplayScale)
{
    // Each case draws the same picture with and without the cache at one display scale.
    struct Case
    {
        const char* name;
        juce::Image picture;
        juce::Rectangle<float> area;
        float scale;
    };

    const Case cases[] = {
        { "square, list slot, 1x", squareTopRed (400), { 7.0f, 5.0f, 44.0f, 51.0f }, 1.0f },
        { "square, list slot, 2x", squareTopRed (400), { 7.0f, 5.0f, 44.0f, 51.0f }, 2.0f },
        { "wide, tall area, 1x", wideMagentaCentre(), { 3.0f, 2.0f, 30.0f, 60.0f }, 1.0f },
        { "wide, tall area, 1.5x", wideMagentaCentre(), { 3.0f, 2.0f, 30.0f, 60.0f }, 1.5f },
        { "fractional area, 2x", squareTopRed (400), { 2.3f, 4.6f, 40.4f, 120.2f }, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh cache per case: room for 8 copies and 1 << 24 = 16,777,216 bytes, so neither
        // limit matters here.
        hubpictures::ScaledPictureCache cache (8, 1 << 24);
        // The canvas is the area plus a 2-px margin, in device pixels, rounded up.
        const auto width = (int) std::ceil ((c.area.getRight() + 2.0f) * c.scale);
        const auto height = (int) std::ceil ((c.area.getBottom() + 2.0f) * c.scale);

        const auto direct = drawFramed (width, height, c.area, c.picture, nullptr, c.scale);
        const auto scaled = drawFramed (width, height, c.area, c.picture, &cache, c.scale);
        // Exactly one reduced copy is made per case, confirming the cached path was really taken.
        ASSERT_EQ (cache.copiesMade(), 1);

        // Solid blocks: only the pixels along a colour boundary may differ, and only a little.
        const auto difference = testpixels::compare (direct, scaled, 8);
        // At most one row's worth of pixels may differ by more than 8, which is about what a
        // colour boundary can account for.
        EXPECT_LE (difference.pixelsBeyond, width);
        EXPECT_LT (difference.mean, 1.0);
    }
}

TEST (ViewsScaledPictureCache, RealPicturesDrawLikeTheDirectPath)
{
    struct Case
    {
        const char* id;
        juce::Rectangle<float> area;
        float scale;
    };

    std::vector<Case> cases;

    // Every table picture at the list slot at 1× and 2×, plus two larger areas.
    for (const auto& row : hubpictures::pictureTable())
        for (const auto scale : { 1.0f, 2.0f })
            cases.push_back ({ row.productId, { 14.0f, 8.0f, 44.0f, 51.0f }, scale });   // the list's slot

    cases.push_back ({ "stagebox", { 10.0f, 10.0f, 200.0f, 120.0f }, 1.0f });
    cases.push_back ({ "glass-verb", { 10.0f, 10.0f, 200.0f, 120.0f }, 1.0f });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + c.area.toString() + " x" + juce::String (c.scale));
        const auto& picture = hubpictures::pictureFor (c.id);
        ASSERT_TRUE (picture.isValid());

        // A 10-px margin in logical units, converted to device pixels and truncated.
        const auto width = (int) ((c.area.getRight() + 10.0f) * c.scale);
        const auto height = (int) ((c.area.getBottom() + 10.0f) * c.scale);
        // `factor` raises canvas size and scale together, keeping the same logical geometry at a
        // higher resolution; `direct` picks drawPictureInFrame without a cache, otherwise the full
        // drawProductImage path with its cache.
        const auto draw = [&] (int factor, bool direct)
        {
            return testpixels::render (width * factor, height * factor, [&] (juce::Graphics& g)
            {
                if (direct)
                    hubpictures::drawPictureInFrame (g, c.area, picture, c.id, nullptr);
                else
                    drawProductImage (g, c.area, c.id, {}, 1.0f);
            }, hubcolours::windowBackground, c.scale * (float) factor);
        };

        const auto viaCache = draw (1, false);
        const auto direct = draw (1, true);

        // The direct path rendered 4x larger and averaged down: the same geometry without aliasing.
        const auto reference = averagedDown (draw (4, true), 4);

        // The same picture one device pixel to the right, as a yardstick for a placement error.
        const auto shifted = testpixels::render (width, height, [&] (juce::Graphics& g)
        {
            // Rebuilds the direct path by hand, clip, cover placement and frame, with the picture
            // moved right by 1 / scale logical units, one device pixel.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (c.area.toNearestInt());
            g.drawImage (picture, hubpictures::coverPlacement (c.area, picture.getWidth(), picture.getHeight())
                                      .translated (1.0f / c.scale, 0.0f));
            g.setColour (hubcolours::hairline);
            g.drawRoundedRectangle (c.area, 10.0f, 1.0f);
        }, hubcolours::windowBackground, c.scale);

        // Each error is the mean difference from the supersampled reference.
        const auto cachedError = testpixels::compare (viaCache, reference, 24).mean;
        const auto directError = testpixels::compare (direct, reference, 24).mean;
        const auto shiftError = testpixels::compare (shifted, reference, 24).mean;

        // The cached render must be close to the direct one, at most 10% plus 0.05 worse against
        // the reference, and under half the error of a one-pixel shift.
        EXPECT_LT (testpixels::compare (viaCache, direct, 48).mean, 8.0);
        EXPECT_LE (cachedError, directError * 1.1 + 0.05);
        EXPECT_LT (cachedError, shiftError * 0.5);
    }
}

TEST (ViewsScaledPictureCache, ReusesACopyPerPixelSizeAndSkipsEnlargements)
{
    // 8 copies and a 16 MiB budget, so nothing is evicted here.
    hubpictures::ScaledPictureCache cache (8, 1 << 24);
    const auto picture = squareTopRed();   // 100 x 100
    // Covering a 44 × 51 slot with a square picture scales it to the larger side: 51 × 51.
    const juce::Rectangle<float> slot { 0.0f, 0.0f, 44.0f, 51.0f };   // covered at 51 x 51

    drawFramed (60, 60, slot, picture, &cache);
    // A moved slot of the same pixel size reuses the copy.
    drawFramed (60, 60, slot.translated (3.0f, 2.0f), picture, &cache);
    EXPECT_EQ (cache.copiesMade(), 1);

    // The copy is stored at the slot's pixel size: asking for it is a hit.
    cache.get ("synthetic", picture, 51, 51);
    EXPECT_EQ (cache.copiesMade(), 1);

    drawFramed (120, 120, slot, picture, &cache, 1.0f, "synthetic");
    // At 2× the slot needs 51 × 2 = 102 px, more than the 100-px picture, so no copy is made.
    drawFramed (120, 120, slot, picture, &cache, 2.0f, "synthetic");   // 102 px: larger than the picture
    EXPECT_EQ (cache.copiesMade(), 1);

    // 51 × 1.5 = 76.5, about 77 px, smaller than the picture and a new size, so a second copy.
    drawFramed (100, 100, slot, picture, &cache, 1.5f, "synthetic");   // about 77 px: a second copy
    EXPECT_EQ (cache.copiesMade(), 2);
    // size counts the stored copies.
    EXPECT_EQ (cache.size(), 2u);
}

TEST (ViewsScaledPictureCache, EvictsTheLeastRecentlyUsedCopy)
{
    const auto picture = squareTopRed();

    struct Step
    {
        const char* key;
        int size;
        bool expectHit;
    };

    // Room for three copies.
    const Step steps[] = {
        { "a", 10, false }, { "b", 10, false }, { "c", 10, false },
        { "a", 10, true },                          // a becomes the most recent
        { "d", 10, false },                         // b, the least recent, goes
        { "a", 10, true }, { "c", 10, true }, { "d", 10, true },
        { "b", 10, false },                         // came back only as a new copy; a goes
        { "a", 10, false },
        { "a", 12, false },                         // a different size is a different copy
    };

    // A count limit of 3; the byte budget is far above three 10-px copies.
    hubpictures::ScaledPictureCache cache (3, 1 << 24);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.key) + " @" + juce::String (step.size));
        const auto before = cache.copiesMade();
        // Hit or miss, get returns an image of the requested size; a hit is recognised only by
        // copiesMade staying unchanged.
        const auto copy = cache.get (step.key, picture, step.size, step.size);
        EXPECT_EQ (copy.getWidth(), step.size);
        EXPECT_EQ (cache.copiesMade() == before, step.expectHit);
        EXPECT_LE (cache.size(), 3u);
    }
}

TEST (ViewsScaledPictureCache, KeepsWithinItsByteBudgetButAlwaysTheNewestCopy)
{
    const auto picture = squareTopRed();
    // The bytes for one 40 × 40 copy are measured with a separate cache, so the budget below does
    // not assume a pixel format.
    const auto bytesFor40 = [&]
    {
        hubpictures::ScaledPictureCache probe (4, 1 << 24);
        probe.get ("p", picture, 40, 40);
        return probe.bytesHeld();
    }();
    ASSERT_GT (bytesFor40, 0u);

    // The count limit of 100 never binds; the budget holds exactly two 40-px copies.
    hubpictures::ScaledPictureCache cache (100, bytesFor40 * 2);
    cache.get ("a", picture, 40, 40);
    cache.get ("b", picture, 40, 40);
    EXPECT_EQ (cache.size(), 2u);

    // A third copy pushes the least recently used one out, keeping two.
    cache.get ("c", picture, 40, 40);
    EXPECT_EQ (cache.size(), 2u);
    EXPECT_LE (cache.bytesHeld(), bytesFor40 * 2);

    // A 90-px copy exceeds the budget alone; every other copy is evicted but this newest one is
    // kept.
    cache.get ("big", picture, 90, 90);   // over budget on its own
    EXPECT_EQ (cache.size(), 1u);
    const auto before = cache.copiesMade();
    // Asking again is a hit, so the oversized copy really stayed.
    cache.get ("big", picture, 90, 90);
    EXPECT_EQ (cache.copiesMade(), before);

    // clear empties both the copy count and the byte total.
    cache.clear();
    EXPECT_EQ (cache.size(), 0u);
    EXPECT_EQ (cache.bytesHeld(), 0u);
}

TEST (ViewsScaledPictureCache, ReductionAveragesInsteadOfSkippingDetail)
{
    // 4-px stripes, phased so that one bilinear step from 256 to 16 px would land every sample on white.
    const auto stripes = synthetic (256, 32, [] (juce::Graphics& g)
    {
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        // Columns with (x + 2) % 8 < 4 are white: x 0 and 1 white, 2 to 5 black, 6 to 9 white, and
        // so on with period 8.
        for (int x = 0; x < 256; ++x)
            if ((x + 2) % 8 < 4)
                g.fillRect (x, 0, 1, 32);
    });

    // Confirms the precondition: one high-quality resample from 256 to 16 lands pixel 8 on white.
    const auto oneStep = stripes.rescaled (16, 2, juce::Graphics::highResamplingQuality);
    ASSERT_GT (oneStep.getPixelAt (8, 1).getBrightness(), 0.9f);

    // reduce is static and returns exactly the requested size.
    const auto reduced = hubpictures::ScaledPictureCache::reduce (stripes, 16, 2);
    ASSERT_EQ (reduced.getBounds(), juce::Rectangle<int> (16, 2));

    // Each output column must be mid-grey, the average of equal white and black widths.
    for (int x = 0; x < 16; ++x)
        EXPECT_TRUE (pixelIs (reduced, x, 1, juce::Colour::greyLevel (0.5f), 12));

    // Same size in, a separate copy out: the cache must never alias the decoded picture.
    const auto same = hubpictures::ScaledPictureCache::reduce (stripes, 256, 32);
    // Different pixel data pointers prove the copy does not share memory with the source picture.
    EXPECT_NE (same.getPixelData().get(), stripes.getPixelData().get());
}
