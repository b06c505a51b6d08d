// The channel engine's table of 65 parameters: the hand-off of values set from any thread, and what each
// index sets when the audio thread applies it.

#include "engine/ChannelEngine.h"

#include "engine/CompressorStage.h"
#include "engine/DryWetProcessor.h"
#include "engine/DualStageLimiter.h"
#include "engine/FilterBand.h"
#include "engine/K_486.h"

namespace
{
// Indices that setParameter ignores completely.
bool isIgnoredIndex (int index) noexcept
{
    // The range test guards the array subscripts too: a negative index cast to size_t would become
    // a huge one.
    return index < 0 || index >= ChannelEngine::numParameters || index == 29 || index == 41 || index == 64;
}
} // namespace

//==============================================================================
void ChannelEngine::setParameter (int index, float value)
{
    if (isIgnoredIndex (index))
        return;

    // Relaxed order is enough for the value, since the release store of its flag publishes it: a
    // reader that acquires the flag sees this value or a newer one.
    pendingValues[(size_t) index].store (value, std::memory_order_relaxed);
    pendingFlags[(size_t) index].store (true, std::memory_order_release);
    // Raised last. If it came before the flag, the audio thread could take it, find no flag set
    // and leave the value waiting until some later setParameter call.
    anyPending.store (true, std::memory_order_release);
}

// Values are applied in ascending index order, not in the order they were set, and several writes
// to one index between two calls collapse into the latest. Cases that depend on another parameter
// must therefore read it through p and cope with either order.
void ChannelEngine::applyPendingParameters()
{
    // Cleared before the scan, so a value set meanwhile raises it again; the worst outcome is one
    // scan that finds nothing.
    if (! anyPending.exchange (false, std::memory_order_acq_rel))
        return;

    // A flag is read before it is cleared: an exchange on each of the 65 would be a locked operation per
    // parameter in every block in which any one changed. A flag set after its read is seen in the next block,
    // as one set after its exchange would be.
    for (int i = 0; i < numParameters; ++i)
        if (pendingFlags[(size_t) i].load (std::memory_order_acquire)
            && pendingFlags[(size_t) i].exchange (false, std::memory_order_acq_rel))
            applyParameter (i, pendingValues[(size_t) i].load (std::memory_order_relaxed));
}

// Requests that have not been applied are dropped. Their numbers stay in pendingValues but have no
// effect until setParameter raises the flag again.
void ChannelEngine::clearPendingParameters() noexcept
{
    anyPending.store (false, std::memory_order_release);

    for (auto& flag : pendingFlags)
        flag.store (false, std::memory_order_release);
}

// Indices 9 and 10 live as doubles in their own members, outside parameterValues, so p and store
// have to make the same exception. The index is not checked here.
double ChannelEngine::p (int index) const noexcept
{
    if (index == 9)
        return attackSeconds.load (std::memory_order_relaxed);

    if (index == 10)
        return releaseSeconds.load (std::memory_order_relaxed);

    return static_cast<double> (parameterValues[(size_t) index].load (std::memory_order_relaxed));
}

void ChannelEngine::store (int index, float value) noexcept
{
    if (index == 9)
        attackSeconds.exchange (static_cast<double> (value));
    else if (index == 10)
        releaseSeconds.exchange (static_cast<double> (value));
    else
        parameterValues[(size_t) index].exchange (value);
}

