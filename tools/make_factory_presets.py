#!/usr/bin/env python3
"""Writes ORV-Nimbra's factory presets and delay-network settings as readable XML.

    python3 tools/make_factory_presets.py

Writes resources/presets (the factory bank, one .orvnimbra file per preset) and resources/settings
(the seven .orvnimbraparam delay-network settings). The build turns both folders into the banks
built into the plug-in (resources/CMakeLists.txt), so run this after changing a row and commit its
output with it.

Every preset row starts from the plug-in's parameter defaults and names only what makes the preset
what it is, in the units a sound designer thinks in; the helpers below turn them into the
normalised values the state document holds. What the knobs do:

    size        how long the network rings: recirculation 1 - (1 - size)^2. The time to fall by
                60 dB grows steeply towards 1 and depends on the setting's line lengths: about
                0.8 s at 0.3 (a booth), 1.5 s at 0.45 (a small room), 2.5 s at 0.55 to 0.6
                (a big room, a plate), 11 s at 0.76 (a cathedral), 15 to 25 s at 0.85, a minute
                and more above 0.9; at 1 the tail never fades. A preset that names a room, booth,
                chamber, plate, hall or cathedral rings out like one, within 30 s at the most
                (tests/unit/core/FactoryPresetsTest.cpp), unless it asks for more: long, huge
                and endless spaces, pads, sequences and FX.
    detune      modulation depth of the delay lines (depth = detune^2): 0.2 crisp, 0.8 lush, chorus-y
    predelay    milliseconds (up to 4000), or a note value such as "1/8" that follows the host tempo
    gate        closes the reverb below a threshold of (100 gate - 100) dB: gated drum rooms
    ducking     lowers the wet signal while the input (or the side-chain, sidechain=True) is loud
    stereo      width of the wet signal, 0 mono to 1 full width
    bits, rate  bit depth (2 to 24) and sample rate in Hz of the wet signal: lo-fi character
    mix         grain share of the wet signal (0 reverb only, 1 grains only)
    route       "beside" grains cut from the input beside the reverb, "of" grains cut from the
                reverb's output, "into" grains fed into the reverb
    tunes       the grain step sequence in semitones, one entry per step (1 to 16 steps)
    play        "order" or "random" through the steps
    sync        grains start on a note value of the host tempo ("1/16", "1/8T", "1/4." ...);
                without it they run free at a rate set by gsize and density
    gsize       grain length, 2 ms at 0 to 500 ms at 1
    density     how many grains overlap (1 voice at 0, 19 at 1)
    gdetune     random pitch of each grain (up to a semitone at 1)
    window      grain envelope 0 to 12: 0-5 flat tops with longer fades, 6-11 sharp attack ramps
                peaking later, 12 a Hann bell
    echo        feedback of the ping-pong grain delay (0 dry grains, 0.6 long trails)
    echo_time   grain delay time as a factor of the grain length or sync step (0.1 to 4)
    colour      tilt of the grain echoes in percent: + thins the lows, - darkens the highs
    tank, tank_fb  share and feedback of the second tank that diffuses the grains
    eq          up to five bands on the wet signal (helpers hp, lp, bell, low_shelf, ...)
    setting     one of the seven delay-network settings below
"""

import math
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.dont_write_bytecode = True  # keep resources/ free of caches
sys.path.insert(0, str(ROOT / "resources"))
from assemble_banks import format_document  # noqa: E402  (the same writer the bank build uses)

import xml.etree.ElementTree as ET  # noqa: E402

PRESETS_DIR = ROOT / "resources" / "presets"
SETTINGS_DIR = ROOT / "resources" / "settings"
FACTORY = "Factory ORV"
DESIGNER = "Talvi Brennock"
DESIGNER_INITIALS = "TB"
PRESET_EXTENSION = ".orvnimbra"
SETTING_EXTENSION = ".orvnimbraparam"

# ---------------------------------------------------------------------------------------------
# The seven delay-network settings, in bank order. Values as the settings were measured and
# stored: delays in samples at 44.1 kHz, gains as single-precision values printed as doubles.

SETTING_NAMES = ["Default Crisp", "Long Delays", "Room Big", "Vintage Lush", "Vintage Lush II",
                 "Smooth", "Crisp Short"]

SETTING_TABLE = """
delay00 272 430 454 430 430 823 265
delay01 126 323 323 323 323 901 132
delay02 559 172 668 143 77 270 657
delay03 498 477 179 477 179 477 477
delay04 692 842 651 842 842 842 1211
delay05 367 1662 1827 1662 1662 1269 444
delay06 1051 753 1482 753 1482 753 930
delay07 684 788 1012 684 1012 684 684
delay08 1607 2079 3910 3337 2301 2987 1569
delay09 1055 2682 988 2748 2696 2506 843
delay10 2048 3773 1140 1518 1941 1518 1360
delay11 1209 3254 1297 1728 952 2346 2840
delay12 242 816 816 816 816 816 121
delay13 183 74 247 412 256 481 765
delay14 379 732 732 732 732 732 923
delay15 887 412 114 412 73 629 297
delay16 489 868 868 868 868 868 652
delay17 65 1193 1193 1193 695 1193 966
delay18 425 1404 1404 1404 1404 1404 290
delay19 768 818 507 818 754 818 567
delay20 862 2136 2136 2136 2136 2136 2594
delay21 2503 2336 2371 1891 1740 1089 2669
delay22 1075 2148 329 2148 2148 2148 1891
delay23 1590 2921 2685 1747 1545 1747 1456
input00 0.9799999594688416 0.9799999594688416 0.9799999594688416 0.9799999594688416 0.9799999594688416 0.9799999594688416 0.9799999594688416
input01 -0.4403000175952911 -0.4789000153541565 -0.4789000153541565 -0.4789000153541565 -0.4789000153541565 -0.4789000153541565 -0.8370000123977661
input02 0.9299999475479126 0.9299999475479126 0.9299999475479126 0.9299999475479126 0.9299999475479126 0.9299999475479126 -0.774399995803833
input03 -0.5159000158309937 -0.6082000136375427 -0.6082000136375427 -0.6082000136375427 -0.6082000136375427 -0.6082000136375427 0.9999999403953552
input04 0.8339999318122864 0.8339999318122864 0.8339999318122864 0.8339999318122864 0.8339999318122864 0.8339999318122864 0.9999999403953552
input05 0.7209999561309814 0.681399941444397 0.5874999761581421 0.681399941444397 0.5874999761581421 0.681399941444397 -0.7150999903678894
input06 -0.5045999884605408 -0.6055999994277954 -0.6055999994277954 -0.6055999994277954 -0.6055999994277954 -0.6055999994277954 0.9999999403953552
input07 0.9399999380111694 0.9399999380111694 0.9399999380111694 0.9399999380111694 0.9399999380111694 0.9399999380111694 -0.663100004196167
output100 0.2603999674320221 0.2603999674320221 0.4540999531745911 0.2603999674320221 0.7231999635696411 0.6004999876022339 0.8522999286651611
output101 0.6737999320030212 0.6737999320030212 0.4549999535083771 0.9999999403953552 -2.526212483644485e-8 -2.526212483644485e-8 -2.526212483644485e-8
output102 0.8189999461174011 -0.6735000014305115 -0.6284000277519226 -0.6735000014305115 -0.4565000236034393 0.9999999403953552 0.8189999461174011
output103 0.5099999904632568 0.9999999403953552 0.5099999904632568 0.5099999904632568 0.5099999904632568 0.8829999566078186 0.4600999653339386
output104 -0.3333000242710114 -0.5710000395774841 -0.45210000872612 -0.5710000395774841 -0.4573000073432922 -0.5989000201225281 0.7027999758720398
output105 0.7395999431610107 0.7395999431610107 0.4531999528408051 0.3224999606609344 0.4531999528408051 -2.526212483644485e-8 0.7557999491691589
output106 0.5299999713897705 -0.2623000144958496 -0.451200008392334 -0.2623000144958496 -0.2623000144958496 0.8631999492645264 -2.526212483644485e-8
output107 0.6399999856948853 0.6399999856948853 0.4315999746322632 0.3982999622821808 0.4315999746322632 -0.5706000328063965 -2.526212483644485e-8
output200 0.5757999420166016 -0.5710000395774841 0.9999999403953552 -0.5710000395774841 -0.6043000221252441 0.9999999403953552 -2.526212483644485e-8
output201 0.8061999678611755 0.4922999739646912 -1.0 0.4922999739646912 0.7255999445915222 0.9999999403953552 0.9999999403953552
output202 0.9999999403953552 0.7273999452590942 0.9225999712944031 0.7273999452590942 0.9225999712944031 -2.526212483644485e-8 -2.526212483644485e-8
output203 0.8065999746322632 0.6962999701499939 0.9999999403953552 0.6962999701499939 0.9999999403953552 -2.526212483644485e-8 -2.526212483644485e-8
output204 0.6757999658584595 0.6633999347686768 -1.0 0.6633999347686768 -0.7864000201225281 -2.526212483644485e-8 -2.526212483644485e-8
output205 0.521899938583374 -0.7770000100135803 0.7603999376296997 0.7603999376296997 0.7603999376296997 -2.526212483644485e-8 -2.526212483644485e-8
output206 0.6276999711990356 0.8312999606132507 0.8312999606132507 -0.7301000356674194 0.8312999606132507 0.8301999568939209 0.9999999403953552
output207 0.8836999535560608 0.9999999403953552 0.9999999403953552 0.9218999743461609 -1.0 -0.7554000020027161 0.9999999403953552
"""

