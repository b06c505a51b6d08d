#pragma once

#include <juce_core/juce_core.h>

/** Every fixed identifier of the plug-in: host parameter IDs, keys of stored settings, state tags and the
    product strings. They are part of the saved state and the preset files, so they never change.
*/
namespace Identifiers
{
// Host parameters, in layout order.
extern const juce::String infoDump;        // "InfoDump"
extern const juce::String bypass;          // "Bypass"
extern const juce::String polarity;        // "Polarity Flip"
extern const juce::String widener;         // "Stage Focus"
extern const juce::String widenerStage;    // "Center SW"
extern const juce::String delayActive;     // "DLY SW"
extern const juce::String delayRate;       // "DLY Ips"
extern const juce::String delayFeedback;   // "DLY FB"
extern const juce::String delayOffset;     // "DLY Offset"
extern const juce::String delayBlend;      // "DLY Blend"
extern const juce::String delayLowPass;    // "DLY LP"
extern const juce::String delayHighPass;   // "DLY HP"
extern const juce::String input;           // "Input"
extern const juce::String output;          // "Output"
extern const juce::String hiss;            // "Hiss"
extern const juce::String hissDim;         // "Hiss Dim"
extern const juce::String shelfPosition;   // "SHLF Pos SW"
extern const juce::String lowShelfActive;  // "LS SW"
extern const juce::String lowShelfGain;    // "LS Gain"
extern const juce::String highShelfActive; // "HS SW"
extern const juce::String highShelfGain;   // "HS Gain"
extern const juce::String tapeIps;         // "IPS SW"
extern const juce::String tapeModel;       // "Formula SW"
extern const juce::String tapeMode;        // "Tape SW"
extern const juce::String loFi;            // "Lo-fi SW"
extern const juce::String loFiRange;       // "Lo-fi Range"
extern const juce::String lowBiasActive;   // "Bias LO SW"
extern const juce::String lowBias;         // "Bias LO Range"
extern const juce::String highBiasActive;  // "Bias HI SW"
extern const juce::String highBias;        // "Bias HI Range"
extern const juce::String modulationActive; // "Modulation SW"
extern const juce::String modulationMode;  // "Mod. Mode"
extern const juce::String wow;             // "Wow"
extern const juce::String flutter;         // "Flutter"
extern const juce::String flange;          // "Flange SW"
extern const juce::String gainReduction;   // "Gain Reduction" (only in hosts that show it)

// Controls that are no host parameter.
extern const juce::String audioDimming;
extern const juce::String mix;
extern const juce::String bandSwitch;

// Keys of stored settings.
extern const juce::String presetModifiedState;
extern const juce::String presetName;
extern const juce::String version;
extern const juce::String windowWidth;
extern const juce::String windowHeight;
extern const juce::String expandFx;
extern const juce::String expandLowerBar;
extern const juce::String sliderLink;
extern const juce::String sourceGainRange;
extern const juce::String meterTheme;
extern const juce::String vuScrew;
extern const juce::String meterRawInput;
extern const juce::String colourBlind;

/** The 65 band-setting identifiers: five bands of thirteen settings. */
extern const juce::StringArray bandSettings;
/** The thirteen control names of a band page. */
extern const juce::StringArray bandControlNames;

// State tags.
extern const juce::String paramTag;
extern const juce::String extraTag;

// Product strings.
extern const juce::String productCode;
extern const juce::String productName;
extern const juce::String productVersion;
extern const juce::String presetExtension;
extern const juce::String makerFolder;
} // namespace Identifiers
