#pragma once

#include <clap/plugin.h>

namespace tola::clap
{
/** The plug-in's CLAP ID: the maker's domain reversed and the product name. Hosts store it
    in their projects to find the plug-in again: it never changes. */
inline constexpr const char* veskPluginId = "com.toladsp.vesk";

/** The plug-in's CLAP descriptor: ID, name, maker, version, description and features. */
const clap_plugin_descriptor_t& veskDescriptor();
}  // namespace tola::clap