# The setting a processor starts with; the "Default" preset carries it so that loading it leaves
# the network as a new instance has it.
DEFAULT_SETTING = {
    "delay": [454, 323, 668, 179, 651, 1827, 1482, 1012, 3910, 988, 1140, 1297,
              816, 247, 732, 114, 868, 1193, 1404, 507, 2136, 2371, 329, 2685],
    "input": [0.98, 0.95, 0.93, 0.965, 0.834, 0.912, 0.98, 0.94],
    "output1": [0.57, 0.3, 0.4, 0.51, 0.3, 0.45, 0.53, 0.64],
    "output2": [0.98, 0.95, 0.93, 0.965, 0.834, 0.912, 0.98, 0.94],
}


def setting_keys():
    keys = ["delay%02d" % i for i in range(24)]
    keys += ["input%02d" % i for i in range(8)]
    keys += ["output1%02d" % i for i in range(8)]
    keys += ["output2%02d" % i for i in range(8)]
    return keys


def load_settings():
    """name -> list of (key, text) in document order."""
    rows = [line.split() for line in SETTING_TABLE.strip().splitlines()]
    assert [r[0] for r in rows] == setting_keys(), "setting table keys out of order"
    settings = {}
    for column, name in enumerate(SETTING_NAMES, start=1):
        values = []
        for row in rows:
            text = row[column]
            if row[0].startswith("delay"):
                text = "%.1f" % float(text)  # delays are stored with one decimal: 272.0
            values.append((row[0], text))
        settings[name] = values
    texts = [number(v) for group in ("delay", "input", "output1", "output2")
             for v in DEFAULT_SETTING[group]]
    settings["Default"] = list(zip(setting_keys(), texts))
    return settings


def setting_element(name, settings):
    element = ET.Element("customreverbsettings")
    element.set("name", name)
    for key, text in settings[name]:
        element.set(key, text)
    return element


# ---------------------------------------------------------------------------------------------
# Parameter values.

def number(value):
    """A readable decimal: whole values keep one decimal as the plug-in writes them (1.0)."""
    value = round(float(value), 10)
    if value == int(value):
        return "%.1f" % value
    return ("%.10f" % value).rstrip("0")


# Normalised defaults of the processor's parameters, in the order the state document lists them.
# "wetSolo" is a monitoring switch and is not part of a preset; "grainmiditrigger" is written
# only by presets that use it.
DEFAULTS = {
    "bypass": 0.0, "freeze": 0.0, "mode": 0.0, "wet": 0.2, "dry": 1.0, "delay": 0.0,
    "delaysync": 0.0, "size": 0.85, "detune": 0.5, "diffuse": 0.9, "diffusefeedback": 0.0,
    "stereo": 1.0, "ducking": 0.0, "sidechain": 0.0, "gate": 0.0, "graininput": 0.0,
    "grainsize": 0.4, "graindensity": 0.5, "graindetune": 0.0, "grainwindow": 0.25,
    "grainsync": 0.0, "grainsynctime": 0.0, "grainmiditrigger": 0.0, "grainreverbmix": 0.5,
    "grainplaymode": 0.0, "grainsequencelength": 0.0, "graindelayfeedback": 0.5,
    "graindelaytimefactor": 0.5, "graindelaycolor": 0.5, "eqbypass": 0.0,
    **{"grainTune%d" % i: 0.5 for i in range(16)},
    "bits": 1.0, "samplerate": 1.0,
}

# Note values of the tempo-synced times, in the order the knobs step through them.
NOTES = ["1/128", "1/128T", "1/128.", "1/64", "1/64T", "1/64.", "1/32", "1/32T", "1/32.",
         "1/16", "1/16T", "1/16.", "1/8", "1/8T", "1/8.", "1/4", "1/4T", "1/4.",
         "1/2", "1/2T", "1/2.", "1/1", "1/1T", "1/1."]

ROUTES = {"beside": 0, "of": 1, "into": 2}


def predelay_value(predelay):
    """(delay, delaysync) for milliseconds or a note value."""
    if isinstance(predelay, str):
        step = NOTES.index(predelay) + 1  # the pre-delay's first step is "off"
        assert step <= 23, "the pre-delay reaches 1/1T at most"
        return math.sqrt(step / 23.0), 1.0
    assert 0 <= predelay <= 4000
    return math.sqrt(predelay / 4000.0), 0.0


def grain_sync_value(note):
    return NOTES.index(note) / 23.0


def time_factor_value(factor):
    assert 0.1 <= factor <= 4.0
    return (factor - 0.1) / 1.8 if factor <= 1.0 else (factor + 2.0) / 6.0


