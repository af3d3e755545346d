/*
 * Holds the parameter ID strings as inline constexpr pointers, so every translation unit shares
 * one definition. parameterIds lists all of them in layout order. Factory preset rows find
 * parameters by comparing text against literals such as "attack" and "focus", so the spellings
 * here and there must stay identical.
 */
#pragma once

namespace kelvor
{
/** Parameter IDs. They are stored in hosts' projects and in preset files: never change them. */
namespace ids
{
    // Each string is spelled exactly as its constant's name. A new id must also be added to
    // parameterIds below, whose size is deduced from its initialiser.
    inline constexpr const char* attack = "attack";
    inline constexpr const char* sustain = "sustain";
    inline constexpr const char* attackTone = "attackTone";
    inline constexpr const char* sustainTone = "sustainTone";
    inline constexpr const char* speed = "speed";
    inline constexpr const char* band = "band";
    inline constexpr const char* focus = "focus";
    inline constexpr const char* mix = "mix";
    inline constexpr const char* output = "output";
    inline constexpr const char* clip = "clip";
    inline constexpr const char* autoGain = "autoGain";
    inline constexpr const char* extSc = "extSc";
    inline constexpr const char* scGain = "scGain";
    inline constexpr const char* bypass = "bypass";
    inline constexpr const char* stmode = "stmode";
    inline constexpr const char* delta = "delta";
    inline constexpr const char* bite = "bite";
    inline constexpr const char* autoSet = "autoSet";
}  // namespace ids

/** All 18 IDs in layout (host) order. */
inline constexpr const char* parameterIds[] = { ids::attack,   ids::sustain, ids::attackTone, ids::sustainTone, ids::speed,
                                                ids::band,     ids::focus,   ids::mix,        ids::output,      ids::clip,
                                                ids::autoGain, ids::extSc,   ids::scGain,     ids::bypass,      ids::stmode,
                                                ids::delta,    ids::bite,    ids::autoSet };
}  // namespace kelvor
