/*
 * Draws product pictures for the views. pictureFor decodes a product's embedded resource once per
 * process and keeps the result, null or not. drawPictureInFrame clips to the area, places the
 * picture with coverPlacement and, when the picture would shrink on the device, draws a reduced
 * copy from the scaled cache instead of the full image. ScaledPictureCache pairs a recency list
 * with a hash index of iterators into it, so a hit moves its node to the front and eviction pops
 * from the back. When there is no valid picture, drawProductImage paints a gradient placeholder
 * instead.
 */
#include "ProductPictures.h"

#include "Palette.h"
#include "ProductPictureCache.h"

#include "BinaryData.h"

namespace hubpictures
{

namespace
{
    constexpr float frameRadius = 10.0f;

    // Enough for every list slot and a few detail-panel sizes at two display scales;
    // window resizes keep producing new sizes, so the oldest go.
    constexpr std::size_t scaledCopiesKept = 64;
    constexpr std::size_t scaledBytesKept = 48 * 1024 * 1024;

    // Counts only pictureFor's misses; direct calls to imageForProduct are not counted.
    int decodeCount = 0;

    // Rounds each edge on its own rather than position and size, so areas sharing an edge get
    // clips that meet exactly; e.g. x 10.4, width 20.4 (right 30.8) clips to 10…31, width 21.
    juce::Rectangle<int> clipFor (juce::Rectangle<float> area) noexcept
    {
        const auto left = juce::roundToInt (area.getX());
        const auto top = juce::roundToInt (area.getY());
        const auto right = juce::roundToInt (area.getRight());
        const auto bottom = juce::roundToInt (area.getBottom());
        return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom);
    }

    // Row stride times height, so row padding counts against the byte budget along with the
    // pixels.
    std::size_t bytesOf (const juce::Image& image)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return (std::size_t) data.lineStride * (std::size_t) data.height;
    }

    /** The caches below are function-local statics that outlive main(). JUCE's leak counters for
        images are statics too, made with the first image: making one before a cache exists makes
        the counters outlive the cache, so its pictures are not reported as leaks at exit.
    */
    void createImageLeakCountersFirst()
    {
        static const juce::Image first (juce::Image::ARGB, 1, 1, false);
    }

    // reduce calls this with a target no smaller than half of each side, clamped at the final
    // size.
    juce::Image halve (const juce::Image& source, int width, int height)
    {
        // An exact 2:1 bilinear step samples between four source pixels, i.e. averages them.
        return source.rescaled (width, height, juce::Graphics::highResamplingQuality);
    }
} // namespace

// imageForProduct takes the first row whose id matches, so ids must be unique here.
const std::array<PictureTableRow, 13>& pictureTable() noexcept
{
    static constexpr std::array<PictureTableRow, 13> table { {
        { "velvet-comp",   "velvetcomp_jpg" },
        { "glass-verb",    "glassverb_jpg" },
        { "tape-echo",     "tapeecho_jpg" },
        { "air-eq",        "aireq_jpg" },
        { "punch-gate",    "punchgate_jpg" },
        { "warm-drive",    "warmdrive_jpg" },
        { "wide-stage",    "widestage_jpg" },
        { "soft-deesser",  "softdeesser_jpg" },
        { "brick-limiter", "bricklimiter_jpg" },
        { "chorus-70",     "chorus70_jpg" },
        { "marlow",        "marlow_png" },
        { "stagebox",      "stagebox_png" },
        { "mixbench",      "mixbench_png" },
    } };
    return table;
}

juce::Image imageForProduct (const juce::String& productId)
{
    for (const auto& row : pictureTable())
    {
        if (productId != row.productId)
            continue;

        int size = 0;
        // A null image comes back when decoding fails, and pictureFor stores it like any other
        // result.
        if (const auto* data = BinaryData::getNamedResource (row.resourceName, size); data != nullptr && size > 0)
            return juce::ImageFileFormat::loadFrom (data, (size_t) size);

        // A matching row whose resource is absent ends the search; later rows are not checked.
        return {};
    }

    return {};
}