def bits_value(bits):
    assert 2 <= bits <= 24
    return (bits - 2) / 22.0


def tune_value(semitones):
    assert -24 <= semitones <= 24
    return (semitones + 24) / 48.0


# ---------------------------------------------------------------------------------------------
# EQ bands: (type, q, gain, frequency, slope index, channel mode). Modes: 0 stereo, 1 left,
# 2 right, 3 mid, 4 side.

SLOPES = {12: 0, 24: 1, 36: 2, 48: 3, 72: 4, 96: 5}
MODES = {"stereo": 0, "left": 1, "right": 2, "mid": 3, "side": 4}
BUTTERWORTH_Q = 0.707


def band(kind, freq, gain=0.0, q=BUTTERWORTH_Q, slope=12, mode="stereo"):
    return (kind, q, gain, freq, SLOPES[slope], MODES[mode])


def bell(freq, gain, q=1.0, mode="stereo"):
    return band(0, freq, gain, q, 12, mode)


def low_shelf(freq, gain, mode="stereo"):
    return band(1, freq, gain, mode=mode)


def lp(freq, slope=24, mode="stereo"):
    return band(2, freq, slope=slope, mode=mode)


def high_shelf(freq, gain, mode="stereo"):
    return band(3, freq, gain, mode=mode)


def hp(freq, slope=24, mode="stereo"):
    return band(4, freq, slope=slope, mode=mode)


def notch(freq, q=4.0, mode="stereo"):
    return band(5, freq, q=q, mode=mode)


def band_pass(freq, q=0.8, slope=12, mode="stereo"):
    return band(6, freq, q=q, slope=slope, mode=mode)


def tilt(freq, gain, mode="stereo"):
    return band(7, freq, gain, mode=mode)


UNUSED_BAND = {"type": "0", "q": number(BUTTERWORTH_Q), "gain": "0.0", "frequency": "1000.0",
               "dboctave": "0", "mode": "0", "on": "0", "enabled": "0"}
BAND_COUNT = 5


def eq_element(bands):
    assert len(bands) <= BAND_COUNT
    largest = max([abs(b[2]) for b in bands] + [0.0])
    visible_range = 12 if largest <= 4 else 24 if largest <= 10 else 34
    if not bands:
        visible_range = 34
    element = ET.Element("parametriceq")
    element.set("visibledecibelrange", number(visible_range))
    for kind, q, gain, freq, slope, mode in bands:
        assert 10 <= freq <= 20000 and -36 <= gain <= 36 and 0.025 <= q <= 40
        ET.SubElement(element, "eq", {
            "type": str(kind), "q": number(q), "gain": number(gain), "frequency": number(freq),
            "dboctave": str(slope), "mode": str(mode), "on": "1", "enabled": "1"})
    for _ in range(BAND_COUNT - len(bands)):
        ET.SubElement(element, "eq", dict(UNUSED_BAND))
    return element


# ---------------------------------------------------------------------------------------------
# A preset row.

PRESETS = []


def preset(folder, name, setting, *, tags=None, desc=None, author=None, zoom=None, eq=(),
           wet=None, dry=None, predelay=None, size=None, detune=None, stereo=None, ducking=None,
           sidechain=False, gate=None, bits=None, rate=None, mix=None, route=None, tunes=None,
           play="order", sync=None, midi=False, gsize=None, density=None, gdetune=None,
           window=None, echo=None, echo_time=None, colour=None, tank=None, tank_fb=None):
    values = dict(DEFAULTS)

    def put(key, value):
        if value is not None:
            assert 0.0 <= value <= 1.0, (name, key, value)
            values[key] = value

    put("wet", wet)
    put("dry", dry)
    if predelay is not None:
        values["delay"], values["delaysync"] = predelay_value(predelay)
    put("size", size)
    put("detune", detune)
    put("stereo", stereo)
    put("ducking", ducking)
    put("sidechain", 1.0 if sidechain else None)
    put("gate", gate)
    put("bits", bits_value(bits) if bits is not None else None)
    put("samplerate", rate / 48000.0 if rate is not None else None)
    put("grainreverbmix", mix)
    put("graininput", ROUTES[route] / 2.0 if route is not None else None)
    if tunes is not None:
        assert 1 <= len(tunes) <= 16
        values["grainsequencelength"] = (len(tunes) - 1) / 15.0
        for i, t in enumerate(tunes):
            values["grainTune%d" % i] = tune_value(t)
    values["grainplaymode"] = {"order": 0.0, "random": 1.0}[play]
    if sync is not None:
        values["grainsync"] = 1.0
        values["grainsynctime"] = grain_sync_value(sync)
    put("grainsize", gsize)
    put("graindensity", density)
    put("graindetune", gdetune)
    put("grainwindow", window / 12.0 if window is not None else None)
    put("graindelayfeedback", echo)
    put("graindelaytimefactor", time_factor_value(echo_time) if echo_time is not None else None)
    put("graindelaycolor", (colour + 100.0) / 200.0 if colour is not None else None)
    put("diffuse", tank)
    put("diffusefeedback", tank_fb)
    if midi:
        values["grainmiditrigger"] = 1.0
    else:
        del values["grainmiditrigger"]

    assert setting in SETTING_NAMES or (setting == "Default" and name == "Default"), setting
    PRESETS.append(dict(folder=folder, name=name, setting=setting, tags=tags, desc=desc,
                        author=author, zoom=zoom, eq=list(eq), values=values))


def designer(subfolder, name, setting, **kwargs):
    assert name.endswith(" " + DESIGNER_INITIALS)
    kwargs.setdefault("zoom", (0.5, 1.4, 1.2))
    preset(DESIGNER + "/" + subfolder, name, setting, author=DESIGNER, **kwargs)


# ---------------------------------------------------------------------------------------------
# The bank. "mix=0" marks presets that are pure reverb: the grain engine runs but is not heard.

D = FACTORY + "/Drums"
FX = FACTORY + "/FX"
PS = FACTORY + "/Pads & Synths"
RV = FACTORY + "/Reverb"
SQ = FACTORY + "/Sequences"
VO = FACTORY + "/Vocals"

preset("", "Default", "Default")

# Drums: short, controlled tails; high-passed so the kick stays dry.
preset(D, "Drum Short Gated", "Crisp Short", tags="drums gated short snare 80s",
       desc="A dense burst of room that shuts hard as soon as the hit dies away.",
       wet=0.38, size=0.93, gate=0.64, detune=0.18, predelay=4, mix=0,
       eq=[hp(220), bell(3200, 2.0, 1.0), high_shelf(9000, -3)])
preset(D, "Drum Room Grain", "Room Big", tags="drums room grain",
       desc="A mid-sized room whose tail breaks into short grains.",
       wet=0.34, size=0.481, detune=0.3, predelay=10, mix=0.3, route="of", gsize=0.1,
       density=0.55, window=7, tunes=[0], echo=0.25,
       eq=[hp(160), bell(420, -3, 1.2)])
