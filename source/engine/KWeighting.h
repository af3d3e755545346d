#pragma once

/** Biquad in transposed direct form II, double precision. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void reset() noexcept { s1 = s2 = 0.0; }
};

/** The BS.1770 K-weighting pre-filter (high shelf, then high pass) for any sample rate.
    Double precision: the loudness match compares the powers of two nearly equal signals. */
struct KWeighting
{
    Biquad shelf;
    Biquad highPass;

    void prepare (double sampleRate) noexcept;

    double process (double x) noexcept { return highPass.process (shelf.process (x)); }

    void reset() noexcept
    {
        shelf.reset();
        highPass.reset();
    }

    /** Runs two filters with the same coefficients side by side over k samples, adding the
        squares of their outputs to the sums: the same values as process() on each. */
    static void processPair (KWeighting& a, KWeighting& b, const float* xa, const float* xb, int k, double& sumA,
                             double& sumB) noexcept;
};
