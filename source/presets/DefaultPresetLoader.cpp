#include "presets/DefaultPresetLoader.h"

void DefaultPresetLoader::loadDefaultPreset (juce::AudioProcessor&) {}