preset(D, "Drum Room LO-FI Oct", "Room Big", tags="drums room lofi octave",
       desc="A crunchy 10-bit room with an octave-up grain layer.",
       wet=0.36, size=0.505, detune=0.35, mix=0.35, route="of", gsize=0.14, density=0.5, window=6,
       tunes=[12], gdetune=0.3, echo=0.3, colour=20, bits=10, rate=16000,
       eq=[hp(250), lp(6500)])
preset(D, "Drum Long Shimmer", "Vintage Lush", tags="drums long shimmer ambient",
       desc="A long tail that climbs an octave and two while it fades.",
       wet=0.32, size=0.94, detune=0.55, predelay=25, mix=0.45, route="of", gsize=0.55,
       density=0.75, gdetune=0.35, window=12, tunes=[12, 12, 24, 12], echo=0.55, echo_time=1.0,
       colour=35, tank=0.6, tank_fb=0.7,
       eq=[hp(300), high_shelf(7000, 2)])
preset(D, "Drum Short Gated LO-FI", "Crisp Short", tags="drums gated short lofi",
       desc="The gated room through a 9-bit, 11 kHz converter.",
       wet=0.4, size=0.92, gate=0.6, detune=0.2, mix=0, bits=9, rate=11025,
       eq=[hp(300), lp(5000), bell(1200, 3, 0.9)])
preset(D, "Drum Pre-Delay", "Default Crisp", tags="drums predelay room",
       desc="The room answers 110 ms late, so the transient stays clear in front of it.",
       wet=0.34, size=0.574, detune=0.35, predelay=110, mix=0,
       eq=[hp(200), high_shelf(8000, -2)])
preset(D, "Drum Room Smooth", "Smooth", tags="drums room smooth",
       wet=0.3, size=0.496, detune=0.45, predelay=8, mix=0,
       eq=[hp(120, 12), bell(350, -2, 1.0), high_shelf(6000, -4)])
preset(D, "Drum Short Grain LO-FI", "Crisp Short", tags="drums short grain lofi",
       desc="Short percussive grains beside a tight room, 8-bit and 12 kHz.",
       wet=0.4, size=0.45, detune=0.2, mix=0.45, route="beside", gsize=0.06, density=0.4,
       window=6, tunes=[0, 12], echo=0.2, bits=8, rate=12000,
       eq=[hp(280), lp(7000, 12)])
preset(D, "Drum Mid", "Default Crisp", tags="drums medium",
       wet=0.3, size=0.8, detune=0.4, predelay=18, mix=0,
       eq=[hp(180), lp(10000, 12)])
preset(D, "Drum Room", "Room Big", tags="drums room",
       desc="A natural room for a whole kit.",
       wet=0.3, size=0.55, detune=0.3, predelay=6, stereo=0.8, mix=0,
       eq=[hp(150), bell(500, -2.5, 1.2)])
preset(D, "Drum Long Ambient", "Long Delays", tags="drums long ambient",
       desc="A wide ambience that ducks under the hits and blooms between them.",
       wet=0.28, size=0.94, detune=0.6, predelay=40, ducking=0.35, mix=0,
       eq=[hp(250), high_shelf(5000, -4)])
preset(D, "Drum Room Big", "Room Big", tags="drums room big",
       wet=0.36, size=0.552, detune=0.35, predelay=14, mix=0,
       eq=[hp(120), bell(300, -3, 1.0), high_shelf(10000, -1.5)])
preset(D, "Drum Rich Plate", "Default Crisp", tags="drums plate",
       desc="A bright, dense plate for snares and toms.",
       wet=0.33, size=0.596, detune=0.58, predelay=12, mix=0,
       eq=[hp(200), bell(800, -1.5, 0.8), high_shelf(9000, 2.5)])
preset(D, "Drum Room LO-FI", "Room Big", tags="drums room lofi",
       wet=0.34, size=0.58, detune=0.3, mix=0, bits=11, rate=17280,
       eq=[hp(320), lp(4500)])
preset(D, "Drum Room Edgy", "Crisp Short", tags="drums room bright",
       desc="A short, hard room with a pushed upper mid.",
       wet=0.32, size=0.5, detune=0.15, predelay=3, mix=0,
       eq=[hp(250), bell(2600, 4.5, 1.4), bell(5200, 2, 2.0)])
preset(D, "Drum Soft Drum Plate", "Smooth", tags="drums plate soft",
       wet=0.28, size=0.543, detune=0.5, predelay=10, mix=0,
       eq=[hp(150, 12), lp(7000, 12)])
preset(D, "Drum Synced Grains 16", "Room Big", tags="drums grain sync",
       desc="Sixteenth-note grains of the kit with an octave jump on the third step.",
       wet=0.36, size=0.6, detune=0.3, mix=0.5, route="beside", sync="1/16", gsize=0.15,
       density=0.6, window=7, tunes=[0, 0, 12, 0], echo=0.35,
       eq=[hp(200)])

# FX: extremes of the engine.
preset(FX, "FX Huge Space Plate", "Vintage Lush", tags="fx huge plate space",
       desc="A near-endless, heavily modulated plate with octave grains melting into it.",
       zoom=(0.7, 1.8, 0.8),
       wet=0.5, dry=0.85, size=0.985, detune=0.75, predelay=60, mix=0.3, route="into", gsize=0.6,
       density=0.7, window=12, tunes=[0, 12], gdetune=0.3, echo=0.45, tank=0.5, tank_fb=0.8,
       eq=[hp(200), high_shelf(6000, 3, mode="side")])
preset(FX, "FX Sync Offsets", "Default Crisp", tags="fx sync grain random",
       desc="Eighth-note grains jump between fifths and octaves at random.",
       zoom=(0.4, 1.5, 1.2),
       wet=0.42, size=0.7, detune=0.4, mix=0.6, route="beside", sync="1/8", gsize=0.22,
       density=0.5, window=8, tunes=[0, 7, 12, -5, 0, 7, 19, 12], play="random", echo=0.55,
       echo_time=2.0, colour=-20,
       eq=[hp(180)])
preset(FX, "FX Lo Fi Boom", "Room Big", tags="fx lofi boom dark",
       desc="A 6-bit, 6 kHz cavern an octave down.",
       zoom=(0.6, 2.2, 1.5),
       wet=0.5, size=0.9, detune=0.4, mix=0.35, route="of", tunes=[-12], gsize=0.4, density=0.6,
       window=12, echo=0.3, colour=-40, bits=6, rate=6000,
       eq=[hp(35), low_shelf(100, 5), lp(2500)])
preset(FX, "FX Chaos Plate", "Vintage Lush II", tags="fx chaos plate random",
       desc="Grains of the plate scattered over four octaves.",
       zoom=(0.5, 1.2, 2.0),
       wet=0.45, size=0.92, detune=1.0, mix=0.45, route="of", gsize=0.3, density=0.8,
       gdetune=0.8, window=9, tunes=[-12, -5, 0, 7, 12, 19, 24, -24], play="random", echo=0.6,
       echo_time=0.55, colour=-40, tank=0.4, tank_fb=0.6,
       eq=[hp(180), bell(2000, -3, 0.7)])
