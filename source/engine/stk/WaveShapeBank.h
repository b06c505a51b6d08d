#pragma once

#include "engine/stk/WavetableOscillator.h"

#include <map>
#include <memory>
#include <string>

/** Band-limited wave shapes by name ("Sine", "Triangle", "Square", "Sawtooth"); owns its oscillators. */
using WaveShapeBank = std::map<std::string, std::unique_ptr<WavetableOscillator>>;

/** Each builder makes a new oscillator from the shape's harmonic spectrum and inserts it under its name;
    an existing entry of that name stays. */
void makeSineTables (WaveShapeBank& bank, float reductionFactor);
void makeTriangleTables (WaveShapeBank& bank, float reductionFactor);
void makeSquareTables (WaveShapeBank& bank, float reductionFactor);
void makeSawtoothTables (WaveShapeBank& bank, float reductionFactor);

/** Builds all four shapes unless the bank already holds "Sawtooth". */
void makeWaveShapesIfMissing (WaveShapeBank& bank);

/** The four shapes built once for the whole process (on first use; the tables never change afterwards), for
    owners that keep a bank without playing it. */
const WaveShapeBank& sharedWaveShapes();
