/*
 * Takes option changes from the calling thread to the preset files. A request from another thread
 * goes into a slot when its key, tag and values fit one, otherwise into the locked queue. On each
 * timer tick performStep has collectRequests turn these into stepped writes, each with its own
 * file list, and writeNextFile passes one file at a time to PresetOptionStore. A post on the
 * message thread skips this path, but first cancels what is waiting for the same option. Only the
 * slots, the queue and the atomic flags are shared between threads.
 */
#include "presets/PresetOptionHandOff.h"

#include "common/Identifiers.h"
#include "presets/PresetFolder.h"
#include "presets/PresetOptionStore.h"

#include <cstring>

PresetOptionHandOff::PresetOptionHandOff (const PresetFolder& folder) : presetFolder (folder)
{
    // The loop below indexes this array by slots.size(), so both must have the same length when a
    // key is added. The ids do not change after this, which lets findSlot read them from other
    // threads without a lock.
    const juce::String* keys[] = { &Identifiers::audioDimming, &Identifiers::hissDim, &Identifiers::colourBlind,
                                   &Identifiers::meterTheme,   &Identifiers::vuScrew, &Identifiers::meterRawInput };
    for (size_t i = 0; i < slots.size(); ++i)
        slots[i].id = *keys[i];

    startTimer (pollIntervalMs);
}

PresetOptionHandOff::~PresetOptionHandOff()
{
    // Stopped first because flush works through the same stepped writes as a timer tick.
    stopTimer();
    // A change made just before the instance goes away still reaches the files.
    flush();
}

// Packs a value into a kind and 64 bits that fit into atomics. The kind is kept so that fromNumber
// gives back the caller's type, which decides the text written to the file. Strings and other
// types return false and leave number unchanged.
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
        // Copies the bit pattern instead of converting, so fractions survive: 1.0 is stored as
        // 0x3FF0000000000000, not as 1. fromNumber reverses it the same way.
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

    // The writing flag admits one writer at a time, so a separate load and store are enough here.
    // A count of 4 becomes 5 while the values change and 6 once they are complete; take rejects
    // odd counts. The fence keeps the new values from being seen before the odd count.
    const auto s = slot.sequence.load (std::memory_order_relaxed);
    slot.sequence.store (s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    slot.valueKind.store ((int) value.kind, std::memory_order_relaxed);
    slot.valueBits.store (value.bits, std::memory_order_relaxed);
    slot.initialKind.store ((int) initialValue.kind, std::memory_order_relaxed);
    slot.initialBits.store (initialValue.bits, std::memory_order_relaxed);

    slot.sequence.store (s + 2, std::memory_order_release);
    slot.writing.store (false, std::memory_order_release);
    // Raised last, so that a reader who sees the flag also finds the finished values.
    slot.pending.store (true, std::memory_order_release);
    return true;
}

bool PresetOptionHandOff::take (Slot& slot, juce::var& value, juce::var& initialValue) noexcept
{
    // Lowered before the values are read: a publish that ends during the read raises it again, and
    // its value is taken on a later pass.
    if (! slot.pending.exchange (false, std::memory_order_acq_rel))
        return false;

    const auto before = slot.sequence.load (std::memory_order_acquire);
    const auto valueKind = (Kind) slot.valueKind.load (std::memory_order_relaxed);
    const auto valueBits = slot.valueBits.load (std::memory_order_relaxed);
    const auto initialKind = (Kind) slot.initialKind.load (std::memory_order_relaxed);
    const auto initialBits = slot.initialBits.load (std::memory_order_relaxed);
    // Keeps the value reads ahead of the second look at the count; otherwise an equal count would
    // not prove that the values belong together.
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

    // Both values must convert. A string in either one sends the request to the queue, even for a
    // known key.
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

void PresetOptionHandOff::postInSteps (const juce::var& value, const juce::String& id, const juce::String& tag,
                                       const juce::var& initialValue)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A request of another thread still waiting for this key is older than this one.
    if (auto* slot = findSlot (id, tag))
        slot->pending.store (false, std::memory_order_release);
    addSteppedWrite (value, id, tag, initialValue);
    // Changes from the 100 ms polling to 10 ms steps at once; timerCallback goes back when no
    // files remain.
    startTimer (stepIntervalMs);
}

