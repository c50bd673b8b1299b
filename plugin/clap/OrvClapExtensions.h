#pragma once

// The CLAP headers we build against (CLAP 1.1.1) predate three extensions this plug-in uses: the
// tail length, the host's track information and the host's file descriptor watch. Their ids,
// structs and field order follow the published CLAP ABI, so hosts built against newer headers talk
// to them unchanged.

#include <clap/plugin.h>
#include <clap/string-sizes.h>

#ifdef __cplusplus
extern "C" {
#endif

//==============================================================================
static CLAP_CONSTEXPR const char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_tail
{
    // Tail length in samples; INT32_MAX or more stands for an endless tail.
    // [main-thread, audio-thread]
    uint32_t (CLAP_ABI* get) (const clap_plugin_t* plugin);
} clap_plugin_tail_t;

//==============================================================================
typedef struct clap_color
{
    uint8_t alpha;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
} clap_color_t;

static CLAP_CONSTEXPR const char CLAP_EXT_TRACK_INFO[] = "clap.track-info/1";

// Hosts that shipped while track info was a draft ask for it under this id; the layout is the same.
static CLAP_CONSTEXPR const char CLAP_EXT_TRACK_INFO_COMPAT[] = "clap.track-info.draft/1";

enum
{
    CLAP_TRACK_INFO_HAS_TRACK_NAME = 1 << 0,
    CLAP_TRACK_INFO_HAS_TRACK_COLOR = 1 << 1,
    CLAP_TRACK_INFO_HAS_AUDIO_CHANNEL = 1 << 2,
    CLAP_TRACK_INFO_IS_FOR_RETURN_TRACK = 1 << 3,
    CLAP_TRACK_INFO_IS_FOR_BUS = 1 << 4,
    CLAP_TRACK_INFO_IS_FOR_MASTER = 1 << 5,
};

typedef struct clap_track_info
{
    uint64_t flags; // CLAP_TRACK_INFO_* above
    char name[CLAP_NAME_SIZE];
    clap_color_t color;
    int32_t audio_channel_count;
    const char* audio_port_type;
} clap_track_info_t;

typedef struct clap_plugin_track_info
{
    // The host's track information changed; the plug-in asks for it again. [main-thread]
    void (CLAP_ABI* changed) (const clap_plugin_t* plugin);
} clap_plugin_track_info_t;

typedef struct clap_host_track_info
{
    // Fills info and returns true when the host knows the track. [main-thread]
    bool (CLAP_ABI* get) (const clap_host_t* host, clap_track_info_t* info);
} clap_host_track_info_t;

//==============================================================================
// The host watches file descriptors in its own event loop and tells the plug-in when one is ready,
// so the plug-in's windows react to input at once instead of at its next timer tick.
static CLAP_CONSTEXPR const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum
{
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};

typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    // A watched descriptor is ready; flags says how. [main-thread]
    void (CLAP_ABI* on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    // Each returns false when the host refuses or does not know the descriptor. [main-thread]
    bool (CLAP_ABI* register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (CLAP_ABI* modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (CLAP_ABI* unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

#ifdef __cplusplus
}
#endif