void ChannelEngine::applyParameter (int index, float value)
{
    if (isIgnoredIndex (index))
        return;

    // The compressor's variation switches are set just before their value is stored.
    if (index == 62)
        compressor->attackVariation = (value != 0.0f);
    else if (index == 63)
        compressor->releaseVariation = (value != 0.0f);

    // Stored ahead of the switch because setUpSlot, updateOversampling and several cases below
    // read the new value back through p.
    store (index, value);

    switch (index)
    {
        case 0:
            updateSideChainFilter();
            sideChainHighPass->setFrequency (value);
            sideChainHighPass->setQ (0.5f);
            sideChainHighPass->setGain (1.0f);
            break;

        case 1:
            // A negative value leaves the second stage's saturation amounts as they were, yet it
            // has been stored and still acts as that stage's input gain in decibels.
            if (value >= 0.0f)
                setStageDrive (Stage::second, value);
            break;

        case 2: setStageDrive (Stage::first, value); break;
        case 3: dryWet->setDryAmount (value); break;

        // updateOversampling reads 39 and 40 alone; for the others it arrives at the same delays
        // and leaves the delay lines untouched.
        case 4:
        case 22:
        case 23:
        case 37:
        case 39:
        case 40: updateOversampling(); break;

        case 7:
            compressor->thresholdDb = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 8:
            compressor->ratio = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 9:
            // The parameter is in seconds and the compressor takes milliseconds: 0.01 becomes 10.
            compressor->attackTime = p (9) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 10:
            compressor->releaseTime = p (10) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 11:
            compressor->maxReductionDb = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 12:
            compressor->kneeDb = static_cast<double> (value);
            compressor->updateCoefficients();
            break;

        case 15:
        case 16: setUpSlot (1); break;
        case 17:
        case 18: setUpSlot (2); break;
        case 25:
        case 26: setUpSlot (3); break;
        case 27:
        case 28: setUpSlot (4); break;

        case 19:
            // Whichever way the switch goes, the stored release time is handed over again, so
            // switch and time are followed by the same coefficient update. Case 20 does this for
            // the attack.
            compressor->follower.autoRelease = (value != 0.0f);
            compressor->releaseTime = p (10) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 20:
            compressor->follower.autoAttack = (value != 0.0f);
            compressor->attackTime = p (9) * 1000.0;
            compressor->updateCoefficients();
            break;

        case 34:
            // Sets the undrifted ceiling, which holds until updateRandomDrift next scales the
            // stored value.
            limiter->ceilingDb = static_cast<double> (value);
            limiter->updateParameters();
            break;

        case 35: applyHarmonicsParameter (value); break;

        case 36:
            // Works out as 90 * value + 100: 0 gives 100 and 10 gives 1000, the upper limit. From
            // -1 downwards the result stays at 10.
            compressor->follower.timeScale = juce::jlimit (10.0f, 1000.0f, value * 900.0f / 10.0f + 100.0f);
            compressor->follower.updateCoefficients();
            break;

        case 38:
            // Exactly 1 selects the expander; any other value falls back to the compressor.
            compressor->mode = (value == 1.0f) ? 1 : 0;
            compressor->updateCoefficients();
            break;

        case 49:
            outputLimiter->ceilingDb = static_cast<double> (value);
            outputLimiter->updateParameters();
            break;

        case 51:
            // The order matters: the harmonics stages derive their amounts from the drive stages,
            // so parameter 35 is applied again once the drive is new.
            setDriveAmount (static_cast<double> (value));
            applyHarmonicsParameter (static_cast<float> (p (35)));
            break;

        // Maps -10 to 0.045, 0 to 0.9225 and 10 to 1.8, in a straight line and without a clamp.
        // Case 53 uses the same line for the release.
        case 52: compressor->follower.autoAttackFactor = ((value + 10.0f) * 1.95f / 20.0f + 0.05f) * 0.9f; break;
        case 53: compressor->follower.autoReleaseFactor = ((value + 10.0f) * 1.95f / 20.0f + 0.05f) * 0.9f; break;

        case 58:
        {
            // 0 linear, 1 balanced, 2 sin3dB, 3 sin6dB; other values keep the current rule.
            using Rule = juce::dsp::DryWetMixingRule;

            if (value == 0.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::linear));
            else if (value == 1.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::balanced));
            else if (value == 2.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::sin3dB));
            else if (value == 3.0f)
                dryWet->setMixingRule (static_cast<int> (Rule::sin6dB));
            break;
        }

        case 60:
        {
            // Stays in force for 0 and for any setting outside 1 to 4, so an unknown value resets
            // the cutoff to 3, whereas case 58 keeps what it had.
            float cutoff = 3.0f;

            switch (truncateSetting (value))
            {
                case 1: cutoff = 5.0f; break;
                case 2: cutoff = 10.0f; break;
                case 3: cutoff = 15.0f; break;
                case 4: cutoff = 20.0f; break;
                default: break;
            }

            // All twelve stages get the same cutoff, whether or not they are currently selected.
            for (auto* s : { grSoftClip.get(), grSineShaper.get(), stage1SoftClip.get(), stage1Sine.get(),
                             driveSine.get(), driveSoftClip.get(), stage2SoftClip.get(), stage2Sine.get(),
                             harmonicsSoftClipBase.get(), harmonicsSoftClipDriven.get(), harmonicsSineBase.get(),
                             harmonicsSineDriven.get() })
                s->setDcBlockerCutoff (cutoff);
            break;
        }

        default: break; // stored only, read by the block processing
    }
}
