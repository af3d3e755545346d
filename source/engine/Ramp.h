#pragma once

/** A linear control ramp: moves `current` to `target` in equal steps, one per sample.
    An unchanged target never restarts a ramp, so a parameter that sits still costs nothing. */
struct Ramp
{
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int remaining = 0;

    void retarget (float value, int length) noexcept
    {
        if (value == target)
            return;

        target = value;
        if (length > 0)
        {
            step = (target - current) / static_cast<float> (length);
            remaining = length;
        }
        else
        {
            snap();
        }
    }

    void advance() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            if (--remaining == 0)
                current = target;  // no drift from the summed steps
        }
    }

    /** Advances k samples and writes the value each sample sees (current after its advance). */
    void fill (float* out, int k) noexcept
    {
        if (remaining == 0)
        {
            const float c = current;
            for (int i = 0; i < k; ++i)
                out[i] = c;
            return;
        }

        // Steps while the ramp runs (the last one lands exactly on the target), then the target.
        const int moving = remaining < k ? remaining : k;
        const float s = step;
        float c = current;
        for (int i = 0; i < moving; ++i)
        {
            c += s;
            out[i] = c;
        }
        remaining -= moving;
        if (remaining == 0)
        {
            c = target;
            out[moving - 1] = c;
            for (int i = moving; i < k; ++i)
                out[i] = c;
        }
        current = c;
    }

    /** Advances k samples where nobody needs the values, with the same result as k advances. */
    void skip (int k) noexcept
    {
        if (remaining == 0)
            return;

        if (remaining <= k)
        {
            current = target;
            remaining = 0;
            return;
        }

        for (int i = 0; i < k; ++i)
            current += step;
        remaining -= k;
    }

    /** Jumps to the target at once. */
    void snap() noexcept
    {
        current = target;
        step = 0.0f;
        remaining = 0;
    }

    /** Sets both ends to one value, at rest. */
    void reset (float value) noexcept
    {
        target = value;
        snap();
    }

    bool isMoving() const noexcept { return remaining > 0; }
    bool isZero() const noexcept { return current == 0.0f && target == 0.0f; }
};
