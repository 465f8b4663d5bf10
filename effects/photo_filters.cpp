// The table of photographic filters.
#include "effects/photo_filters.h"

// The position in this table is the filter's number: entry i here belongs with entry i of the
// three string tables below, so a filter must be added, removed or moved in all four at once. The
// triples run red, green, blue, as the pure ones show (35 is {238, 0, 0}, 45 is {0, 0, 179}),
// while the bitmap rows hold blue first. A colour does not identify a filter, since 21 and 29 are
// equal. The outer pair of braces is for std::array and the inner one for the array it wraps; with
// braced rows both are needed.
const std::array<TPhotoFilterColor, kPhotoFilterCount> PhotoFilterColors = {{
    {245, 237, 239},  // 0
    {243, 245, 233},  // 1
    {243, 245, 231},  // 2
    {242, 245, 223},  // 3
    {238, 248, 126},  // 4
    {247, 241, 0},  // 5
    {255, 227, 0},  // 6
    {255, 222, 0},  // 7
    {255, 202, 0},  // 8
    {255, 183, 0},  // 9
    {255, 255, 255},  // 10
    {255, 144, 0},  // 11
    {199, 0, 200},  // 12
    {113, 139, 222},  // 13
    {152, 188, 255},  // 14
    {140, 174, 232},  // 15
    {187, 204, 232},  // 16
    {242, 240, 233},  // 17
    {239, 233, 221},  // 18
    {235, 226, 211},  // 19
    {231, 218, 200},  // 20
    {229, 213, 189},  // 21
    {225, 207, 177},  // 22
    {227, 232, 237},  // 23
    {214, 222, 234},  // 24
    {200, 212, 230},  // 25
    {185, 205, 228},  // 26
    {255, 195, 161},  // 27
    {255, 188, 128},  // 28
    {229, 213, 189},  // 29
    {186, 149, 112},  // 30
    {163, 206, 21},  // 31
    {75, 195, 67},  // 32
    {255, 105, 0},  // 33
    {255, 60, 0},  // 34
    {238, 0, 0},  // 35
    {219, 0, 0},  // 36
    {212, 0, 0},  // 37
    {168, 0, 0},  // 38
    {154, 0, 78},  // 39
    {106, 0, 185},  // 40
    {0, 127, 199},  // 41
    {56, 0, 169},  // 42
    {0, 136, 151},  // 43
    {0, 128, 173},  // 44
    {0, 0, 179},  // 45
    {0, 16, 148},  // 46
    {50, 0, 154},  // 47
    {0, 172, 0},  // 48
    {0, 152, 0},  // 49
    {58, 0, 0},  // 50
    {0, 90, 0},  // 51
    {140, 115, 85},  // 52
    {108, 79, 66},  // 53
    {40, 0, 0},  // 54
    {30, 0, 0},  // 55
    {20, 0, 0},  // 56
    {60, 0, 0},  // 57
    {80, 0, 0},  // 58
    {136, 88, 0},  // 59
    {120, 0, 0},  // 60
    {99, 99, 92},  // 61
    {46, 0, 142},  // 62
    {27, 97, 0},  // 63
    {251, 125, 0},  // 64
}};

// The short codes, by the same index as the colours: entry 13, "#80A", goes with {113, 139, 222}.
// The order is not numeric throughout ("#102" at 31 stands before "#11" at 32, and "#85N6" at 52
// follows "#74"), so a code has to be found by a linear search, not a binary one. The elements are
// pointers to literals, so two codes must be compared by their text and not with ==, and nothing
// may free or write to them.
const std::array<const char*, kPhotoFilterCount> PhotoFilterNames = {
    "#1A UV",
    "#2A ",
    "#2B",
    "#2E",
    "#3",
    "#8",
    "#9",
    "#12",
    "#15",
    "#16",
    "#18A",
    "#21",
    "#32",
    "#80A",
    "#80B",
    "#80C",
    "#80D",
    "#81",
    "#81A",
    "#81B",
    "#81C",
    "#81D",
    "#81E",
    "#82",
    "#82A",
    "#82B",
    "#82C",
    "#85",
    "#85B",
    "#85C",
    "#85N3",
    "#102",
    "#11",
    "#22",
    "#23A",
    "#24",
    "#25",
    "#26",
    "#29",
    "#33",
    "#34A",
    "#38A",
    "#39",
    "#44",
    "#44A",
    "#47",
    "#47A",
    "#47B",
    "#58",
    "#61",
    "#70",
    "#74",
    "#85N6",
    "#85N9",
    "#87",
    "#87C",
    "#87B",
    "#88B",
    "#89B",
    "#90",
    "#92",
    "#96",
    "#98",
    "#99",
    "#106",
};

