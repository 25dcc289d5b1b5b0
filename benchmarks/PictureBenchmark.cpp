// The product list's picture path: one 44 x 51 slot per paint, drawn from the reduced
// copy that drawProductImage keeps, against resampling the full decoded picture each time.

#include "views/ProductPictureCache.h"
#include "views/ProductPictures.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace
{
    // A wide picture: the worst case, the most pixels for the slot's height.
    const juce::String productId { "glass-verb" };
    const juce::Rectangle<float> slot { 14.0f, 8.0f, 44.0f, 51.0f };

    void paintSlot (benchmark::State& state, bool cached)
    {
        const auto scale = (float) state.range (0);
        const auto& picture = hubpictures::pictureFor (productId);

        if (! picture.isValid())
        {
            state.SkipWithError ("no built-in picture");
            return;
        }

        juce::Image target (juce::Image::ARGB, (int) (72 * scale), (int) (72 * scale), true);
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));

        if (cached)
            drawProductImage (g, slot, productId, {}, 1.0f);   // makes the copy outside the timing

        for (auto _ : state)
        {
            if (cached)
                drawProductImage (g, slot, productId, {}, 1.0f);
            else
                hubpictures::drawPictureInFrame (g, slot, picture, productId, nullptr);

            benchmark::DoNotOptimize (target.getPixelData());
        }
    }

    void BM_RowPicture_ScaledCopy (benchmark::State& state)    { paintSlot (state, true); }
    void BM_RowPicture_FullPicture (benchmark::State& state)   { paintSlot (state, false); }

    BENCHMARK (BM_RowPicture_ScaledCopy)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
    BENCHMARK (BM_RowPicture_FullPicture)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

    /** Keeps each benchmark's CPU time per paint (the mean when repeated) and prints the ratios
        at the end; CPU time, because the build machine is shared.
    */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                const auto isMean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";

                if (run.run_type != Run::RT_Iteration && ! isMean)
                    continue;

                const auto name = juce::String (run.benchmark_name());
                const auto scale = name.fromLastOccurrenceOf ("/", false, false).getIntValue();
                times[{ name.contains ("ScaledCopy"), scale }] = run.GetAdjustedCPUTime();
            }
        }

        void printRatios() const
        {
            for (const auto scale : { 1, 2 })
            {
                const auto cached = times.find ({ true, scale });
                const auto direct = times.find ({ false, scale });

                if (cached != times.end() && direct != times.end() && cached->second > 0.0)
                    std::printf ("scale %d: full picture %.1f us, scaled copy %.1f us per paint (CPU), ratio %.2fx\n",
                                 scale, direct->second, cached->second, direct->second / cached->second);
            }
        }

    private:
        std::map<std::pair<bool, int>, double> times;
    };
} // namespace

int main (int argc, char** argv)
{
    // Fonts, images and the message-thread checks in the drawing code want JUCE's GUI environment.
    juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();

    benchmark::Shutdown();
    return 0;
}