const juce::Image& pictureFor (const juce::String& productId)
{
    // Must run before the static below is constructed, so the image counters are created first and
    // therefore destroyed after the map.
    createImageLeakCountersFirst();

    // Never evicted: a product's picture, or its absence, is settled once per process.
    static juce::HashMap<juce::String, juce::Image> pictureCache;

    // A null result is stored too, so a product without a picture is looked up and counted once,
    // not on every paint.
    if (! pictureCache.contains (productId))
    {
        ++decodeCount;
        pictureCache.set (productId, imageForProduct (productId));
    }

    // The key is present by now, so this finds the stored image rather than inserting a default
    // one.
    return pictureCache.getReference (productId);
}

int pictureDecodeCount() noexcept
{
    return decodeCount;
}

//==============================================================================
ScaledPictureCache::ScaledPictureCache (std::size_t maxEntriesToKeep, std::size_t maxBytesToKeep)
    : maxEntries (juce::jmax ((std::size_t) 1, maxEntriesToKeep)),
      maxBytes (maxBytesToKeep)
{
}

juce::Image ScaledPictureCache::get (const juce::String& key, const juce::Image& picture, int width, int height)
{
    // Size is part of the key, so one product at two pixel sizes holds two separate copies.
    Key wanted { key, width, height };

    if (auto found = index.find (wanted); found != index.end())
    {
        // splice relinks the existing node, so the iterator stored in index stays valid and
        // nothing is copied.
        recency.splice (recency.begin(), recency, found->second);
        return found->second->copy;
    }

    auto copy = reduce (picture, width, height);
    ++made;

    // Bytes are measured once here and subtracted on eviction, keeping `bytes` equal to the sum
    // over all entries.
    recency.push_front ({ wanted, copy, bytesOf (copy) });
    index.emplace (std::move (wanted), recency.begin());
    bytes += recency.front().bytes;
    // Eviction runs after insertion with the new copy at the front, and the loop never removes the
    // last entry, so the copy just made is always kept.
    evictBeyondLimits();
    return copy;
}

// `made` is left as it is, so copiesMade keeps counting across clears.
void ScaledPictureCache::clear()
{
    index.clear();
    recency.clear();
    bytes = 0;
}

void ScaledPictureCache::evictBeyondLimits()
{
    // With 64 allowed entries, the 65th insertion drops the back entry; a single entry above
    // maxBytes stays because size() > 1 fails.
    while (recency.size() > 1 && (recency.size() > maxEntries || bytes > maxBytes))
    {
        auto& oldest = recency.back();
        bytes -= oldest.bytes;
        index.erase (oldest.key);
        recency.pop_back();
    }
}

// Example: 1000×800 to 120×90 halves to 500×400, 250×200, then 125×100 (width clamped to 120 would
// not apply, 125 > 120), stops because 125 < 240 and 100 < 180, then one bilinear step to 120×90.
juce::Image ScaledPictureCache::reduce (const juce::Image& source, int width, int height)
{
    // drawPictureInFrame checks both sizes are positive before reaching here through the cache.
    jassert (width > 0 && height > 0);

    // Images share pixel data on assignment, so no pixels are copied until a step produces a new
    // image.
    auto current = source;

    // A single bilinear step below half size would skip source pixels and alias fine detail.
    while (current.getWidth() >= width * 2 || current.getHeight() >= height * 2)
    {
        // Clamping to the target keeps a step from undershooting; one axis can reach its size
        // while the other keeps halving.
        const auto nextWidth = juce::jmax (width, current.getWidth() / 2);
        const auto nextHeight = juce::jmax (height, current.getHeight() / 2);
        current = halve (current, nextWidth, nextHeight);
    }

    auto result = current.rescaled (width, height, juce::Graphics::highResamplingQuality);

    // rescaled() hands back the same pixels when the size already matches; the cache must own its copy.
    if (result.getPixelData() == source.getPixelData())
        result = result.createCopy();

    return result;
}

ScaledPictureCache& scaledPictureCache()
{
    createImageLeakCountersFirst();
    // Constructed on first call, after the leak counters exist.
    static ScaledPictureCache cache { scaledCopiesKept, scaledBytesKept };
    return cache;
}

