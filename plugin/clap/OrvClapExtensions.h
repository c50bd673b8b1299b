#pragma once

// The CLAP headers we build against (CLAP 1.1.1) predate two extensions this plug-in offers: the
// tail length and the host's track information. Their ids, structs and field order follow the
// published CLAP 1.2 ABI, so hosts built against newer headers talk to them unchanged.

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

#ifdef __cplusplus
}
#endif
