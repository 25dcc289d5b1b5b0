#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>
#include <list>
#include <unordered_map>

/*  The machinery behind drawProductImage, visible to the tests and the benchmark.
    Everything here belongs to the message thread: nothing takes a lock, because only
    paint code reaches it.
*/
namespace hubpictures
{

/** One row of the picture table: a catalog product id and its BinaryData resource name. */
struct PictureTableRow
{
    const char* productId;
    const char* resourceName;
};

/** The ten plugin pictures and the three software pictures. */
const std::array<PictureTableRow, 13>& pictureTable() noexcept;

/** Decodes the product's built-in picture from the embedded resources, or returns a null
    image when the id has no table row, the resource is missing or cannot be decoded.
    Does not cache; every call decodes again. Any thread.
*/
juce::Image imageForProduct (const juce::String& productId);

/** The process-wide `pictureCache` lookup: decodes a product's picture on its first request
    and returns the stored result (possibly a null image) ever after. Message thread only.
*/
const juce::Image& pictureFor (const juce::String& productId);

/** How many times pictureFor has had to call imageForProduct in this process. Message thread only. */
int pictureDecodeCount() noexcept;

//==============================================================================
/** A bounded, least-recently-used store of reduced copies of pictures, keyed by product id
    and pixel size, so that a paint never has to shrink a full-size picture again.
    Message thread only; it has no lock.
*/
class ScaledPictureCache
{
public:
    /** Keeps at most `maxEntries` copies and about `maxBytes` of pixel data; the least recently
        used copies go first. The most recent copy is always kept, however large.
    */
    ScaledPictureCache (std::size_t maxEntries, std::size_t maxBytes);

    /** Returns the copy of `picture` at exactly `width` × `height` pixels stored under `key`,
        making it (with high-quality reduction) when it is not held yet.
        The key must always name the same picture.
    */
    juce::Image get (const juce::String& key, const juce::Image& picture, int width, int height);

    /** Drops every copy. */
    void clear();

    std::size_t size() const noexcept      { return recency.size(); }
    std::size_t bytesHeld() const noexcept { return bytes; }
    int copiesMade() const noexcept        { return made; }

    /** Reduces `source` to `width` × `height` by halving steps (each a 2 × 2 average)
        and one final bilinear step, so no source pixel is skipped.
    */
    static juce::Image reduce (const juce::Image& source, int width, int height);

private:
    struct Key
    {
        juce::String id;
        int width = 0, height = 0;

        bool operator== (const Key& other) const
        {
            return width == other.width && height == other.height && id == other.id;
        }
    };

    struct KeyHash
    {
        std::size_t operator() (const Key& key) const noexcept
        {
            return (std::size_t) key.id.hashCode64() ^ ((std::size_t) key.width * 0x9E3779B1u) ^ ((std::size_t) key.height << 20);
        }
    };

    struct Entry
    {
        Key key;
        juce::Image copy;
        std::size_t bytes = 0;
    };

    void evictBeyondLimits();

    std::size_t maxEntries, maxBytes;
    std::list<Entry> recency;   // front = most recently used
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index;
    std::size_t bytes = 0;
    int made = 0;
};

/** The process-wide cache that drawProductImage uses. Message thread only. */
ScaledPictureCache& scaledPictureCache();

//==============================================================================
/** Draws `picture` cover-cropped into `area` in its clip and hairline frame, exactly as
    drawProductImage does for a valid picture. With a cache, a picture that must shrink is
    drawn from a copy reduced to the pixel size it occupies at the context's current scale;
    without one, the full-size picture is resampled directly.
*/
void drawPictureInFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::Image& picture,
                         const juce::String& cacheKey, ScaledPictureCache* cache);

/** The rectangle the whole picture covers for `area`: scaled to cover it, horizontally centred,
    top-aligned. Everything outside `area` is clipped away by the caller.
*/
juce::Rectangle<float> coverPlacement (juce::Rectangle<float> area, int pictureWidth, int pictureHeight) noexcept;

} // namespace hubpictures