preset(FX, "FX Sync Offsets 101", "Default Crisp", tags="fx sync grain triplet",
       zoom=(0.3, 1.5, 1.0),
       wet=0.42, size=0.75, detune=0.4, mix=0.55, route="beside", sync="1/16T", gsize=0.18,
       density=0.55, window=7, tunes=[0, 3, 7, 10, 12, 7, 3, 0, -5, 0, 12, 24], echo=0.45,
       echo_time=1.0, colour=15,
       eq=[hp(200)])
preset(FX, "FX Sync Offsets 100", "Default Crisp", tags="fx sync grain",
       zoom=(0.3, 1.6, 1.1),
       wet=0.42, size=0.72, detune=0.4, mix=0.55, route="beside", sync="1/16", gsize=0.16,
       density=0.55, window=6, tunes=[0, 12, 0, 7, 0, 12, 5, 7, 0, 12, 0, 7, 3, 12, 5, 19],
       echo=0.5, echo_time=0.5,
       eq=[hp(200)])
preset(FX, "FX Water", "Smooth", tags="fx water bubbles",
       desc="Tiny detuned grains bubbling up through a thin, wide tail.",
       zoom=(0.8, 1.3, 2.5),
       wet=0.45, size=0.88, detune=0.7, mix=0.55, route="of", gsize=0.05, density=1.0,
       gdetune=0.9, window=12, tunes=[0, 12, 7, 19, 24], play="random", echo=0.4, echo_time=3.0,
       colour=60, tank=0.7, tank_fb=0.5,
       eq=[hp(400), bell(3000, 3, 1.0, mode="side")])
preset(FX, "FX Sync Offsets 16", "Default Crisp", tags="fx sync grain random",
       zoom=(0.3, 1.4, 1.3),
       wet=0.42, size=0.7, detune=0.45, mix=0.6, route="beside", sync="1/16", gsize=0.12,
       density=0.65, window=7, tunes=[0, -12, 12, 7, -5, 19, 0, 24, 5, -7, 12, 0, 17, -12, 7, 24],
       play="random", echo=0.5, echo_time=1.0,
       eq=[hp(150), lp(12000, 12)])

# Pads & Synths: long, wide, moving; grains cut from the tail (route "of") or fed into it.
preset(PS, "Chord Synced 32", "Vintage Lush II", tags="pad chord sync grain",
       desc="Thirty-second-note grains of the tail, stepping through root, octave and fifth.",
       wet=0.42, size=0.9, detune=0.55, mix=0.5, route="of", sync="1/32", gsize=0.08,
       density=0.6, window=3, tunes=[0, 12, 7, 12], echo=0.45,
       eq=[hp(150)])
preset(PS, "Chord Dream II", "Vintage Lush", tags="pad chord dream shimmer",
       wet=0.48, size=0.95, detune=0.7, predelay=30, mix=0.4, route="of", gsize=0.7,
       density=0.8, gdetune=0.45, window=12, tunes=[12, 7], play="random", echo=0.5, tank=0.6,
       tank_fb=0.7, colour=10,
       eq=[hp(180), high_shelf(8000, 1.5)])
preset(PS, "Chord Oohh", "Smooth", tags="pad chord vowel",
       desc="Two formant peaks give the tail an \"ooh\".",
       wet=0.45, size=0.92, detune=0.55, mix=0.35, route="of", gsize=0.5, density=0.7,
       gdetune=0.3, window=12, tunes=[0, 12], echo=0.3,
       eq=[hp(150), bell(320, 4, 2.5), bell(870, 3.5, 3.0), lp(6000, 12)])
preset(PS, "Chord Cinematic", "Long Delays", tags="pad chord cinematic long",
       wet=0.45, size=0.96, detune=0.6, predelay=45, mix=0.25, route="into", tunes=[0, 12],
       gsize=0.8, density=0.7, window=12, echo=0.35, tank=0.5, tank_fb=0.6,
       eq=[hp(120), high_shelf(8000, -2)])
preset(PS, "Chord Cinematic New", "Long Delays", tags="pad chord cinematic long",
       wet=0.45, size=0.97, detune=0.65, predelay=70, mix=0.3, route="into", tunes=[12, 19],
       gsize=0.75, density=0.75, gdetune=0.3, window=12, echo=0.4,
       eq=[hp(150), bell(450, -2.5, 1.0), high_shelf(9000, 1.5)])
preset(PS, "Chord Synced 16", "Vintage Lush II", tags="pad chord sync grain",
       wet=0.42, size=0.88, detune=0.55, mix=0.5, route="of", sync="1/16", gsize=0.12,
       density=0.6, window=7, tunes=[0, 7, 12, 7], echo=0.4,
       eq=[hp(150)])
preset(PS, "Chord Octave", "Default Crisp", tags="pad chord octave",
       desc="The tail doubled an octave up.",
       wet=0.42, size=0.9, detune=0.5, mix=0.4, route="of", tunes=[12], gsize=0.5, density=0.7,
       window=12, echo=0.35, colour=20,
       eq=[hp(150)])
preset(PS, "Chord Dream III", "Vintage Lush", tags="pad chord dream shimmer",
       wet=0.48, size=0.96, detune=0.8, predelay=20, mix=0.45, route="of", tunes=[12, 19, 24],
       play="random", gsize=0.75, density=0.85, gdetune=0.5, window=12, echo=0.55, tank=0.7,
       tank_fb=0.75,
       eq=[hp(200)])
preset(PS, "Chord Raw Grain II", "Crisp Short", tags="pad chord grain raw",
       desc="Hard-edged grains beside a short room: root, octave down, fifth.",
       wet=0.45, size=0.8, detune=0.3, mix=0.6, route="beside", tunes=[0, -12, 7], gsize=0.25,
       density=0.7, window=0, gdetune=0.2, echo=0.3, colour=-10,
       eq=[hp(120)])
preset(PS, "Chord Cinematic Huge", "Long Delays", tags="pad chord cinematic huge",
       desc="A huge, wide hall with octave grains drifting inside it.",
       wet=0.5, dry=0.9, size=0.985, detune=0.7, predelay=90, mix=0.3, route="into",
       tunes=[0, 12, -12], gsize=0.9, density=0.8, window=12, echo=0.4, tank=0.6, tank_fb=0.8,
       eq=[hp(100), high_shelf(7000, 2, mode="side")])
preset(PS, "Chord Octave Big", "Room Big", tags="pad chord octave big",
       wet=0.45, size=0.94, detune=0.55, mix=0.45, route="of", tunes=[-12, 12], gsize=0.6,
       density=0.8, window=12, echo=0.4,
       eq=[hp(100)])
preset(PS, "Chord Cinematic Huge III", "Vintage Lush II", tags="pad chord cinematic huge",
       wet=0.5, size=0.99, detune=0.75, predelay=120, mix=0.35, route="into", tunes=[7, 12, 19],
       play="random", gsize=0.85, density=0.85, gdetune=0.4, window=12, echo=0.5, tank=0.7,
       tank_fb=0.85,
       eq=[hp(150), low_shelf(250, -2)])
preset(PS, "Chord Raw Grain", "Default Crisp", tags="pad chord grain raw",
       wet=0.42, size=0.75, detune=0.3, mix=0.55, route="beside", tunes=[0], gsize=0.3,
       density=0.6, window=0, echo=0.25,
       eq=[hp(120)])
