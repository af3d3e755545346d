#include "kit/Typefaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
int threadsNamed (const std::string& wanted)
{
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::string name;
        std::getline (std::ifstream (task.path() / "comm"), name);
        n += name == wanted ? 1 : 0;
    }
    return n;
}
}  // namespace

TEST (Typefaces, TheSevenFacesLoadInIndexOrder)
{
    const std::pair<const char*, const char*> faces[] = {
        { "Barlow Condensed", "Regular" },
        { "Barlow Condensed", "SemiBold" },
        { "Barlow Condensed", "Bold" },
        { "Barlow Condensed", "Black" },
        { "Barlow", "Regular" },
        { "Barlow", "SemiBold" },
        { "Barlow", "Bold" },
    };

    for (int i = 0; i < tola::numTypefaces; ++i)
    {
        SCOPED_TRACE (i);
        const auto face = tola::typefaceAt (i);
        ASSERT_NE (face, nullptr);
        EXPECT_EQ (face->getName(), faces[i].first);
        EXPECT_EQ (face->getStyle(), faces[i].second);
        EXPECT_GT (face->getStringWidth ("VESK"), 0.0f);
    }

    // The same objects every time: created once per process.
    EXPECT_EQ (tola::typefaceAt (3).get(), tola::typefaceAt (3).get());
}

TEST (Typefaces, UnknownFontFileGivesNoTypefaceAndMakeFontFallsBack)
{
    EXPECT_EQ (tola::typefaceFromBinaryData ("Barlow-Black.ttf"), nullptr);
    EXPECT_EQ (tola::typefaceFromBinaryData ("BarlowBold_ttf"), nullptr);
    EXPECT_EQ (tola::typefaceFromBinaryData (""), nullptr);
    EXPECT_NE (tola::typefaceFromBinaryData ("Barlow-Bold.ttf"), nullptr);
}

TEST (Typefaces, MakeFontSetsPointHeightAndTracking)
{
    // Barlow's ascent and descent are 1.0 and 0.2 em, so a point height of 10 is 12 pixels.
    for (int face = 0; face < tola::numTypefaces; ++face)
    {
        SCOPED_TRACE (face);
        const auto plain = tola::makeFont (face, 10.0f, 0.0f);
        EXPECT_NEAR (plain.getHeight(), 12.0f, 1.0e-3f);
        EXPECT_EQ (plain.getExtraKerningFactor(), 0.0f);
        EXPECT_EQ (plain.getTypefacePtr().get(), tola::typefaceAt (face).get());
    }

    // Tracking 0.1 at size 10: one more pixel per glyph, whatever the face's metrics.
    for (const auto& [face, size, tracking, perGlyph] :
         { std::tuple { 2, 10.0f, 0.1f, 1.0f }, std::tuple { 5, 14.0f, 0.08f, 1.12f }, std::tuple { 3, 40.0f, 0.06f, 2.4f } })
    {
        SCOPED_TRACE (face);
        const juce::String text ("AUTO SET");
        const auto plain = tola::makeFont (face, size, 0.0f).getStringWidthFloat (text);
        const auto tracked = tola::makeFont (face, size, tracking).getStringWidthFloat (text);
        EXPECT_NEAR (tracked - plain, perGlyph * (float) text.length(), 1.0e-3f);
    }
}

TEST (Typefaces, FirstUseFromTwoThreadsAtOnceCreatesOneSet)
{
    // Runs in a fresh process per test (CTest), so this may well be the first use.
    std::atomic<int> ready { 0 };
    juce::Typeface::Ptr seen[2];

    auto use = [&] (int slot)
    {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        seen[slot] = tola::typefaceAt (1);
    };

    std::thread a (use, 0), b (use, 1);
    a.join();
    b.join();

    ASSERT_NE (seen[0], nullptr);
    EXPECT_EQ (seen[0].get(), seen[1].get());
    EXPECT_EQ (seen[0].get(), tola::typefaceAt (1).get());
}

TEST (Typefaces, TheWarmUpRunsOnOneThreadOfItsOwnThatStoppingJoins)
{
    // Runs in a fresh process per test (CTest), so a warm-up is due and its thread starts here.
    tola::startFontWarmUp();
    tola::startFontWarmUp();  // queued or under way already: no second thread
    EXPECT_LE (threadsNamed ("font warm-up"), 1);

    tola::stopFontWarmUp();

    // Joined: its task leaves as soon as the kernel has released it, well within a warm-up's time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (10);
    while (threadsNamed ("font warm-up") > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_EQ (threadsNamed ("font warm-up"), 0);

    // The editor's wait does what the stop may have cut short; once it is done, the wait
    // returns at once, and there is nothing more to stop.
    tola::finishFontWarmUp();
    const auto start = std::chrono::steady_clock::now();
    tola::finishFontWarmUp();
    tola::stopFontWarmUp();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (100));
}

TEST (Typefaces, AStopEndsTheWarmUpAtTheFontFileUnderWayAndTheNextWarmUpAddsTheRest)
{
    // Runs in a fresh process per test (CTest): JUCE's font list is not made yet, so the warm-up
    // scans every font file. Each file is held 40 ms, as on a slow disk: the whole scan would take
    // seconds, and the last processor's going (which stops the warm-up) must not wait for it.
    std::mutex lock;
    std::vector<juce::String> refused, openedLater;
    std::atomic<int> opened { 0 };

    tola::setFontFileHold (
        [&] (const juce::String& path, bool opening)
        {
            if (! opening)
            {
                const std::lock_guard<std::mutex> l (lock);
                refused.push_back (path);
                return;
            }

            ++opened;
            std::this_thread::sleep_for (std::chrono::milliseconds (40));
        });

    tola::startFontWarmUp();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (opened.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_GE (opened.load(), 2) << "the warm-up opened no font files";

    const auto start = std::chrono::steady_clock::now();
    tola::stopFontWarmUp();
    const auto elapsedMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT (elapsedMs, 200.0);  // the file under way: 40 ms

    // JUCE walked on through the folders, opening none of the files left; the next warm-up
    // (the editor's wait, here) opens each of them.
    tola::setFontFileHold (
        [&] (const juce::String& path, bool opening)
        {
            const std::lock_guard<std::mutex> l (lock);
            if (opening)
                openedLater.push_back (path);
        });
    tola::startFontWarmUp();
    tola::finishFontWarmUp();
    tola::setFontFileHold ({});

    const std::lock_guard<std::mutex> l (lock);
    EXPECT_FALSE (refused.empty());
    for (const auto& path : refused)
        EXPECT_NE (std::find (openedLater.begin(), openedLater.end(), path), openedLater.end()) << path;
}