// Descriptive labels, again by filter index. They repeat: "Infra Red" stands at 54 to 58 and
// "Amber" at several places, so a label alone cannot lead back to a filter; use the index or the
// code from PhotoFilterNames. The array length is fixed by kPhotoFilterCount. One string too many
// does not compile, but one too few does: the last element then becomes a null pointer, and if the
// missing string came from the middle, every label after the gap belongs to the wrong filter.
const std::array<const char*, kPhotoFilterCount> PhotoFilterColorNames = {
    "UV Skylight Filter",
    "Haze Pale Yellow UV",
    "[415]",
    "Pale Yellow",
    "CG 455",
    "Yellow 2; CG 495",
    "Yellow 3; OG 515",
    "Yellow; OG 530",
    "Deep Yellow",
    "Yellow-Orange",
    "UV",
    "Orange",
    "Magenta",
    "Kb 15",
    "Kb 12",
    "",
    "",
    "Amber",
    "Amber",
    "Amber",
    "Kr 3",
    "Amber",
    "Amber",
    "",
    "Kb 1.5",
    "",
    "Kb 3",
    "Kr 12",
    "Kr 15",
    "Amber",
    "Amber Series",
    "Yellow-Green",
    "Green1 X1",
    "Yellow 8",
    "Light Red",
    "Red",
    "Red1",
    "Red",
    "Deep Red",
    "Magenta",
    "Violet",
    "Blue",
    "Blue",
    "Light Blue-Green",
    "Minus-Red",
    "Dark Blue",
    "Light Blue",
    "Dark Blue",
    "Dark Green",
    "Dark Green",
    "Red (RG 665)",
    "Dark Green",
    "Amber series",
    "Amber series",
    "Infra Red",
    "Infra Red",
    "Infra Red",
    "Infra Red",
    "Infra Red",
    "Dark grayish Amber",
    "Red",
    "Dark grayish Amber",
    "Blue",
    "Green",
    "Amber",
};

