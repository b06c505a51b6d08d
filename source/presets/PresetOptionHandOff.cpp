#include "presets/PresetOptionHandOff.h"

#include "common/Identifiers.h"
#include "presets/PresetOptionStore.h"

#include <cstring>

PresetOptionHandOff::PresetOptionHandOff (const PresetFolder& folder) : presetFolder (folder)
{
    const juce::String* keys[] = { &Identifiers::audioDimming, &Identifiers::hissDim, &Identifiers::colourBlind,
                                   &Identifiers::meterTheme,   &Identifiers::vuScrew, &Identifiers::meterRawInput };
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].id = *keys[i];

    startTimer (pollIntervalMs);
}

PresetOptionHandOff::~PresetOptionHandOff()
{
    stopTimer();
    // A change made just before the instance goes away still reaches the files.
    flush();
}

bool PresetOptionHandOff::toNumber (const juce::var& value, Number& number) noexcept
{
    if (value.isInt())
    {
        number = { Kind::integer, (juce::int64) (int) value };
        return true;
    }
    if (value.isInt64())
    {
        number = { Kind::integer64, (juce::int64) value };
        return true;
    }
    if (value.isBool())
    {
        number = { Kind::boolean, (bool) value ? 1 : 0 };
        return true;
    }
    if (value.isDouble())
    {
        const double d = value;
        juce::int64 bits;
        std::memcpy (&bits, &d, sizeof (bits));
        number = { Kind::floating, bits };
        return true;
    }
    return false;
}

juce::var PresetOptionHandOff::fromNumber (Kind kind, juce::int64 bits)
{
    switch (kind)
    {
        case Kind::integer:   return (int) bits;
        case Kind::integer64: return bits;
        case Kind::boolean:   return bits != 0;
        case Kind::floating:
        {
            double d;
            std::memcpy (&d, &bits, sizeof (d));
            return d;
        }
    }
    return {};
}

PresetOptionHandOff::Slot* PresetOptionHandOff::findSlot (const juce::String& id, const juce::String& tag) noexcept
{
    if (tag != Identifiers::extraTag)
        return nullptr;
    for (auto& slot : slots)
        if (slot.id == id)
            return &slot;
    return nullptr;
}

bool PresetOptionHandOff::publish (Slot& slot, const Number& value, const Number& initialValue) noexcept
{
    // Two threads writing the same key at the same moment: the one already publishing wins, as if it had
    // come second.
    if (slot.writing.exchange (true, std::memory_order_acquire))
        return true;

    const auto s = slot.sequence.load (std::memory_order_relaxed);
    slot.sequence.store (s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    slot.valueKind.store ((int) value.kind, std::memory_order_relaxed);
    slot.valueBits.store (value.bits, std::memory_order_relaxed);
    slot.initialKind.store ((int) initialValue.kind, std::memory_order_relaxed);
    slot.initialBits.store (initialValue.bits, std::memory_order_relaxed);

    slot.sequence.store (s + 2, std::memory_order_release);
    slot.writing.store (false, std::memory_order_release);
    slot.pending.store (true, std::memory_order_release);
    return true;
}

bool PresetOptionHandOff::take (Slot& slot, juce::var& value, juce::var& initialValue) noexcept
{
    if (! slot.pending.exchange (false, std::memory_order_acq_rel))
        return false;

    const auto before = slot.sequence.load (std::memory_order_acquire);
    const auto valueKind = (Kind) slot.valueKind.load (std::memory_order_relaxed);
    const auto valueBits = slot.valueBits.load (std::memory_order_relaxed);
    const auto initialKind = (Kind) slot.initialKind.load (std::memory_order_relaxed);
    const auto initialBits = slot.initialBits.load (std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_acquire);

    // A writer in the middle of publishing raises the flag again when it is done: take its value next time.
    if ((before & 1u) != 0 || slot.sequence.load (std::memory_order_relaxed) != before)
        return false;

    value = fromNumber (valueKind, valueBits);
    initialValue = fromNumber (initialKind, initialBits);
    return true;
}

void PresetOptionHandOff::post (const juce::var& value, const juce::String& id, const juce::String& tag,
                                const juce::var& initialValue)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // An older request for the same key must not land after this one.
        cancelPending (id, tag);
        write (value, id, tag, initialValue);
        return;
    }

    Number number, initial;
    if (auto* slot = findSlot (id, tag))
        if (toNumber (value, number) && toNumber (initialValue, initial))
        {
            publish (*slot, number, initial);
            return;
        }

    const juce::ScopedLock sl (queueLock);
    for (auto& queued : queue)
        if (queued.id == id && queued.tag == tag)
        {
            queued.value = value;
            queued.initialValue = initialValue;
            queueHasWork = true;
            return;
        }
    queue.add ({ value, initialValue, id, tag });
    queueHasWork = true;
}

void PresetOptionHandOff::cancelPending (const juce::String& id, const juce::String& tag)
{
    if (auto* slot = findSlot (id, tag))
        slot->pending.store (false, std::memory_order_release);

    if (queueHasWork.load())
    {
        const juce::ScopedLock sl (queueLock);
        for (int i = queue.size(); --i >= 0;)
            if (queue.getReference (i).id == id && queue.getReference (i).tag == tag)
                queue.remove (i);
    }
}

void PresetOptionHandOff::flush()
{
    for (auto& slot : slots)
    {
        juce::var value, initialValue;
        if (take (slot, value, initialValue))
            write (value, slot.id, Identifiers::extraTag, initialValue);
    }

    if (queueHasWork.exchange (false))
    {
        juce::Array<QueuedWrite> work;
        {
            const juce::ScopedLock sl (queueLock);
            work.swapWith (queue);
        }
        for (const auto& queued : work)
            write (queued.value, queued.id, queued.tag, queued.initialValue);
    }
}

bool PresetOptionHandOff::hasPendingWrites() const
{
    for (const auto& slot : slots)
        if (slot.pending.load())
            return true;
    return queueHasWork.load();
}

void PresetOptionHandOff::write (const juce::var& value, const juce::String& id, const juce::String& tag,
                                 const juce::var& initialValue)
{
    PresetOptionStore::setAllPresetsExtraValue (presetFolder, value, id, tag, initialValue);
}

void PresetOptionHandOff::timerCallback()
{
    callbackRunning.store (true);
    flush();
    callbackRunning.store (false);
}
