#include "clap/ClapDescriptor.h"

#include <clap/plugin-features.h>

namespace tola::clap
{
const clap_plugin_descriptor_t& veskDescriptor()
{
    // Name, maker, version and description come from the build's plug-in settings, the same
    // ones the VST3 module carries.
    static const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER,
                                      CLAP_PLUGIN_FEATURE_STEREO, nullptr };

    static const clap_plugin_descriptor_t descriptor {
        CLAP_VERSION_INIT,
        veskPluginId,
        JucePlugin_Name,
        JucePlugin_Manufacturer,
        "",  // url: the maker's site is a build setting of the online services
        "",  // manual_url
        "",  // support_url
        JucePlugin_VersionString,
        JucePlugin_Desc,
        features,
    };

    return descriptor;
}
}  // namespace tola::clap