// One sentence or two of advice for each filter, by the same index. Some notes name another filter
// by its code: entry 6 refers to "#8", 19 to "#81A", 25 to "#82A" and 55 to "#87", so changing one
// of those codes in PhotoFilterNames means changing the text here too. Others describe what the
// colour table holds and should change with it: entry 10 promises no visible effect and its colour
// is {255, 255, 255}, and the one, two and three stops of 30, 52 and 53 go with ever darker
// triples, from {186, 149, 112} down to {108, 79, 66}.
const std::array<const char*, kPhotoFilterCount> PhotoFilterNotes = {
    "Use outdoors, to reduce blue and add warmth to scene.",
    "Reduce excess blue caused by haze. Ideal for mountain, aerial and marine scenes.",
    "Absorbs ultraviolet a little further into the visible range, for a slightly cleaner haze cut.",
    "Absorbs ultraviolet and some violet; cuts haze in distant landscapes with a faint warm cast.",
    "Light yellow for black-and-white film: darkens a blue sky slightly and lifts clouds.",
    "The classic yellow for black-and-white landscapes: darker sky, brighter clouds, natural foliage.",
    "Medium yellow: stronger sky darkening than #8, good for scenes with snow or water.",
    "Deep yellow that removes blue almost entirely; cuts haze in aerial and long-distance views.",
    "Deep yellow for dramatic skies and strong haze penetration in black-and-white work.",
    "Yellow-orange: dark skies and strong contrast between clouds and blue sky.",
    "Has no visual effect on digital images.",
    "Orange for black-and-white: dark skies, lighter skin tones and reduced freckles and blemishes.",
    "Minus-green magenta: removes the green of fluorescent light and strengthens reds and blues.",
    "Blue conversion filter for tungsten light on daylight film; cools strongly warm scenes.",
    "Blue conversion filter for photoflood lamps on daylight film; cools warm indoor light.",
    "Blue conversion filter for clear flash bulbs on daylight film; a moderate cooling.",
    "Light blue conversion filter; cools a warm light source a little, for example early evening sun.",
    "Slightly warming; removes a faint blue cast on overcast days and in open shade.",
    "Warming; corrects the bluish light of cloudy days and gives skin a healthier tone.",
    "A little stronger warming than #81A, for shade and overcast portraits.",
    "Warming for subjects lit by a clear blue sky or electronic flash that looks cold.",
    "Strong warming for portraits in deep shade or under a heavy overcast sky.",
    "The strongest of the light warming filters; adds a clear golden tone to cold scenes.",
    "Slightly cooling; removes a faint warm cast from low afternoon light.",
    "Cooling; reduces the warmth of early morning and late afternoon light.",
    "Cooling; corrects the warm cast of household lamps a little further than #82A.",
    "Strong cooling for warm artificial light; gives a cleaner, more neutral rendering.",
    "Amber conversion filter for daylight on tungsten film; warms strongly.",
    "Deep amber conversion filter; turns cold daylight into a warm, late-afternoon look.",
    "Amber conversion filter; a warm tone for scenes in blue, open shade.",
    "Amber conversion combined with neutral density; warms and darkens the scene by one stop.",
    "Yellow-green that matches the eye's sensitivity; renders tones as the eye sees them in black and white.",
    "Yellow-green for black-and-white portraits outdoors: natural skin and lighter foliage.",
    "Deep orange: very dark skies and strong contrast in black-and-white landscapes.",
    "Light red: dark skies, strong contrast and good haze penetration.",
    "Red for two-colour separation work; removes blue and green almost entirely.",
    "Red for dramatic black-and-white skies, nearly black, with bright clouds.",
    "Red: strong contrast and the deepest sky darkening short of infrared work.",
    "Deep red for separation negatives and near-infrared effects.",
    "Minus-green magenta; strengthens reds and purples and removes green.",
    "Violet for colour separation; passes blue and some red.",
    "Blue: lightens blue subjects and darkens reds; adds haze in black and white.",
    "Deep blue for colour separation work; darkens red and yellow.",
    "Blue-green (minus red); darkens reds and lightens blues and greens.",
    "Minus-red cyan; passes blue and green and absorbs red.",
    "Dark blue for colour separation; emphasises haze and fog.",
    "Light blue separation filter; lightens blue subjects in black and white.",
    "Dark blue separation filter; renders the sky almost white.",
    "Green for colour separation; lightens foliage strongly and darkens red.",
    "Dark green separation filter; dark reds, bright greens.",
    "Deep red separation filter; passes only the longest visible wavelengths.",
    "Dark green for separation work and for mercury vapour light.",
    "Amber conversion combined with neutral density; warms and darkens the scene by two stops.",
    "Amber conversion combined with neutral density; warms and darkens the scene by three stops.",
    "Infrared: passes only infrared light; foliage turns white and skies black on infrared film.",
    "Infrared filter with a higher cut-off than #87; for infrared film only.",
    "Infrared filter that blocks visible light completely; a strong infrared effect.",
    "Infrared filter for infrared film; passes a little deep red.",
    "Infrared filter that passes some deep red; a milder infrared look.",
    "Dark amber viewing filter; shows how the colours of a scene will render as tones.",
    "Red for colour separation and for infrared film with a red cut-off.",
    "Neutral grey viewing filter; helps judge the tonal balance of a scene.",
    "Blue-violet for colour separation; blocks green and red.",
    "Green for colour separation; passes green only.",
    "Converts an S-4 type photocell response to eye luminosity response",
};