preset(PS, "Chord Dream IIII", "Vintage Lush", tags="pad chord dream shimmer",
       wet=0.5, size=0.97, detune=0.85, mix=0.5, route="of", tunes=[12, 24, 19, 12],
       play="random", gsize=0.8, density=0.9, gdetune=0.55, window=12, echo=0.6, echo_time=1.5,
       tank=0.8, tank_fb=0.8, colour=25,
       eq=[hp(250), high_shelf(9000, 2)])
preset(PS, "Chord Dream", "Vintage Lush", tags="pad chord dream",
       desc="A soft, lush tail with a gentle octave above it.",
       wet=0.45, size=0.95, detune=0.7, mix=0.4, route="of", tunes=[12], gsize=0.7, density=0.75,
       gdetune=0.4, window=12, echo=0.45, tank=0.5, tank_fb=0.6,
       eq=[hp(150)])
preset(PS, "Chord Octave II", "Smooth", tags="pad chord octave",
       wet=0.42, size=0.92, detune=0.6, mix=0.45, route="of", tunes=[12, -12], gsize=0.45,
       density=0.75, window=10, echo=0.35, colour=15,
       eq=[hp(120)])
preset(PS, "Chord Sync 32 Oct", "Vintage Lush II", tags="pad chord sync octave",
       wet=0.42, size=0.88, detune=0.55, mix=0.5, route="of", sync="1/32", tunes=[0, 12],
       gsize=0.07, density=0.6, window=7, echo=0.4,
       eq=[hp(150)])
preset(PS, "Chord Cinematic Huge II", "Long Delays", tags="pad chord cinematic huge",
       wet=0.5, size=0.99, detune=0.7, predelay=100, mix=0.3, route="into", tunes=[0, 7, 12],
       play="random", gsize=0.9, density=0.8, window=12, echo=0.45, tank=0.6, tank_fb=0.8,
       eq=[hp(120), high_shelf(8000, -1.5)])
preset(PS, "Chord Dust Maker", "Vintage Lush II", tags="pad chord lofi dust",
       desc="Crackling micro-grains over a 12-bit tail.",
       wet=0.45, size=0.9, detune=0.6, mix=0.45, route="of", gsize=0.03, density=0.9,
       gdetune=0.7, window=6, tunes=[0, 12, 24], play="random", echo=0.4, colour=-30, bits=12,
       rate=22050,
       eq=[hp(200), lp(8000, 12)])

# Reverb: the plain reverbs, grains silent unless the name says otherwise.
preset(RV, "Reverb Long Norm", "Default Crisp", tags="reverb long hall",
       desc="A neutral long hall.",
       wet=0.3, size=0.92, detune=0.5, predelay=20, mix=0,
       eq=[hp(150)])
preset(RV, "Reverb Long Grain", "Long Delays", tags="reverb long grain",
       wet=0.32, size=0.93, detune=0.55, mix=0.3, route="of", tunes=[0], gsize=0.35, density=0.6,
       gdetune=0.2, window=12, echo=0.4, tank=0.5, tank_fb=0.5,
       eq=[hp(150)])
preset(RV, "Reverb Small Room II", "Crisp Short", tags="reverb room small",
       wet=0.26, size=0.4, detune=0.3, predelay=5, stereo=0.8, mix=0,
       eq=[hp(120, 12), bell(400, -2, 1.0)])
preset(RV, "Reverb Long Crystal", "Default Crisp", tags="reverb long bright shimmer",
       desc="A long bright hall with a faint crystal layer one and two octaves up.",
       wet=0.32, size=0.94, detune=0.6, mix=0.25, route="of", tunes=[12, 24], gsize=0.5,
       density=0.7, window=12, echo=0.4, colour=40,
       eq=[hp(250), high_shelf(8000, 3.5)])
preset(RV, "Reverb Small Room", "Room Big", tags="reverb room small",
       wet=0.25, size=0.45, detune=0.3, predelay=4, mix=0,
       eq=[hp(100, 12)])
preset(RV, "Reverb Long Edm", "Long Delays", tags="reverb long edm ducking sidechain",
       desc="A big tail pumping from the side-chain: feed it the kick.",
       wet=0.35, size=0.95, detune=0.55, predelay="1/16", ducking=0.6, sidechain=True, mix=0,
       eq=[hp(350), high_shelf(7000, 2)])
preset(RV, "Reverb Long Delays", "Long Delays", tags="reverb long sync",
       wet=0.3, size=0.9, detune=0.5, predelay="1/8", mix=0,
       eq=[hp(150)])
preset(RV, "Reverb Pre Delay", "Default Crisp", tags="reverb predelay",
       wet=0.3, size=0.85, detune=0.5, predelay=80, mix=0,
       eq=[hp(180)])
preset(RV, "Reverb Mid II", "Smooth", tags="reverb medium",
       wet=0.28, size=0.78, detune=0.5, predelay=15, mix=0,
       eq=[hp(150), lp(9000, 12)])
preset(RV, "Reverb Long Smooth", "Smooth", tags="reverb long smooth",
       desc="A long, dark, soft hall.",
       wet=0.3, size=0.93, detune=0.65, predelay=25, mix=0,
       eq=[hp(120), high_shelf(6000, -3)])
preset(RV, "Reverb Mid", "Default Crisp", tags="reverb medium",
       wet=0.28, size=0.75, detune=0.45, predelay=12, mix=0,
       eq=[hp(150)])

# Sequences: synced step sequences of grains.
preset(SQ, "Seq Octave Jitter", "Vintage Lush II", tags="sequence sync octave",
       desc="Sixteenths hopping between octaves with a jittery pitch.",
       zoom=(0.35, 1.5, 1.2),
       wet=0.42, size=0.8, detune=0.45, mix=0.6, route="beside", sync="1/16",
       tunes=[0, 12, 0, 12, 24, 12, 0, 12], gdetune=0.55, gsize=0.14, density=0.6, window=7,
       echo=0.4,
       eq=[hp(150)])
preset(SQ, "Seq Slow Mova", "Vintage Lush", tags="sequence sync slow",
       wet=0.42, size=0.92, detune=0.6, mix=0.55, route="of", sync="1/4", tunes=[0, 5, 7, 12],
       gsize=0.85, density=0.5, window=12, echo=0.5, echo_time=0.5,
       eq=[hp(150)])
preset(SQ, "Seq Arp 3 Up", "Default Crisp", tags="sequence sync arpeggio",
       desc="A three-step major arpeggio in sixteenth triplets.",
       wet=0.42, size=0.82, detune=0.45, mix=0.6, route="beside", sync="1/16T", tunes=[0, 4, 7],
       gsize=0.12, density=0.6, window=7, echo=0.45,
       eq=[hp(150)])
preset(SQ, "Seq Random", "Default Crisp", tags="sequence sync random",
       zoom=(0.35, 1.5, 1.4),
       wet=0.42, size=0.85, detune=0.45, mix=0.6, route="beside", sync="1/16",
       tunes=[0, 3, 5, 7, 10, 12, 15, -2], play="random", gsize=0.15, density=0.55, window=8,
       echo=0.45, colour=-15,
       eq=[hp(150)])
