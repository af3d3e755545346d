/*
 * Builds a table of the processor's parameters once, with a CLAP ID, a step count and a bypass
 * mark for each, and answers the host's parameter queries from it. The constructor fills entries
 * in the processor's order, then byId with pointers into that vector sorted by ID, so a lookup by
 * host index is direct and a lookup by ID is a binary search. Entry addresses go to the host as
 * cookies and come back in events, which is why entries is never grown after construction. Every
 * value passes through the static conversions, which clamp before scaling.
 */
#include "clap/ClapParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tola::clap
{
namespace
{
    // More values than this is a fine-grained continuous control, not a list of choices.
    constexpr int maxSteppedValues = 4096;

    // Gives 0 for continuous parameters and for discrete ones reporting fewer than 2 or more than
    // maxSteppedValues steps; a switch reporting 2 steps gives 2, so its CLAP values are 0 and 1.
    int steppedValueCount (const juce::AudioProcessorParameter& parameter)
    {
        if (! parameter.isDiscrete() && ! parameter.isBoolean())
            return 0;

        const auto steps = parameter.getNumSteps();
        return steps >= 2 && steps <= maxSteppedValues ? steps : 0;
    }

    // Without a hosted parameter ID the hash comes from the index as text, so such an ID moves
    // whenever parameters are reordered.
    juce::String stringIdOf (juce::AudioProcessorParameter& parameter)
    {
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
            return hosted->getParameterID();

        return juce::String (parameter.getParameterIndex());
    }
}  // namespace

ClapParameters::ClapParameters (juce::AudioProcessor& processor)
{
    const auto& parameters = processor.getParameters();
    auto* bypass = processor.getBypassParameter();

    // With the full size reserved, no push_back below reallocates, and the vector does not grow
    // after this loop, so element addresses kept in byId and handed out as cookies stay valid.
    entries.reserve (static_cast<std::size_t> (parameters.size()));

    for (auto* parameter : parameters)
    {
        Entry entry;
        entry.parameter = parameter;
        entry.index = parameter->getParameterIndex();
        entry.numSteps = steppedValueCount (*parameter);
        entry.isBypass = parameter == bypass;
        entry.id = idFor (stringIdOf (*parameter));

        // Two IDs hashing alike would make one parameter unreachable; step on to a free one.
        // The outcome depends only on the parameter list, so it is as stable as the list.
        const auto taken = [this] (clap_id id)
        { return std::any_of (entries.begin(), entries.end(), [id] (const Entry& e) { return e.id == id; }); };

        // Linear probing against the entries made so far: a hash of 0x7fffffff that is already
        // taken wraps to 0, because the mask clears the carried bit. jassertfalse stops debug
        // builds so that a collision gets noticed.
        while (taken (entry.id))
        {
            jassertfalse;
            entry.id = (entry.id + 1) & 0x7fffffffu;
        }

        entries.push_back (entry);
    }

    // byId is filled only after entries is complete, so its pointers aim at the vector's final
    // storage.
    for (const auto& entry : entries)
        byId.push_back (&entry);

    // The probing above leaves the IDs unique, so after sorting each ID matches one entry and find
    // can rely on lower_bound.
    std::sort (byId.begin(), byId.end(), [] (const Entry* a, const Entry* b) { return a->id < b->id; });
}

const ClapParameters::Entry* ClapParameters::at (std::uint32_t index) const noexcept
{
    return index < entries.size() ? &entries[index] : nullptr;
}

// The cookie is used only when it points inside entries, on an element boundary, and its entry
// carries the requested ID; anything else falls back to the binary search over byId.
const ClapParameters::Entry* ClapParameters::find (clap_id id, const void* cookie) const noexcept
{
    // A cookie is only trusted when it is one of ours and names the same ID.
    if (cookie != nullptr && ! entries.empty())
    {
        const auto first = reinterpret_cast<std::uintptr_t> (entries.data());
        const auto address = reinterpret_cast<std::uintptr_t> (cookie);
        // When the address lies below the vector, this unsigned subtraction wraps, but the address
        // >= first test is evaluated first and rejects that case.
        const auto offset = address - first;

        if (address >= first && offset < entries.size() * sizeof (Entry) && offset % sizeof (Entry) == 0)
            if (const auto* candidate = static_cast<const Entry*> (cookie); candidate->id == id)
                return candidate;
    }

    const auto it = std::lower_bound (byId.begin(), byId.end(), id, [] (const Entry* e, clap_id value) { return e->id < value; });
    return it != byId.end() && (*it)->id == id ? *it : nullptr;
}

bool ClapParameters::getInfo (std::uint32_t index, clap_param_info_t& info) const
{
    const auto* entry = at (index);
    if (entry == nullptr)
        return false;

    std::memset (&info, 0, sizeof (info));
    info.id = entry->id;
    // The entry's own address is the cookie, so parameter events the host sends back can be
    // matched by find without a search.
    info.cookie = const_cast<Entry*> (entry);

    info.flags = 0;
    if (entry->parameter->isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;
    if (entry->numSteps > 0)
        info.flags |= CLAP_PARAM_IS_STEPPED;
    // Bypass is flagged stepped even when numSteps is 0; its range then stays 0 to 1, since
    // max_value depends only on numSteps.
    if (entry->isBypass)
        info.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;

    entry->parameter->getName (CLAP_NAME_SIZE - 1).copyToUTF8 (info.name, CLAP_NAME_SIZE);
    info.module[0] = 0;

    info.min_value = 0.0;
    // A choice with 3 options spans 0 to 2; a continuous parameter spans 0 to 1.
    info.max_value = entry->numSteps > 0 ? static_cast<double> (entry->numSteps - 1) : 1.0;
    info.default_value = toClapValue (*entry, entry->parameter->getDefaultValue());
    return true;
}

double ClapParameters::currentValue (const Entry& entry) { return toClapValue (entry, entry.parameter->getValue()); }

// Example: 3 steps and normalised 0.6 give 0.6 * 2 = 1.2, which rounds to 1. A normalised value
// outside 0 to 1 is clamped first.
double ClapParameters::toClapValue (const Entry& entry, float normalised) noexcept
{
    const auto v = static_cast<double> (juce::jlimit (0.0f, 1.0f, normalised));

    if (entry.numSteps > 0)
        return std::round (v * (entry.numSteps - 1));

    return v;
}

float ClapParameters::toNormalised (const Entry& entry, double clapValue) noexcept
{
    // NaN or infinity returns the current value, so applying the result changes nothing.
    if (! std::isfinite (clapValue))
        return entry.parameter->getValue();

    if (entry.numSteps > 0)
    {
        // numSteps is at least 2 here, so last is at least 1 and the division below cannot be by
        // zero. With 3 steps, 1.5 gives step 1 and normalised 0.5.
        const auto last = static_cast<double> (entry.numSteps - 1);
        // A stepped value is truncated to its step; the small allowance keeps 1.9999999999 at 2.
        const auto step = std::floor (juce::jlimit (0.0, last, clapValue) + 1.0e-9);
        return static_cast<float> (juce::jmin (step, last) / last);
    }

    return static_cast<float> (juce::jlimit (0.0, 1.0, clapValue));
}

bool ClapParameters::valueToText (clap_id id, double value, char* display, std::uint32_t size) const
{
    const auto* entry = find (id);
    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    // The text is limited to size - 1 characters so that copyToUTF8 has room for the terminator.
    const auto text = entry->parameter->getText (toNormalised (*entry, value), static_cast<int> (size) - 1);
    text.copyToUTF8 (display, size);
    return true;
}

bool ClapParameters::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* entry = find (id);
    if (entry == nullptr || display == nullptr)
        return false;

    // The parsed normalised value goes through toClapValue, so the host gets a step index for
    // stepped parameters and 0 to 1 otherwise.
    value = toClapValue (*entry, entry->parameter->getValueForText (juce::String::fromUTF8 (display)));
    return true;
}

clap_id ClapParameters::idFor (const juce::String& parameterId) noexcept
{
    std::uint32_t hash = 2166136261u;  // FNV-1a, 32 bits

    // The hash runs over the UTF-8 bytes one at a time, so equal string IDs give equal CLAP IDs on
    // every load.
    for (auto p = parameterId.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= static_cast<std::uint8_t> (*p);
        hash *= 16777619u;
    }

    return hash & 0x7fffffffu;  // clear of CLAP_INVALID_ID, positive for hosts that store signed
}
}  // namespace tola::clap