//==============================================================================
juce::Rectangle<float> coverPlacement (juce::Rectangle<float> area, int pictureWidth, int pictureHeight) noexcept
{
    // A null image has zero size; the empty rectangle makes drawPictureInFrame skip the draw and
    // paint only the frame.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {};

    // The larger ratio makes the picture cover both dimensions. Area 100×200 with a 400×400
    // picture: ratios 0.25 and 0.5 give 0.5, so 200×200 placed at x − 50, cropping 50 from each
    // side and 0 from the top.
    const auto scale = juce::jmax (area.getWidth() / (float) pictureWidth, area.getHeight() / (float) pictureHeight);
    const auto width = (float) pictureWidth * scale;
    const auto height = (float) pictureHeight * scale;
    return { area.getX() + (area.getWidth() - width) / 2.0f, area.getY(), width, height };
}

void drawPictureInFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::Image& picture,
                         const juce::String& cacheKey, ScaledPictureCache* cache)
{
    // Restores the caller's clip and resampling quality when this function returns.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (clipFor (area));
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

    const auto placed = coverPlacement (area, picture.getWidth(), picture.getHeight());

    // An empty clip, e.g. an area scrolled out of view, skips the scale lookup and any cache work.
    if (! placed.isEmpty() && ! g.isClipEmpty())
    {
        // At a physical scale of 2, a 150×150 placement needs a 300×300 copy; a 600×600 picture
        // then shrinks and is cached under (id, 300, 300).
        const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto pixelWidth = juce::roundToInt (placed.getWidth() * pixelScale);
        const auto pixelHeight = juce::roundToInt (placed.getHeight() * pixelScale);
        // Both sides must shrink; a picture drawn at equal or larger size goes straight to
        // drawImage.
        const auto shrinks = pixelWidth > 0 && pixelHeight > 0
                          && pixelWidth < picture.getWidth() && pixelHeight < picture.getHeight();

        // The copy is stretched over the same rectangle, so placement and cropping do not change;
        // it just lands on the device at about 1:1.
        if (cache != nullptr && shrinks)
            g.drawImage (cache->get (cacheKey, picture, pixelWidth, pixelHeight), placed);
        else
            g.drawImage (picture, placed);
    }

    // Drawn after the picture, so the frame sits on top of it.
    g.setColour (hubcolours::hairline);
    g.drawRoundedRectangle (area, frameRadius, 1.0f);
}

} // namespace hubpictures

//==============================================================================
void drawProductImage (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& productId,
                       const juce::String& placeholderText, float placeholderFontHeight)
{
    // The picture caches have no lock, so only the message thread may reach them.
    JUCE_ASSERT_MESSAGE_THREAD

    constexpr float radius = 10.0f;

    // An invalid image here means no table row, a missing resource or a failed decode.
    if (const auto& picture = hubpictures::pictureFor (productId); picture.isValid())
    {
        // The product id is a valid cache key because pictureFor hands back one fixed image per
        // id.
        hubpictures::drawPictureInFrame (g, area, picture, productId, &hubpictures::scaledPictureCache());
        return;
    }

    g.setGradientFill (juce::ColourGradient (hubcolours::placeholderDark, area.getTopLeft(),
                                             hubcolours::softFill, area.getBottomRight(), false));
    g.fillRoundedRectangle (area, radius);

    g.setColour (hubcolours::hairline);
    g.drawRoundedRectangle (area, radius, 1.0f);

    // With empty text only the gradient and frame are drawn.
    if (placeholderText.isNotEmpty())
    {
        g.setColour (hubcolours::faintText);
        g.setFont (juce::FontOptions (placeholderFontHeight));
        g.drawText (placeholderText, area, juce::Justification::centred, true);
    }
}

void drawFreeTag (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (hubcolours::tagRed);
    // A corner radius of half the height makes both ends fully round.
    g.fillRoundedRectangle (area, area.getHeight() / 2.0f);

    g.setColour (hubcolours::card);
    g.setFont (juce::FontOptions (14.0f).withStyle ("Bold"));
    g.drawText (juce::String::fromUTF8 ("免费"), area, juce::Justification::centred, true);
}