preset(SQ, "Seq Chill & Flow", "Vintage Lush", tags="sequence sync chill",
       wet=0.42, size=0.9, detune=0.6, mix=0.5, route="of", sync="1/8",
       tunes=[0, 3, 5, 7, 10, 7, 5, 3], gsize=0.3, density=0.6, window=12, echo=0.55,
       colour=-20,
       eq=[hp(150), lp(9000, 12)])
preset(SQ, "Seq Soft Melody", "Smooth", tags="sequence sync melody midi",
       desc="A soft eighth-note melody; a MIDI note restarts it from the first step.",
       wet=0.42, size=0.88, detune=0.55, mix=0.55, route="beside", sync="1/8", midi=True,
       tunes=[0, 2, 4, 7, 9, 7, 4, 2], gsize=0.35, density=0.55, window=12, echo=0.45,
       colour=-30,
       eq=[hp(150)])
preset(SQ, "Seq Chill & Flow II", "Vintage Lush II", tags="sequence sync chill",
       wet=0.42, size=0.9, detune=0.6, mix=0.5, route="of", sync="1/8.",
       tunes=[0, 3, 7, 10, 12, 10, 7, 3], gsize=0.3, density=0.6, window=12, echo=0.55,
       colour=-25,
       eq=[hp(150), lp(8000, 12)])

# Vocals: tails that leave the words alone (ducking, high-pass, low-mid cut).
preset(VO, "Vocal Long Dark", "Smooth", tags="vocal long dark",
       desc="A long, dark hall that ducks under the singing.",
       wet=0.3, size=0.92, detune=0.55, predelay=40, ducking=0.4, mix=0,
       eq=[hp(200), bell(300, -2, 1.0), lp(4000)])
preset(VO, "Vocal Huge", "Long Delays", tags="vocal huge long",
       wet=0.4, size=0.96, detune=0.6, predelay=80, ducking=0.3, mix=0,
       eq=[hp(250), high_shelf(8000, 2)])
preset(VO, "Vocal Grains", "Smooth", tags="vocal grain",
       wet=0.35, size=0.85, detune=0.5, ducking=0.3, mix=0.35, route="of", tunes=[12, 7],
       gsize=0.45, density=0.7, window=12, echo=0.35,
       eq=[hp(200)])
preset(VO, "Vocal Lo Fi", "Crisp Short", tags="vocal lofi telephone",
       desc="A small, narrow telephone room.",
       wet=0.35, size=0.365, detune=0.3, stereo=0.4, mix=0, bits=10, rate=14400,
       eq=[hp(500), bell(1500, 4, 1.2), lp(3500)])
preset(VO, "Vocal Short", "Crisp Short", tags="vocal short room",
       wet=0.28, size=0.5, detune=0.3, predelay=20, stereo=0.7, mix=0,
       eq=[hp(200)])
preset(VO, "Vocal Grains II", "Vintage Lush", tags="vocal grain",
       wet=0.38, size=0.9, detune=0.6, ducking=0.35, mix=0.4, route="of", tunes=[0, 12, -12],
       play="random", gsize=0.4, density=0.75, gdetune=0.35, window=12, echo=0.45, tank=0.5,
       tank_fb=0.5,
       eq=[hp(200)])
preset(VO, "Vocal Voice+3", "Smooth", tags="vocal harmony grain",
       desc="A minor-third harmony beside a medium room.",
       wet=0.38, size=0.472, detune=0.45, mix=0.45, route="beside", tunes=[3], gsize=0.12,
       density=0.85, gdetune=0.1, window=12, echo=0.15, echo_time=1.0,
       eq=[hp(200)])
preset(VO, "Vocal Long Clean", "Default Crisp", tags="vocal long clean",
       wet=0.3, size=0.9, detune=0.45, predelay=60, ducking=0.25, mix=0,
       eq=[hp(250), bell(400, -2, 1.0)])
preset(VO, "Vocal Voice Detune", "Smooth", tags="vocal detune double",
       desc="A wide, detuned double of the voice.",
       wet=0.38, size=0.65, detune=0.5, mix=0.5, route="beside", tunes=[0], gdetune=0.75,
       gsize=0.1, density=0.9, window=12, echo=0.1,
       eq=[hp(200)])

# The sound designer's bank.
designer("Drums", "Tight Snare Room TB", "Crisp Short", tags="drums snare room",
         desc="A small, tight room that sits right behind a snare.",
         wet=0.34, size=0.42, detune=0.2, predelay=2, stereo=0.8, mix=0,
         eq=[hp(220), bell(1800, 2, 1.2), lp(11000, 12)])
designer("Drums", "Kick Bloom TB", "Room Big", tags="drums kick room",
         desc="A low room that swells after each kick instead of smearing it.",
         wet=0.3, size=0.496, detune=0.3, ducking=0.5, mix=0,
         eq=[hp(40), low_shelf(80, 3), lp(3000, 12)])
designer("Drums", "Brush Hall TB", "Smooth", tags="drums brush hall jazz",
         wet=0.3, size=0.542, detune=0.5, predelay=25, mix=0,
         eq=[hp(300), high_shelf(6000, -2)])
designer("Drums", "Tape Drum Box TB", "Room Big", tags="drums lofi tape",
         desc="A wobbly little box, 12-bit and darkened like old tape.",
         wet=0.34, size=0.5, detune=0.6, mix=0, bits=12, rate=20000,
         eq=[hp(90, 12), tilt(1000, -3), high_shelf(5000, -5)])
designer("Drums", "Gated Toms TB", "Crisp Short", tags="drums gated toms",
         wet=0.4, size=0.9, gate=0.55, detune=0.2, predelay=6, mix=0,
         eq=[hp(90), bell(180, 2.5, 1.0), lp(6000)])
designer("Pads & Synths", "Glass Choir TB", "Vintage Lush", tags="pad choir shimmer",
         desc="Octave and fifth grains glitter above a lush tail.",
         wet=0.48, size=0.95, detune=0.7, mix=0.45, route="of", tunes=[12, 24, 19],
         play="random", window=12, gsize=0.7, density=0.8, gdetune=0.4, echo=0.5, colour=40,
         eq=[hp(300), high_shelf(9000, 3)])
designer("Pads & Synths", "Polar Drift TB", "Vintage Lush II", tags="pad huge drift",
         wet=0.5, size=0.98, detune=0.9, mix=0.35, route="into", tunes=[0, 7, -5], play="random",
         window=12, gsize=0.9, density=0.6, gdetune=0.6, echo=0.5, tank=0.7, tank_fb=0.9,
         eq=[hp(120)])
designer("Pads & Synths", "Warm Wash TB", "Smooth", tags="pad warm dark",
         wet=0.45, size=0.93, detune=0.6, mix=0.25, route="of", tunes=[-12], window=12,
         gsize=0.8, density=0.6, echo=0.3, colour=-45,
         eq=[hp(80, 12), lp(5000, 12)])
