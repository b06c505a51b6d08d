#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

class PresetFolder;

/** Carries writes of preset-file options from any thread to the message thread.

    post() called on the message thread writes at once. Called on any other thread it only records the request
    and returns; a timer on the message thread then performs it. Requests for the same key and tag coalesce:
    only the latest value is written.

    postInSteps() (message thread) and the requests from other threads are written by the timer a few files at
    a time, the Default preset first, so that a large library never holds up the message thread: each step
    writes files for at most stepBudgetMs (at least one, at most maximumFilesPerStep) and the timer runs every
    stepIntervalMs until every file is done. Each file is rewritten on its own under the process-wide preset
    write lock, through a checked temporary file, so a failed write leaves that file as it was.

    Real-time safe (no lock, no allocation, no file access) for the option keys of the all-presets options
    (Audio Dimming Transition, Hiss Dim, colour-blind mode, VU theme, VU screw, meter input position) with the
    tag Identifiers::extraTag, and int, int64, bool or double values. Pass the Identifiers strings themselves,
    not literals, so that no string is built on the calling thread. Other requests from other threads are
    queued under a short lock and may allocate.
*/
class PresetOptionHandOff : private juce::Timer
{
public:
    explicit PresetOptionHandOff (const PresetFolder& folder);
    ~PresetOptionHandOff() override;

    /** Writes the option into every preset file now (message thread) or soon (any other thread). */
    void post (const juce::var& value, const juce::String& id, const juce::String& tag,
               const juce::var& initialValue);

    /** Message thread: writes the option into every preset file in steps on the timer. A newer request for the
        same key and tag takes the place of one still in progress, which starts over with the newer value; an
        immediate post() for the same option cancels it. */
    void postInSteps (const juce::var& value, const juce::String& id, const juce::String& tag,
                      const juce::var& initialValue);

    /** What one timer tick does (message thread): takes the requests of other threads and writes the next
        files. Returns true while files remain to be written. */
    bool performStep();

    /** Performs every recorded request completely on the calling thread (message thread, or at shutdown). */
    void flush();

    /** True while some request waits for the message thread or has files left to write. */
    bool hasPendingWrites() const;

    /** True while the message thread performs the waiting requests (for an owner torn down elsewhere). */
    bool isRunningCallback() const noexcept { return callbackRunning.load(); }

    static constexpr int pollIntervalMs = 100;
    static constexpr int stepIntervalMs = 10;
    static constexpr double stepBudgetMs = 4.0;
    static constexpr int maximumFilesPerStep = 16;

private:
    enum class Kind : int
    {
        integer,
        integer64,
        boolean,
        floating
    };

    struct Number
    {
        Kind kind = Kind::integer;
        juce::int64 bits = 0;
    };

    /** One lock-free mailbox per known option key: a sequence lock with a single writer at a time. */
    struct Slot
    {
        juce::String id;
        std::atomic<juce::uint32> sequence { 0 };
        std::atomic<bool> writing { false };
        std::atomic<bool> pending { false };
        std::atomic<int> valueKind { 0 }, initialKind { 0 };
        std::atomic<juce::int64> valueBits { 0 }, initialBits { 0 };
    };

    struct QueuedWrite
    {
        juce::var value, initialValue;
        juce::String id, tag;
    };

    /** A write spread over the library: the files still to be written, in order. */
    struct SteppedWrite
    {
        juce::var value, initialValue;
        juce::String id, tag;
        juce::Array<juce::File> files;
        int next = 0;
    };

    static bool toNumber (const juce::var& value, Number& number) noexcept;
    static juce::var fromNumber (Kind kind, juce::int64 bits);

    Slot* findSlot (const juce::String& id, const juce::String& tag) noexcept;
    bool publish (Slot& slot, const Number& value, const Number& initialValue) noexcept;
    bool take (Slot& slot, juce::var& value, juce::var& initialValue) noexcept;
    void cancelPending (const juce::String& id, const juce::String& tag);
    void write (const juce::var& value, const juce::String& id, const juce::String& tag,
                const juce::var& initialValue);
    /** Moves the requests of other threads into the stepped writes. */
    void collectRequests();
    void addSteppedWrite (const juce::var& value, const juce::String& id, const juce::String& tag,
                          const juce::var& initialValue);
    /** Writes the next file of the first stepped write; false when there was none. */
    bool writeNextFile();
    void timerCallback() override;

    const PresetFolder& presetFolder;
    std::array<Slot, 6> slots;

    juce::CriticalSection queueLock;
    juce::Array<QueuedWrite> queue;
    std::atomic<bool> queueHasWork { false };
    std::atomic<bool> callbackRunning { false };

    // Message thread only; the count mirrors its size for hasPendingWrites on other threads.
    juce::Array<SteppedWrite> steppedWrites;
    std::atomic<int> steppedWriteCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetOptionHandOff)
};
