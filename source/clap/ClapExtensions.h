#pragma once

// CLAP extensions that the CLAP headers we build against (1.1.x) do not carry. Each one is
// declared here exactly as the stable CLAP ABI defines it: the identifier string and the
// struct layouts must not change, hosts compare and call them as they are.

#include <clap/plugin.h>
#include <clap/string-sizes.h>

static CLAP_CONSTEXPR const char CLAP_EXT_TAIL[] = "clap.tail";
static CLAP_CONSTEXPR const char CLAP_EXT_RENDER[] = "clap.render";
static CLAP_CONSTEXPR const char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
static CLAP_CONSTEXPR const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

#ifdef __cplusplus
extern "C"
{
#endif

    //==============================================================================
    // Tail: how long the output keeps sounding after the input falls silent.
    typedef struct clap_plugin_tail
    {
        // Tail length in samples; INT32_MAX or more means an infinite tail.
        // [main-thread, audio-thread]
        uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
    } clap_plugin_tail_t;

    typedef struct clap_host_tail
    {
        // [audio-thread]
        void (CLAP_ABI* changed) (const clap_host_t* host);
    } clap_host_tail_t;

    //==============================================================================
    // Render: whether the host renders in real time or offline (bounce, freeze).
    enum
    {
        CLAP_RENDER_REALTIME = 0,
        CLAP_RENDER_OFFLINE = 1,
    };
    typedef int32_t clap_plugin_render_mode;

    typedef struct clap_plugin_render
    {
        // [main-thread]
        bool (CLAP_ABI* has_hard_realtime_requirement) (const clap_plugin_t* plugin);

        // Returns true when the mode could be applied.
        // [main-thread]
        bool (CLAP_ABI* set) (const clap_plugin_t* plugin, clap_plugin_render_mode mode);
    } clap_plugin_render_t;

    //==============================================================================
    // Audio-ports configurations: named main-port layouts (mono, stereo) the host may pick
    // while the plug-in is deactivated.
    typedef struct clap_audio_ports_config
    {
        clap_id id;
        char name[CLAP_NAME_SIZE];

        uint32_t input_port_count;
        uint32_t output_port_count;

        bool has_main_input;
        uint32_t main_input_channel_count;
        const char* main_input_port_type;

        bool has_main_output;
        uint32_t main_output_channel_count;
        const char* main_output_port_type;
    } clap_audio_ports_config_t;

    typedef struct clap_plugin_audio_ports_config
    {
        // [main-thread]
        uint32_t (CLAP_ABI* count) (const clap_plugin_t* plugin);

        // [main-thread]
        bool (CLAP_ABI* get) (const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);

        // [main-thread & plugin-deactivated]
        bool (CLAP_ABI* select) (const clap_plugin_t* plugin, clap_id config_id);
    } clap_plugin_audio_ports_config_t;

    typedef struct clap_host_audio_ports_config
    {
        // [main-thread]
        void (CLAP_ABI* rescan) (const clap_host_t* host);
    } clap_host_audio_ports_config_t;

    //==============================================================================
    // POSIX fd support: the plug-in's file descriptors watched by the host's main-thread reactor,
    // which calls on_fd when one is ready.
    enum
    {
        CLAP_POSIX_FD_READ = 1 << 0,
        CLAP_POSIX_FD_WRITE = 1 << 1,
        CLAP_POSIX_FD_ERROR = 1 << 2,
    };
    typedef uint32_t clap_posix_fd_flags_t;

    typedef struct clap_plugin_posix_fd_support
    {
        // Level-triggered: called again while the fd stays ready.
        // [main-thread]
        void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
    } clap_plugin_posix_fd_support_t;

    typedef struct clap_host_posix_fd_support
    {
        // [main-thread]
        bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);

        // [main-thread]
        bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);

        // [main-thread]
        bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
    } clap_host_posix_fd_support_t;

#ifdef __cplusplus
}
#endif