designer("Pads & Synths", "Fifths Cloud TB", "Long Delays", tags="pad fifths cloud",
         wet=0.45, size=0.94, detune=0.6, mix=0.45, route="of", tunes=[7, 12, 19], window=12,
         gsize=0.6, density=0.85, gdetune=0.3, echo=0.45, tank=0.6, tank_fb=0.6,
         eq=[hp(150)])
designer("Pads & Synths", "Dark Matter Pad TB", "Vintage Lush", tags="pad dark sub",
         desc="Grains two octaves down sinking into a dark, notched tail.",
         wet=0.48, size=0.97, detune=0.7, mix=0.4, route="into", tunes=[-12, -24, -12, -5],
         play="random", gsize=0.85, density=0.7, window=12, echo=0.55, colour=-70, bits=14,
         eq=[notch(1200, 4.0), lp(2500)])
designer("Reverb", "Studio Live Room TB", "Room Big", tags="reverb room studio",
         wet=0.26, size=0.5, detune=0.35, predelay=6, mix=0,
         eq=[hp(100, 12), bell(250, -2, 1.0)])
designer("Reverb", "Chamber A TB", "Default Crisp", tags="reverb chamber",
         wet=0.28, size=0.575, detune=0.45, predelay=14, mix=0,
         eq=[hp(150), bell(2500, -1.5, 0.7)])
designer("Reverb", "Cathedral TB", "Long Delays", tags="reverb cathedral huge",
         desc="Stone, height and a very long, darkening decay.",
         wet=0.3, size=0.761, detune=0.55, predelay=55, mix=0,
         eq=[hp(90), high_shelf(5000, -3)])
designer("Reverb", "Bright Plate TB", "Default Crisp", tags="reverb plate bright",
         wet=0.3, size=0.619, detune=0.6, predelay=8, mix=0,
         eq=[hp(250), high_shelf(7000, 3.5)])
designer("Reverb", "Wooden Hall TB", "Vintage Lush II", tags="reverb hall warm",
         wet=0.28, size=0.608, detune=0.45, predelay=22, mix=0,
         eq=[hp(120), bell(600, 1.5, 0.8), lp(8500, 12)])
designer("Reverb", "Small Booth TB", "Crisp Short", tags="reverb booth small",
         wet=0.22, size=0.3, detune=0.2, predelay=1, stereo=0.6, mix=0,
         eq=[hp(150, 12), band_pass(1800, 0.5)])
designer("Reverb", "Endless Hall TB", "Vintage Lush", tags="reverb endless huge",
         desc="Barely decays; ducks a little so the source stays in front.",
         wet=0.3, size=0.995, detune=0.75, predelay=35, ducking=0.2, mix=0,
         eq=[hp(200), tilt(1500, -2)])
designer("Sequences", "Pulse Steps TB", "Default Crisp", tags="sequence sync pulse",
         wet=0.4, size=0.75, detune=0.4, mix=0.6, route="beside", sync="1/16",
         tunes=[0, 0, 7, 0, 12, 0, 7, 5], window=6, gsize=0.1, density=0.5, echo=0.5,
         echo_time=1.0,
         eq=[hp(200)])
designer("Sequences", "Minor Cascade TB", "Vintage Lush", tags="sequence sync minor",
         desc="A minor scale falling in eighth triplets through a lush tail.",
         wet=0.42, size=0.9, detune=0.6, mix=0.55, route="of", sync="1/8T",
         tunes=[12, 10, 7, 3, 0, -2, -5, -9], window=12, gsize=0.25, density=0.6, echo=0.6,
         colour=-25,
         eq=[hp(150)])
designer("Sequences", "Triplet Rain TB", "Smooth", tags="sequence sync random bright",
         wet=0.42, size=0.86, detune=0.5, mix=0.6, route="beside", sync="1/16T",
         tunes=[24, 19, 12, 7, 19, 12], play="random", window=7, gsize=0.08, density=0.7,
         gdetune=0.3, echo=0.55, colour=30,
         eq=[hp(250)])
designer("Vocal", "Vocal Silk Plate TB", "Smooth", tags="vocal plate silk",
         desc="A smooth plate with a little air, ducking under the lead.",
         wet=0.3, size=0.577, detune=0.55, predelay=35, ducking=0.35, mix=0,
         eq=[hp(220), bell(350, -2, 1.2), high_shelf(10000, 2)])


# ---------------------------------------------------------------------------------------------
# Writing.

def preset_document(p, settings):
    root = ET.Element("orv")
    root.set("curprogram", "0")
    root.set("version", "3")
    if p["author"]:
        root.set("author", p["author"])
    if p["tags"]:
        root.set("tags", p["tags"])
    if p["desc"]:
        root.set("description", p["desc"])
    relative = (p["folder"] + "/" if p["folder"] else "") + p["name"] + PRESET_EXTENSION
    root.set("presetName", p["name"])
    root.set("path", relative)

    program = ET.SubElement(root, "program")
    for key, value in p["values"].items():
        program.set(key, number(value))
    program.set("programname", p["name"])
    if p["zoom"]:
        for key, value in zip(("zoomX", "zoomY", "zoomStereo"), p["zoom"]):
            program.set(key, number(value))
    program.append(eq_element(p["eq"]))
    program.append(setting_element(p["setting"], settings))
    return relative, root


def setting_document(name, settings):
    root = ET.Element("orv")
    root.append(setting_element(name, settings))
    return root


def check_bank():
    names = [p["folder"] + "/" + p["name"] for p in PRESETS]
    assert len(names) == len(set(names)), "duplicate preset"
    counts = {}
    for p in PRESETS:
        counts[p["folder"]] = counts.get(p["folder"], 0) + 1
    assert len(PRESETS) == 93, len(PRESETS)
    assert sum(n for f, n in counts.items() if f.startswith(FACTORY + "/")) == 71, counts
    assert sum(n for f, n in counts.items() if f.startswith(DESIGNER + "/")) == 21, counts
    assert sum(1 for p in PRESETS if p["zoom"]) == 31
    assert sum(1 for p in PRESETS if "grainmiditrigger" in p["values"]) == 1


def write_tree(folder, documents, extension):
    """Makes the files of the extension below folder exactly the given documents. Unchanged files
    are left alone, so the build does not rebuild the banks for nothing."""
    wanted = {folder / relative: format_document(root) for relative, root in documents}
    for old in folder.rglob("*" + extension):
        if old not in wanted:
            old.unlink()
    for target, text in wanted.items():
        if not target.exists() or target.read_bytes() != text:
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(text)
    for sub in sorted(folder.rglob("*"), reverse=True):
        if sub.is_dir() and not any(sub.iterdir()):
            sub.rmdir()


def main():
    check_bank()
    settings = load_settings()
    write_tree(PRESETS_DIR, [preset_document(p, settings) for p in PRESETS], PRESET_EXTENSION)
    write_tree(SETTINGS_DIR, [(name + SETTING_EXTENSION, setting_document(name, settings))
                              for name in SETTING_NAMES], SETTING_EXTENSION)
    print("wrote %d presets and %d settings" % (len(PRESETS), len(SETTING_NAMES)))


if __name__ == "__main__":
    main()
