#pragma once

#include <clap/ext/params.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace tola::clap
{
/** The processor's parameters as a CLAP host sees them.

    IDs: a 31-bit FNV-1a hash of each parameter's string ID, so that they stay the same when
    parameters are added or reordered (hosts store them in projects and automation).
    Values: stepped parameters (choices, switches) are their index, 0 to steps - 1, as CLAP's
    stepped flag asks; continuous ones are the parameter's normalised value, 0 to 1, so that a
    host's automation lane follows the control's own curve (the focus knob is logarithmic).
    Texts come from the parameters themselves, exactly as the VST3 module shows them. */
class ClapParameters
{
public:
    struct Entry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        clap_id id = CLAP_INVALID_ID;
        int index = 0;     // in the processor's parameter list
        int numSteps = 0;  // number of values of a stepped parameter; 0 when continuous
        bool isBypass = false;
    };

    explicit ClapParameters (juce::AudioProcessor& processor);

    std::uint32_t count() const noexcept { return static_cast<std::uint32_t> (entries.size()); }

    /** The entry at a host index (the processor's order), or nullptr. */
    const Entry* at (std::uint32_t index) const noexcept;

    /** The entry for a CLAP ID, or nullptr. A cookie from get_info is used when it matches. */
    const Entry* find (clap_id id, const void* cookie = nullptr) const noexcept;

    bool getInfo (std::uint32_t index, clap_param_info_t& info) const;

    /** The current value in the CLAP domain. */
    static double currentValue (const Entry& entry);

    static double toClapValue (const Entry& entry, float normalised) noexcept;

    /** The normalised value for a CLAP value (clamped to the range; stepped values are
        truncated to their step, as CLAP defines). */
    static float toNormalised (const Entry& entry, double clapValue) noexcept;

    bool valueToText (clap_id id, double value, char* display, std::uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    /** The stable CLAP ID of a parameter ID. */
    static clap_id idFor (const juce::String& parameterId) noexcept;

private:
    std::vector<Entry> entries;
    std::vector<const Entry*> byId;  // sorted by ID
};
}  // namespace tola::clap