void PresetOptionHandOff::addSteppedWrite (const juce::var& value, const juce::String& id, const juce::String& tag,
                                           const juce::var& initialValue)
{
    // The file list is taken once, when the request is accepted, so presets added later are not
    // visited by it. A newer request for the same option replaces the whole entry, including the
    // list, and starts at 0: after 30 of 50 files, all files of the new list are still to be
    // written.
    SteppedWrite work { value, initialValue, id, tag,
                        PresetFolder::moveDefaultPresetToFront (presetFolder.getPresetFiles()), 0 };

    for (auto& existing : steppedWrites)
        if (existing.id == id && existing.tag == tag)
        {
            // Files already written with the older value are written again.
            existing = std::move (work);
            return;
        }

    steppedWrites.add (std::move (work));
    steppedWriteCount.store (steppedWrites.size());
}

bool PresetOptionHandOff::writeNextFile()
{
    while (! steppedWrites.isEmpty())
    {
        auto& work = steppedWrites.getReference (0);
        if (work.next < work.files.size())
        {
            // The index moves on whatever the outcome of the write, so each file is tried once per
            // request.
            PresetOptionStore::setPresetExtraValue (work.files.getReference (work.next++), work.value, work.id,
                                                    work.tag, work.initialValue);
            return true;
        }
        steppedWrites.remove (0);
        steppedWriteCount.store (steppedWrites.size());
    }
    return false;
}

void PresetOptionHandOff::collectRequests()
{
    for (auto& slot : slots)
    {
        juce::var value, initialValue;
        if (take (slot, value, initialValue))
            addSteppedWrite (value, slot.id, Identifiers::extraTag, initialValue);
    }

    // The flag is cleared before the queue is emptied. A request added in between is taken now and
    // leaves the flag set, which costs one look at an empty queue; clearing it afterwards could
    // strand a request. The swap keeps the lock short, as the files are listed after it is
    // released.
    if (queueHasWork.exchange (false))
    {
        juce::Array<QueuedWrite> work;
        {
            const juce::ScopedLock sl (queueLock);
            work.swapWith (queue);
        }
        for (const auto& queued : work)
            addSteppedWrite (queued.value, queued.id, queued.tag, queued.initialValue);
    }
}

bool PresetOptionHandOff::performStep()
{
    collectRequests();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int written = 0; written < maximumFilesPerStep; ++written)
    {
        // The clock is checked only after the first file, so even a slow disk makes progress on
        // each tick. If files take 2.5 ms each, the second starts at 2.5 ms and the third is left
        // for the next tick, as 5 ms exceeds the budget of 4.
        if (written > 0 && juce::Time::getMillisecondCounterHiRes() - start >= stepBudgetMs)
            break;
        if (! writeNextFile())
            break;
    }

    // A finished write leaves its (empty) entry until the next look; drop it now.
    while (! steppedWrites.isEmpty()
           && steppedWrites.getReference (0).next >= steppedWrites.getReference (0).files.size())
        steppedWrites.remove (0);
    steppedWriteCount.store (steppedWrites.size());

    return ! steppedWrites.isEmpty();
}

void PresetOptionHandOff::cancelPending (const juce::String& id, const juce::String& tag)
{
    if (auto* slot = findSlot (id, tag))
        slot->pending.store (false, std::memory_order_release);

    for (int i = steppedWrites.size(); --i >= 0;)
        if (steppedWrites.getReference (i).id == id && steppedWrites.getReference (i).tag == tag)
            steppedWrites.remove (i);
    steppedWriteCount.store (steppedWrites.size());

    // The flag spares the lock when nothing is queued. It stays set even if the queue becomes
    // empty here; the next collectRequests then clears it and finds nothing to do.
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
    // Requests are collected first, so that those of other threads are part of what the loop
    // writes. Neither the time budget nor the file limit of performStep applies.
    collectRequests();
    while (writeNextFile())
    {
    }
}

bool PresetOptionHandOff::hasPendingWrites() const
{
    for (const auto& slot : slots)
        if (slot.pending.load())
            return true;
    return queueHasWork.load() || steppedWriteCount.load() > 0;
}

void PresetOptionHandOff::write (const juce::var& value, const juce::String& id, const juce::String& tag,
                                 const juce::var& initialValue)
{
    PresetOptionStore::setAllPresetsExtraValue (presetFolder, value, id, tag, initialValue);
}

void PresetOptionHandOff::timerCallback()
{
    callbackRunning.store (true);
    const bool more = performStep();
    callbackRunning.store (false);
    const int interval = more ? stepIntervalMs : pollIntervalMs;
    // Starting a running JUCE timer resets its countdown, so this is done only when the pace
    // changes.
    if (getTimerInterval() != interval)
        startTimer (interval);
}
