/*
 * Defines the texts that name parameters, stored settings and state entries, each built once at
 * program start and constant afterwards. Callers refer to the constants, not the literals: the
 * benchmark, for instance, keeps pointers to them and passes the strings to the parameter lookup.
 * The header's extern declarations give these const objects external linkage, so it must be
 * included here or other units would not link. Being built at run time, they must not be read by
 * static initialisers in other source files, whose order relative to this one is unspecified.
 */
#include "common/Identifiers.h"

namespace Identifiers
{
const juce::String infoDump ("bv_k307_infodump_btn");
const juce::String bypass ("bv_k307_bypass_btn");
const juce::String polarity ("bv_k307_pol_btn");
const juce::String widener ("bv_k307_widener_sldr");
const juce::String widenerStage ("bv_k307_widenerstage_sldr");
// The delay IDs say "deci" where the constants say delay; the text is what saved states hold, so
// renaming a constant is harmless but changing its text is not.
const juce::String delayActive ("bv_k307_deciactv_btn");
const juce::String delayRate ("bv_k307_decirate_sldr");
const juce::String delayFeedback ("bv_k307_decifb_sldr");
const juce::String delayOffset ("bv_k307_decioffset_sldr");
const juce::String delayBlend ("bv_k307_deciblend_sldr");
const juce::String delayLowPass ("bv_k307_decilp_sldr");
const juce::String delayHighPass ("bv_k307_decihp_sldr");
const juce::String input ("bv_k307_input_sldr");
const juce::String output ("bv_k307_output_sldr");
const juce::String hiss ("bv_k307_hiss_sldr");
const juce::String hissDim ("bv_k307_hissdim_sldr");
const juce::String shelfPosition ("bv_k307_shelfPos_btn");
const juce::String lowShelfActive ("bv_k307_lsactv_btn");
const juce::String lowShelfGain ("bv_k307_lsgain_sldr");
const juce::String highShelfActive ("bv_k307_hsactv_btn");
const juce::String highShelfGain ("bv_k307_hsgain_sldr");
// The processor works from latched copies of this switch, tapeModel and tapeMode, which can lag
// behind the parameters; the benchmark waits until they agree before measuring.
const juce::String tapeIps ("bv_k307_tapeips_sldr");
const juce::String tapeModel ("bv_k307_tapemodel_sldr");
const juce::String tapeMode ("bv_k307_tapemode_sldr");
const juce::String loFi ("bv_k307_lofi_btn");
const juce::String loFiRange ("bv_k307_lofirange_sldr");
const juce::String lowBiasActive ("bv_k307_lowbiasactv_btn");
const juce::String lowBias ("bv_k307_lowbias_sldr");
const juce::String highBiasActive ("bv_k307_highbiasactv_btn");
const juce::String highBias ("bv_k307_highbias_sldr");
const juce::String modulationActive ("bv_k307_wfactv_btn");
const juce::String modulationMode ("bv_k307_modmode_sldr");
const juce::String wow ("bv_k307_wowperc_sldr");
const juce::String flutter ("bv_k307_flutterperc_sldr");
const juce::String flange ("bv_k307_flange_btn");
// Has neither the common prefix nor a control suffix, so code that filters IDs by "bv_k307_"
// misses it.
const juce::String gainReduction ("AAX");

// These three look just like host parameter IDs, so the text alone cannot tell whether an ID
// belongs to the host.
const juce::String audioDimming ("bv_k307_fxdim_btn");
const juce::String mix ("bv_k307_mix_sldr");
const juce::String bandSwitch ("bv_k307_bandsw_sldr");

const juce::String presetModifiedState ("bv_k307_reddotstate");
const juce::String presetName ("bv_k307_presetname");
const juce::String version ("bv_k307_version");
const juce::String windowWidth ("bv_k307_wwidth");
const juce::String windowHeight ("bv_k307_wheight");
const juce::String expandFx ("bv_k307_xpndfx_btn");
const juce::String expandLowerBar ("bv_k307_xpndlowbar_btn");
const juce::String sliderLink ("bv_k307_link_btn");
const juce::String sourceGainRange ("bv_k307_srcgainrange_sldr");
// Lacks the "k307_" part of its neighbours; it has to stay so for stored settings to be found.
const juce::String meterTheme ("bv_metertheme_btn");
const juce::String vuScrew ("bv_k307_vuscrew_sldr");
const juce::String meterRawInput ("bv_k307_iorawin_btn");
const juce::String colourBlind ("bv_k307_cblind_btn");

// Flat table, thirteen entries per band: index = band * 13 + control, both from zero. The third
// band's gain is 2 * 13 + 3 = 29, "bv_k307_b3gain_sldr". The second and fourth bands use "b2b" and
// "b4b", so an ID cannot be formed from the band number alone.
const juce::StringArray bandSettings {
    "bv_k307_b1actv_btn", "bv_k307_b1freq_sldr", "bv_k307_b1q_sldr", "bv_k307_b1gain_sldr",
    "bv_k307_b1dynmode_btn", "bv_k307_b1threshold_sldr", "bv_k307_b1attack_sldr", "bv_k307_b1release_sldr",
    "bv_k307_b1ratio_sldr", "bv_k307_b1knee_sldr", "bv_k307_b1sclpfreq_sldr", "bv_k307_b1schpfreq_sldr",
    "bv_k307_b1solo_btn",
    "bv_k307_b2bactv_btn", "bv_k307_b2bfreq_sldr", "bv_k307_b2bq_sldr", "bv_k307_b2bgain_sldr",
    "bv_k307_b2bdynmode_btn", "bv_k307_b2bthreshold_sldr", "bv_k307_b2battack_sldr", "bv_k307_b2brelease_sldr",
    "bv_k307_b2bratio_sldr", "bv_k307_b2bknee_sldr", "bv_k307_b2bsclpfreq_sldr", "bv_k307_b2bschpfreq_sldr",
    "bv_k307_b2bsolo_btn",
    "bv_k307_b3actv_btn", "bv_k307_b3freq_sldr", "bv_k307_b3q_sldr", "bv_k307_b3gain_sldr",
    "bv_k307_b3dynmode_btn", "bv_k307_b3threshold_sldr", "bv_k307_b3attack_sldr", "bv_k307_b3release_sldr",
    "bv_k307_b3ratio_sldr", "bv_k307_b3knee_sldr", "bv_k307_b3sclpfreq_sldr", "bv_k307_b3schpfreq_sldr",
    "bv_k307_b3solo_btn",
    "bv_k307_b4bactv_btn", "bv_k307_b4bfreq_sldr", "bv_k307_b4bq_sldr", "bv_k307_b4bgain_sldr",
    "bv_k307_b4bdynmode_btn", "bv_k307_b4bthreshold_sldr", "bv_k307_b4battack_sldr", "bv_k307_b4brelease_sldr",
    "bv_k307_b4bratio_sldr", "bv_k307_b4bknee_sldr", "bv_k307_b4bsclpfreq_sldr", "bv_k307_b4bschpfreq_sldr",
    "bv_k307_b4bsolo_btn",
    "bv_k307_b5actv_btn", "bv_k307_b5freq_sldr", "bv_k307_b5q_sldr", "bv_k307_b5gain_sldr",
    "bv_k307_b5dynmode_btn", "bv_k307_b5threshold_sldr", "bv_k307_b5attack_sldr", "bv_k307_b5release_sldr",
    "bv_k307_b5ratio_sldr", "bv_k307_b5knee_sldr", "bv_k307_b5sclpfreq_sldr", "bv_k307_b5schpfreq_sldr",
    "bv_k307_b5solo_btn",
};

// Same order as one band's block above, so match by position, not by text: entries 6 and 7 are
// "pattack_sldr" and "prelease_sldr", while the IDs end in "attack_sldr" and "release_sldr".
const juce::StringArray bandControlNames {
    "actv_btn", "freq_sldr", "q_sldr", "gain_sldr", "dynmode_btn", "threshold_sldr", "pattack_sldr",
    "prelease_sldr", "ratio_sldr", "knee_sldr", "sclpfreq_sldr", "schpfreq_sldr", "solo_btn",
};

const juce::String paramTag ("PARAM");
const juce::String extraTag ("EXTRA");

const juce::String productCode ("K307");
const juce::String productName ("K307 Quiltane Tape");
// Plain text comparison would order "1.10.0" before "1.5.0".
const juce::String productVersion ("1.5.0");
// Includes the dot, so it can be appended directly to a bare file name.
const juce::String presetExtension (".K307Preset");
// The trailing slash lets a child name be appended directly, but keeps it from equalling a bare
// folder name.
const juce::String makerFolder ("Brevandt/");
} // namespace Identifiers
